// The PETSc session of a run: PETSc is started on the first solve that
// needs it and ended once the run ends, on every path (the normal end, a
// stop of the run, a new run in the same process).  MPI, which PETSc runs
// on, is started once per process and ended at its exit.
#pragma once

namespace qx {

// Starts PETSc for this run unless it runs already: errors of PETSc calls
// come back as codes (nothing prints, nothing aborts), PETSc installs no
// signal handler and the program's own handlers stay as they were, and no
// PETSc option of the environment or of an options file is used.  Returns
// 0, or the failing PETSc or MPI code.
int petsc_start();

// The routine and message of the last error a PETSc call returned ("" when
// none since the start).
const char* petsc_last_error();

// Whether PETSc runs.
bool petsc_running();

// The work to do before PETSc ends (destroying the objects that live for
// the run): a callback of each solver that keeps such objects (setting the
// same one again changes nothing).
void petsc_on_end(void (*release)());

// Ends PETSc (after the callbacks above); does nothing when it does not run.
void petsc_end();

}  // namespace qx
