// The whole mesh of a run on several processes, kept by rank 0 for the
// output, and what brings the values of the other ranks into it.
//
// The writers of the report and of the files read the mesh in the state
// as they always have: at a print point every rank sends the values of
// the elements, connections and sources it reports into rank 0's whole
// mesh, which is swapped into the state for the writers and swapped out
// again afterwards (a swap of array storage, nothing copied).
#pragma once

#include <vector>

#include "state/capacity.h"
#include "state/connections.h"
#include "state/elements.h"
#include "state/generation.h"

namespace qx {

struct WholeMesh {
    Elements elm;
    Connections con;
    Generation gen;
    Capacities cap;
    i64 NEL = 0, NELA = 0, NCON = 0, NOGN = 0;
    // the local mesh is in the state (0) or the whole mesh (1)
    int IN_STATE = 0;
};

extern WholeMesh whole;

// Exchanges the whole mesh of rank 0 and the local one in the state
// (elm, con, gen, the capacities and the counts of prm).
void swap_whole_mesh();
// Gives the whole mesh room for one set of secondary parameters per
// element (the writers read set 1 alone): the set the gathers bring.
void whole_secpar();

// What a gather brings to rank 0.
enum class Gather {
    all,     // every value the report and the files show
    series,  // only the items of the time series
};

// Collective: the values into rank 0's whole mesh, then `write` on rank 0
// with the whole mesh in the state.  On one process only `write` runs.
void on_whole_mesh(Gather what, void (*write)());

// Collective: the values shown in the iteration and step lines for global
// element g (its name, DX(1), DX(2), temperature, X(1), gas saturation),
// valid on rank 0.
struct ShownValues {
    Text<5> name;
    double dx1 = 0, dx2 = 0, t = 0, x1 = 0, s = 0;
};
ShownValues shown_values(i64 g);

// Collective: the largest relative residual over the owned elements of
// every rank, with its global element and equation (the first in global
// order), into prm.RESMAX, NER and KER on every rank.
void reduce_convergence();

// Collective: the values of every rank at rank 0, rank by rank (the other
// ranks get nothing back).  On one process the values themselves.
std::vector<double> values_at_rank0(const std::vector<double>& mine);

// The time-series items this rank reports, found once after the mesh is
// shared out.
void find_series_items();

// Messages that the equation of state and the assembly write for the
// elements of each rank: begin_messages before such a call, then
// forward_messages (collective) after it writes what the other ranks
// wrote into rank 0's report, rank by rank.
void begin_messages();
void forward_messages();
// The other ranks: the report's text is kept for forward_messages.
void keep_messages();

}  // namespace qx
