// Two-stage constrained-residual preconditioner of the block Jacobian:
// stage 1 solves, by one algebraic multigrid cycle (hypre BoomerAMG), the
// pressure (and temperature) sub-system of the elements, decoupled from
// the other unknowns by a combination of each element's equations taken
// from its diagonal block; stage 2 applies block ILU(0) of the whole
// system, to the residual that stage 1 leaves (multiplicative) or to the
// original one (additive).
#pragma once

#include <petscksp.h>

#include <vector>

#include "petscsolv/blockmatrix.h"

namespace qx {

struct CprChoice {
    bool decouple = true;        // rows combined by the inverse diagonal block
    bool temperature = true;     // the temperature unknowns join the pressure ones (when there is heat)
    bool multiplicative = true;  // stage 2 on the residual after stage 1
};

struct Cpr {
    CprChoice choice;
    PetscInt bs = 0, nb = 0;
    PetscInt nf = 0;                 // unknowns per element in stage 1
    PetscInt field[2] = {0, 0};      // their positions in the element (0-based)
    PetscInt nmass = 0;              // mass equations of an element (the rest: heat)
    std::vector<double> w;           // nf x bs weights of each element, row by row
    std::vector<PetscInt> sia, sja;  // stage-1 rows and columns (global numbers)
    std::vector<PetscScalar> sv;     // stage-1 values of a distributed matrix, as laid out in sia/sja
    Mat S = nullptr;                 // stage-1 matrix (AIJ, block size nf)
    PC amg = nullptr, ilu = nullptr;
    Vec rs = nullptr, ys = nullptr, t = nullptr, z = nullptr;
    const BlockMatrix* m = nullptr;
    PetscInt decoupled = 0;          // elements whose diagonal block gave the weights (last setup)
    double amg_s = 0, ilu_s = 0;     // CPU seconds of the AMG and ILU set up (last setup)
};

// Makes pc block ILU(0) of m: ILU(0) itself on one process, block Jacobi
// with ILU(0) on each rank's rows when m is distributed.
PetscErrorCode block_ilu(PC pc, const BlockMatrix& m);

// Lays out stage 1 for the block matrix m (whose pattern it takes) with
// the unknowns field[0..nf) of each element and nmass mass equations.
PetscErrorCode cpr_create(Cpr& c, const BlockMatrix& m, PetscInt nf, const PetscInt* field, PetscInt nmass,
                          PetscOptions options);

// Takes the current values of the block matrix: weights, stage-1 matrix,
// AMG and ILU set up.
PetscErrorCode cpr_setup(Cpr& c);

// The preconditioner as a PETSc shell (context: the Cpr).
PetscErrorCode cpr_apply(PC pc, Vec r, Vec x);

void cpr_destroy(Cpr& c);

// CPU seconds of this process (the times of the set-ups and solves).
double cpu_seconds();

}  // namespace qx
