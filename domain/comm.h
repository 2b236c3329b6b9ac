// The processes of a run.  A run under mpiexec works on P processes, each
// on its part of the mesh (state/domain.h); rank 0 reads the deck and
// writes every file.  Without mpiexec the program is one process and runs
// as it always has.
//
// Every routine here that says "collective" must be called by every rank
// at the same point of the run, with the same decisions taken before it.
#pragma once

#include <cstddef>

#include "state/array.h"

namespace qx {

// Starts MPI when the program was started by an MPI launcher (mpiexec):
// dom.RANK and dom.NPROC are then set.  A program started on its own stays
// a one-process run and starts MPI only if a solver asks for it.  The
// dispositions of the signals are kept as they were before the start.
// Returns 0, or the failing MPI code.
int processes_start();
// Whether the program was started by an MPI launcher.
bool under_launcher();

// --- the end of a run on several processes

// Rank 0, before the mesh is shared out: tells the other ranks whether a
// time-step cycle follows (collective with processes_await on the other
// ranks).  Told once; later calls do nothing.
void processes_release(bool cycle);
// The other ranks: waits for rank 0's word; true when a cycle follows.
bool processes_await();
// The stop path of a run on several processes (set as the stop hook by the
// main program): a stop that every rank takes together (processes_all_stop
// was called) ends MPI in order; any other stop ends every rank at once
// (MPI_Abort) with the status, so no rank is left waiting.
void processes_stop(int status);
// Marks the stop that follows as taken by every rank together.
void processes_all_stop();
// The normal end of the program: ends MPI when it runs.
void processes_end();

// --- collective decisions (identity on one process)

i64 max_over_ranks(i64 v);
i64 sum_over_ranks(i64 v);
double max_over_ranks(double v);
// The n values at v, each its largest over the ranks, in one reduction.
void max_over_ranks(i64* v, int n);
// The n values at v, each its sum over the ranks, in one reduction.
void sum_over_ranks(i64* v, int n);
// Rank 0's value on every rank.
i64 from_rank0(i64 v);
double from_rank0(double v);
// n bytes at p from rank 0 to every rank.
void bytes_from_rank0(void* p, std::size_t n);

// Wall-clock seconds since an arbitrary start (monotonic).
double wall_seconds();

}  // namespace qx
