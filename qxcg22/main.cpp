#include "qxcg22/quorax.h"

int main() { return qx::QUORAX(); }
