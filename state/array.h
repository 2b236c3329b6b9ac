// Fixed-capacity arrays indexed from 1.  The value types they share with
// the record layer (i64, Text) come from recordio/types.h.
//
// Every array of the simulation state has its capacity fixed at build time
// and lives for the whole run.  Indices run from 1 to the capacity; an index
// outside that range stops the run through the common stop path (when
// QX_BOUNDS_CHECK is on, the default) instead of touching foreign memory.
#pragma once

#include "recordio/types.h"

namespace qx {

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

}  // namespace qx
