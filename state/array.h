// Arrays indexed from 1.  The value types they share with the record layer
// (i64, Text) come from recordio/types.h.
//
// An extent is either a constant (Arr1<double, 7>: the storage lies in the
// array itself) or RUN, an extent fixed when the state is sized for the
// model (Arr1<double, RUN>, or Arr1<double>): the array then owns storage
// of that many entries, allocated by size() before the time stepping and
// kept untouched for the rest of the run.  Indices run from 1 to the
// capacity; an index outside that range stops the run through the common
// stop path (when QX_BOUNDS_CHECK is on, the default) instead of touching
// foreign memory.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

#include "recordio/types.h"

namespace qx {

#ifndef QX_BOUNDS_CHECK
#define QX_BOUNDS_CHECK 1
#endif

// An extent fixed at run time, when the state is sized (state/capacity.h).
inline constexpr i64 RUN = 0;

// Reports storage of `count` entries of `bytes` bytes each that cannot be
// had and stops the run (status 1).
[[noreturn]] void storage_fault(i64 count, i64 bytes);

// Zeroed storage of `bytes` bytes whose pages cost no resident memory until
// they are written (large blocks are mapped from the system directly);
// nullptr when it cannot be had.  Released by release_zeroed with the same
// size.
void* zeroed_storage(std::size_t bytes);
void release_zeroed(void* p, std::size_t bytes);

// Storage of n entries owned by a run-sized array: entries are zero (or,
// for types with a constructor such as Text, default-constructed, blank).
// Resizing keeps the entries both sizes hold.
template <class T>
struct Storage {
    T* p = nullptr;
    i64 n = 0;

    static constexpr bool kZero = std::is_trivially_default_constructible_v<T> && std::is_trivially_copyable_v<T>;

    Storage() = default;
    Storage(const Storage& o) {
        resize(o.n);
        for (i64 i = 0; i < n; ++i) p[i] = o.p[i];
    }
    Storage& operator=(const Storage& o) {
        if (this != &o) {
            resize(o.n);
            for (i64 i = 0; i < n; ++i) p[i] = o.p[i];
        }
        return *this;
    }
    ~Storage() { release(); }

    void release() {
        if constexpr (kZero)
            release_zeroed(p, std::size_t(n) * sizeof(T));
        else
            delete[] p;
        p = nullptr;
        n = 0;
    }

    void resize(i64 m) {
        if (m == n) return;
        if (m <= 0) {
            release();
            return;
        }
        T* q = nullptr;
        if (std::size_t(m) > std::size_t(-1) / sizeof(T)) storage_fault(m, i64(sizeof(T)));
        if constexpr (kZero) {
            q = static_cast<T*>(zeroed_storage(std::size_t(m) * sizeof(T)));
        } else {
            q = new (std::nothrow) T[std::size_t(m)]();
        }
        if (q == nullptr) storage_fault(m, i64(sizeof(T)));
        const i64 keep = m < n ? m : n;
        if constexpr (kZero) {
            // only the entries that are not zero: the pages of the new
            // storage stay untouched where the old held nothing
            static const T zero{};
            for (i64 i = 0; i < keep; ++i)
                if (std::memcmp(&p[i], &zero, sizeof(T)) != 0) q[i] = p[i];
        } else {
            for (i64 i = 0; i < keep; ++i) q[i] = p[i];
        }
        release();
        p = q;
        n = m;
    }
};

template <class T, i64 N = RUN>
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

// A one-dimensional array whose capacity is fixed when the state is sized.
template <class T>
struct Arr1<T, RUN> {
    Storage<T> s;

    i64 capacity() const { return s.n; }
    // Gives the array n entries (the entries both sizes hold are kept).
    void size(i64 n) { s.resize(n); }

    T& operator()(i64 i) {
#if QX_BOUNDS_CHECK
        if (i < 1 || i > s.n) [[unlikely]] index_fault(i, s.n);
#endif
        return s.p[i - 1];
    }
    const T& operator()(i64 i) const {
#if QX_BOUNDS_CHECK
        if (i < 1 || i > s.n) [[unlikely]] index_fault(i, s.n);
#endif
        return s.p[i - 1];
    }
    T* at(i64 i) { return &(*this)(i); }
    const T* at(i64 i) const { return &(*this)(i); }

    void fill(const T& x) {
        for (i64 i = 0; i < s.n; ++i) s.p[i] = x;
    }
};

// The entries of a multi-dimensional array: in the array itself when all
// extents are constants, else in storage it owns.
template <class T, i64 N>
struct ArrayEntries {
    T v[N];
    T* data() { return v; }
    const T* data() const { return v; }
};
template <class T>
struct ArrayEntries<T, RUN> {
    Storage<T> s;
    T* data() { return s.p; }
    const T* data() const { return s.p; }
};

// Two-dimensional array A(i,j), i = 1..N1 fastest, j = 1..N2.  One of the
// extents may be RUN: it is given by size().
template <class T, i64 N1, i64 N2 = RUN>
struct Arr2 {
    static_assert(N1 >= 0 && N2 >= 0 && (N1 > 0 || N2 > 0));
    static constexpr bool kFixed = N1 > 0 && N2 > 0;
    ArrayEntries<T, kFixed ? N1 * N2 : RUN> st;
    i64 e1 = N1, e2 = N2;

    i64 capacity() const { return e1 * e2; }
    // Gives the run-time extent the value n.
    void size(i64 n)
        requires(!kFixed)
    {
        if constexpr (N1 == RUN)
            e1 = n;
        else
            e2 = n;
        st.s.resize(e1 * e2);
    }

    T& operator()(i64 i, i64 j) {
#if QX_BOUNDS_CHECK
        if (i < 1 || i > e1) [[unlikely]] index_fault(i, e1);
        if (j < 1 || j > e2) [[unlikely]] index_fault(j, e2);
#endif
        return st.data()[(j - 1) * e1 + (i - 1)];
    }
    const T& operator()(i64 i, i64 j) const {
#if QX_BOUNDS_CHECK
        if (i < 1 || i > e1) [[unlikely]] index_fault(i, e1);
        if (j < 1 || j > e2) [[unlikely]] index_fault(j, e2);
#endif
        return st.data()[(j - 1) * e1 + (i - 1)];
    }
    T* at(i64 i, i64 j) { return &(*this)(i, j); }
    const T* at(i64 i, i64 j) const { return &(*this)(i, j); }

    void fill(const T& x) {
        T* d = st.data();
        for (i64 k = 0, m = e1 * e2; k < m; ++k) d[k] = x;
    }
};

// Three-dimensional array A(i,j,k), i fastest, then j, then k.  One of the
// extents may be RUN: it is given by size().
template <class T, i64 N1, i64 N2, i64 N3 = RUN>
struct Arr3 {
    static_assert(N1 >= 0 && N2 >= 0 && N3 >= 0 && (N1 == RUN) + (N2 == RUN) + (N3 == RUN) <= 1);
    static constexpr bool kFixed = N1 > 0 && N2 > 0 && N3 > 0;
    ArrayEntries<T, kFixed ? N1 * N2 * N3 : RUN> st;
    i64 e1 = N1, e2 = N2, e3 = N3;

    i64 capacity() const { return e1 * e2 * e3; }
    // Gives the run-time extent the value n.
    void size(i64 n)
        requires(!kFixed)
    {
        if constexpr (N1 == RUN)
            e1 = n;
        else if constexpr (N2 == RUN)
            e2 = n;
        else
            e3 = n;
        st.s.resize(e1 * e2 * e3);
    }

    T& operator()(i64 i, i64 j, i64 k) {
#if QX_BOUNDS_CHECK
        if (i < 1 || i > e1) [[unlikely]] index_fault(i, e1);
        if (j < 1 || j > e2) [[unlikely]] index_fault(j, e2);
        if (k < 1 || k > e3) [[unlikely]] index_fault(k, e3);
#endif
        return st.data()[((k - 1) * e2 + (j - 1)) * e1 + (i - 1)];
    }
    const T& operator()(i64 i, i64 j, i64 k) const {
#if QX_BOUNDS_CHECK
        if (i < 1 || i > e1) [[unlikely]] index_fault(i, e1);
        if (j < 1 || j > e2) [[unlikely]] index_fault(j, e2);
        if (k < 1 || k > e3) [[unlikely]] index_fault(k, e3);
#endif
        return st.data()[((k - 1) * e2 + (j - 1)) * e1 + (i - 1)];
    }

    void fill(const T& x) {
        T* d = st.data();
        for (i64 q = 0, m = e1 * e2 * e3; q < m; ++q) d[q] = x;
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

}  // namespace qx
