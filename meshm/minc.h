// MINC partitioning: multiple interacting continua for fractured media.
#pragma once

namespace qx {

// Reads the partition, computes the nested geometry and writes the
// secondary mesh from MESH to MINC (the MINC file is open).
void MINC();
// Reads the partition from the deck: proximity function, matrix-matrix
// flow option, number of continua, spacings and volume fractions.
void PART();
// Computes volumes, interface areas and nodal distances of the continua
// per unit volume of a primary block, and prints them.
void GEOM();
// Proximity function of the current partition: the fraction of matrix
// volume within distance x of the fractures.
double PROX(double x);
// Finds x with PROX(x) = v by nested bisection; xlo and xhi bracket the
// root and are updated in place.
void INVER(double v, double& x, double& xlo, double& xhi);
// Reads the primary mesh from MESH and writes the secondary mesh to MINC;
// sets NEL, NELA, NCON to the counts of the secondary mesh and ELEM(1..) of
// the primary active elements to their fracture-continuum names.
void MINCME();

}  // namespace qx
