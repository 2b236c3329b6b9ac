// The framework shared by the four iterative solvers: conversion of the
// entry list to compressed-column form, workspace layout and check, the
// incomplete LU factorization without fill-in and the operator routines
// (products with the matrix and its transpose, preconditioner solves).
//
// All routines work on plain storage; the stored indices are 1-based, as in
// the rest of the program (base1 gives 1-based access to a plain array).
#pragma once

#include "state/array.h"
#include "state/ilupattern.h"

namespace qx {

// y = A*x and y = A'*x for A in compressed-column form.
using MatVec = void (*)(i64 n, const double* x, double* y, i64 nz, const i32* ia, const i32* ja,
                        const double* a);
// Solves M*z = r (or M'*z = r) with the factors whose positions are stored in
// iwork(1..10).
using MSolve = void (*)(i64 n, const double* r, double* z, const double* rwork, const i64* iwork);

void DSMV(i64 n, const double* x, double* y, i64 nz, const i32* ia, const i32* ja, const double* a);
void DSMTV(i64 n, const double* x, double* y, i64 nz, const i32* ia, const i32* ja, const double* a);
void DSLUI(i64 n, const double* r, double* z, const double* rwork, const i64* iwork);
void DSLUTI(i64 n, const double* r, double* z, const double* rwork, const i64* iwork);

// Sorts the nz entries by column (ja) carrying rows and values; uses
// `scratch` (2n+2 integers) when it is long enough, else sorts in place
// without it.
void QS2I1D(i64 n, i64 nz, i32* ja, i32* ia, double* a, i64* scratch, i64 lscratch);

// Converts the entry list in place to compressed-column form with the
// diagonal first in each column and the other rows ascending; an already
// converted list (ja(n+1) = nz+1) is left alone.  With nz+2n+2 integers and
// nz reals of scratch the entries are sorted through the scratch, else in
// place (needs 2n+2 integers).  Returns false (lists untouched) when a row
// or column index lies outside 1..n, or when the column pointers would not
// fit the 32-bit column list (nz of 2^31 - 1 or more).
bool DS2Y(i64 n, i64 nz, i32* ia, i32* ja, double* a, i64* iscratch, i64 liscratch, double* rscratch,
          i64 lrscratch);

// DS2Y through a map kept across calls: an entry list with the pattern the
// map was built for only has its values gathered (and its indices written
// as the conversion writes them); any other list gets a new map first.
// The results are those of DS2Y to the bit.  Lists that are converted
// already, too short scratch (DS2Y then sorts in place) and a map without
// room for the matrix (pattern_room) leave the conversion to DS2Y alone.
// The map is taken when it puts every entry into its column in the order
// the conversion gives (so a pattern may change in ways that keep that
// order); else a new one is built.  The first nz integers of the scratch
// hold the rows on the way.  Nothing is allocated: the map lives in the
// lists of `kept`.  Returns 1 when converted through the map, 0 when by DS2Y
// alone, -1 (lists untouched) when an index lies outside 1..n.
i64 DS2Y_kept(i64 n, i64 nz, i32* ia, i32* ja, double* a, i64* iscratch, i64 liscratch, double* rscratch,
              i64 lrscratch, IterativePattern& kept);

// Entries below and above the diagonal of a converted matrix (the first
// entry of each column is taken as its diagonal).
void count_triangles(i64 n, const i32* ia, const i32* ja, i64& nl, i64& nu);

// Incomplete LU factorization without fill-in of a converted matrix:
// L unit lower by rows, 1/D, U unit upper by columns.  nrow and ncol are
// integer scratch lists of n entries, w a real one of 4n.  Returns 0, or
// the index of the first pivot that is zero or not finite.
i64 DSILUS(i64 n, const i32* ia, const i32* ja, const double* a, i64* il, i64* jl, double* l,
           double* dinv, i64* iu, i64* ju, double* u, i64* nrow, i64* ncol, double* w);

// The same factorization on one path: b = 1 the scalar one; b = 2..6 the
// one for a pattern of full b x b blocks, which takes only the terms whose
// factor entries are stored and gives the same bits, or returns -1 when the
// pattern is not of such blocks or it cannot vouch for the result (DSILUS
// then takes the scalar path).  ncol is scratch for the block path.
i64 DSILUS_path(i64 b, i64 n, const i32* ia, const i32* ja, const double* a, i64* il, i64* jl, double* l,
                double* dinv, i64* iu, i64* ju, double* u, i64* nrow, i64* ncol, double* w);

// Everything an entry routine does before it iterates: checks, conversion,
// workspace layout from integer position `int_start` with `real_extra`
// reals after the factors, the check of both lengths and the factorization.
// Returns 0 or the IERR to return with (1, 3 or 7); `vec` is the first real
// position after the factors.  With `kept` the conversion goes through the
// kept map (the same results, to the bit); the pattern of the factors is
// formed from the compressed columns on every call.
i64 prepare_ilu(i64 n, i64 nz, i32* ia, i32* ja, double* a, i64 int_start, i64 real_extra,
                double* rwork, i64 lenw, i64* iwork, i64 leniw, i64& vec, IterativePattern* kept = nullptr);

// The start of BiCG, CGS and BiCGSTAB (seven vectors of length n after the
// factors): IT, ERR and IERR set to 0, the size check, then prepare_ilu.
// Returns the first of the seven vectors, or nullptr with IERR (and ERR)
// set when the solve cannot start.
double* start_seven_vector_solve(i64 n, i64 nz, i32* ia, i32* ja, double* a, double* rwork, i64 lenw,
                                 i64* iwork, i64 leniw, i64& iter, double& err, i64& ierr,
                                 IterativePattern* kept = nullptr);

// Vector kernels.
double ddot(i64 n, const double* x, const double* y);
double dnrm2(i64 n, const double* x);

}  // namespace qx
