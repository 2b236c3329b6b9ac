#pragma once

#include <span>
#include <string_view>

namespace qx {
// Reads the input deck from standard input, from the record after the title
// up to and including ENDCY or ENDFI.
void INPUT();

// A keyword of the deck (columns 1-5 of its first record, blanks included)
// and the reader of its block; the two that end the deck have none.
struct DeckKeyword {
    std::string_view word;
    void (*read)();
};

// Every keyword the deck reader accepts, in the order it compares them.
std::span<const DeckKeyword> deck_keywords();
}  // namespace qx
