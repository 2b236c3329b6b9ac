// The small value types of the program, shared by the record layer and
// the simulation state: 64- and 32-bit integers, fixed-length blank-padded text,
// and the report of an array index outside its capacity.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace qx {

using i64 = std::int64_t;
// Row and column numbers of a process's linear system (its unknowns fit 31 bits).
using i32 = std::int32_t;

// Reports an array index outside its capacity and stops the run (through
// the common stop path, recordio/units.h).
[[noreturn]] void index_fault(i64 index, i64 capacity);

// Text of fixed length N, padded with blanks; compared with blanks included.
template <int N>
struct Text {
    static_assert(N > 0);
    char c[N];

    static constexpr int size() { return N; }

    Text() { blank(); }
    explicit Text(std::string_view s) { set(s); }

    void blank() { std::memset(c, ' ', N); }
    // The first N characters of s, blank-padded on the right.
    void set(std::string_view s) {
        std::size_t n = s.size() < std::size_t(N) ? s.size() : std::size_t(N);
        std::memcpy(c, s.data(), n);
        if (n < std::size_t(N)) std::memset(c + n, ' ', N - n);
    }
    bool is_blank() const {
        for (char ch : c)
            if (ch != ' ') return false;
        return true;
    }
    std::string_view view() const { return std::string_view(c, N); }

    friend bool operator==(const Text& a, const Text& b) { return std::memcmp(a.c, b.c, N) == 0; }
    friend bool operator!=(const Text& a, const Text& b) { return !(a == b); }
    friend bool operator==(const Text& a, std::string_view b) { return a == Text(b); }
    friend bool operator<(const Text& a, const Text& b) { return std::memcmp(a.c, b.c, N) < 0; }
};

}  // namespace qx
