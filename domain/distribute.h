// Sharing the mesh out over the processes of a run.  Rank 0 has done the
// input stage on the whole mesh; afterwards every rank's elm, con and gen
// hold its local mesh (state/domain.h), the replicated data (run
// parameters, materials, wellbore tables) are the same on every rank, and
// rank 0 keeps the whole mesh for the output in `whole` (domain/gather.h).
#pragma once

namespace qx {

// Collective, once, before the time-step cycle of a run on several
// processes.  A deck that asks for another linear solver than the one that
// runs on several processes gets that one, and the report and the
// standard error stream say so.
void share_out_mesh();

}  // namespace qx
