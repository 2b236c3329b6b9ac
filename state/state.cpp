#include "state/state.h"

#include <new>

namespace qx {

Params prm;
Elements elm;
Connections con;
Generation gen;
Materials mat;
LinearSystem lin;
SparseLU slu;
IterativePattern ipat;
Registry reg;
MeshMaker msh;
EosData eos;
Assembly asmb;
Cycle cyc;
RunEnd rend;

namespace {
// Value-initialises a component in place: zeros, then member defaults and
// blank texts; no temporary copy of the large arrays.
template <class T>
void renew(T& x) {
    x.~T();
    new (&x) T();
}
}  // namespace

void reset_state() {
    renew(prm);
    renew(elm);
    renew(con);
    renew(gen);
    renew(mat);
    renew(lin);
    renew(slu);
    renew(ipat);
    renew(reg);
    renew(msh);
    renew(eos);
    renew(asmb);
    renew(cyc);
    renew(rend);
    reset_units();
}

}  // namespace qx
