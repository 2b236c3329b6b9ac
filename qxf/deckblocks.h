// Readers of the deck blocks that INPUT dispatches to.
#pragma once

namespace qx {

// Material data: ROCKS, RPCAP, INDOM, DIFFU; INDOM entries go to the
// materials at the end of the deck.
void read_rocks();
void read_rpcap();
void read_indom();
void read_diffu();
void distribute_indom();

// Geometry, generation and initial-condition blocks, copied to the MESH,
// GENER and INCON files.
void read_eleme();
void read_conne();
void read_gener();
void read_incon();

}  // namespace qx
