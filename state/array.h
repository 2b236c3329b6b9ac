// Fixed-capacity arrays indexed from 1, and fixed-length blank-padded text.
//
// Every array of the simulation state has its capacity fixed at build time
// and lives for the whole run.  Indices run from 1 to the capacity; an index
// outside that range stops the run through the common stop path (when
// QX_BOUNDS_CHECK is on, the default) instead of touching foreign memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace qx {

using i64 = std::int64_t;

// Reports an array index outside its capacity and stops the run.
[[noreturn]] void index_fault(i64 index, i64 capacity);

#ifndef QX_BOUNDS_CHECK
#define QX_BOUNDS_CHECK 1
#endif

template <class T, i64 N>
struct Arr1 {
    static_assert(N > 0);
    T v[N];

    static constexpr i64 capacity() { return N; }

    T& operator()(i64 i) {
#if QX_BOUNDS_CHECK
        if (i < 1 || i > N) [[unlikely]] index_fault(i, N);
#endif
        return v[i - 1];
    }
    const T& operator()(i64 i) const {
#if QX_BOUNDS_CHECK
        if (i < 1 || i > N) [[unlikely]] index_fault(i, N);
#endif
        return v[i - 1];
    }
    // Address of entry i, for handing a run of entries to a routine that
    // works on plain storage (the record reader, a solver kernel).
    T* at(i64 i) { return &(*this)(i); }
    const T* at(i64 i) const { return &(*this)(i); }

    void fill(const T& x) {
        for (auto& e : v) e = x;
    }
};

// Two-dimensional array A(i,j), i = 1..N1 fastest, j = 1..N2.
template <class T, i64 N1, i64 N2>
struct Arr2 {
    static_assert(N1 > 0 && N2 > 0);
    T v[N1 * N2];

    T& operator()(i64 i, i64 j) {
#if QX_BOUNDS_CHECK
        if (i < 1 || i > N1) [[unlikely]] index_fault(i, N1);
        if (j < 1 || j > N2) [[unlikely]] index_fault(j, N2);
#endif
        return v[(j - 1) * N1 + (i - 1)];
    }
    const T& operator()(i64 i, i64 j) const {
#if QX_BOUNDS_CHECK
        if (i < 1 || i > N1) [[unlikely]] index_fault(i, N1);
        if (j < 1 || j > N2) [[unlikely]] index_fault(j, N2);
#endif
        return v[(j - 1) * N1 + (i - 1)];
    }
    T* at(i64 i, i64 j) { return &(*this)(i, j); }
    const T* at(i64 i, i64 j) const { return &(*this)(i, j); }

    void fill(const T& x) {
        for (auto& e : v) e = x;
    }
};

// Three-dimensional array A(i,j,k), i fastest, then j, then k.
template <class T, i64 N1, i64 N2, i64 N3>
struct Arr3 {
    static_assert(N1 > 0 && N2 > 0 && N3 > 0);
    T v[N1 * N2 * N3];

    T& operator()(i64 i, i64 j, i64 k) {
#if QX_BOUNDS_CHECK
        if (i < 1 || i > N1) [[unlikely]] index_fault(i, N1);
        if (j < 1 || j > N2) [[unlikely]] index_fault(j, N2);
        if (k < 1 || k > N3) [[unlikely]] index_fault(k, N3);
#endif
        return v[((k - 1) * N2 + (j - 1)) * N1 + (i - 1)];
    }
    const T& operator()(i64 i, i64 j, i64 k) const {
#if QX_BOUNDS_CHECK
        if (i < 1 || i > N1) [[unlikely]] index_fault(i, N1);
        if (j < 1 || j > N2) [[unlikely]] index_fault(j, N2);
        if (k < 1 || k > N3) [[unlikely]] index_fault(k, N3);
#endif
        return v[((k - 1) * N2 + (j - 1)) * N1 + (i - 1)];
    }

    void fill(const T& x) {
        for (auto& e : v) e = x;
    }
};

// 1-based view of plain storage handed to a routine (a solver workspace, a
// run of array entries): V[i] is entry i, V.at(i) its address.
template <class T>
struct Base1 {
    T* p;
    T& operator[](i64 i) const { return p[i - 1]; }
    T* at(i64 i) const { return p + (i - 1); }
};
template <class T>
Base1<T> base1(T* p) {
    return Base1<T>{p};
}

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
