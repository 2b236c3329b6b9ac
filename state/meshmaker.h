// Working data of the mesh maker: the radial and Cartesian geometry of the
// mesh being generated, the MINC partition and its nested geometry, and the
// element names read back from the written mesh for the printed tables.
#pragma once

#include "state/array.h"
#include "state/capacity.h"

namespace qx {

// Sizes the element name scheme can express (35 name characters, two-digit
// numbers): radial columns 1..3599 and layers 1..910; Cartesian axes up to
// 26 ranges of 99 (X) or 35 (Y, Z) blocks.
inline constexpr i64 MRADII = 3600;   // radii RAD(1..NRAD) of a radial mesh
inline constexpr i64 MLAYER = 910;    // layers of a radial mesh
inline constexpr i64 MNXINC = 2574;   // increments along X
inline constexpr i64 MNYZINC = 910;   // increments along Y and along Z
inline constexpr i64 MCONT = 35;      // continua of a MINC partition

struct MeshMaker {
    // --- radial (R-Z) mesh
    i64 NRAD = 0;                  // radii RAD(1..NRAD); the radius before RAD(1) is 0
    Arr1<double, MRADII> RAD;
    i64 NR = 0;                    // annuli (radial grid blocks) = NRAD - 1
    i64 NRADII = 0, NEQU = 0, NLOG = 0;  // radii contributed by RADII, EQUID, LOGAR
    Arr1<double, MRADII> D;        // half-width of annulus i
    Arr1<double, MRADII> REL;      // nodal (mid) radius
    Arr1<double, MRADII> V;        // volume per metre of height
    Arr1<double, MRADII> A;        // outer interface area per metre of height
    i64 NLAY = 0;
    Arr1<double, MLAYER> HLAY;     // layer thicknesses

    // --- Cartesian mesh
    double DEG = 0;                // rotation of the Y axis against the horizontal
    i64 NX = 0, NY = 0, NZ = 0;
    Arr1<double, MNXINC> DELTAX;
    Arr1<double, MNYZINC> DELTAY, DELTAZ;

    // --- element names in file order, read back from MESH for printing
    // (as many as the mesh has blocks, at least MNEL)
    i64 NNAMES = 0;
    Arr1<Text<5>> NAMES;

    // --- MINC partition
    Text<5> TYPEID;                // proximity function identifier as read
    i64 TYPE = 0;                  // 1 ONE-D, 2 TWO-D, 3 THRED, 4 STANA, 5 STANB, 6 STANT
    Text<5> MMWORD;                // matrix-matrix flow word as read
    i64 MMOPT = 0;                 // 0 fractures only, 1 vertical matrix flow, 2 all directions
    i64 J = 0;                     // continua
    i64 NVOL = 0;                  // volume fractions given
    Text<4> WHERE;                 // "OUT " or "IN  "
    Arr1<double, 7> PAR;           // fracture spacings
    Arr1<double, MCONT> VOL;       // volume fraction of each continuum
    Arr1<double, MCONT> IFDIST;    // distance from the fractures to the inner boundary of continuum m
    Arr1<double, MCONT> IFAREA;    // interface area m / m+1 per unit volume
    Arr1<double, MCONT> DIST;      // nodal distance of continuum m from its outer interface
};

extern MeshMaker msh;

}  // namespace qx
