// Pure-water properties: the saturation line, compressed liquid and
// superheated vapour of the 1967 industrial formulation, and closed-form
// viscosity and surface-tension correlations.
//
// Temperatures in degrees C, pressures in Pa, densities in kg/m3, internal
// energies in J/kg, viscosities in Pa s, surface tension in N/m.  A routine
// that meets an argument outside its range sets STEPFAIL = 2, prints a
// message and leaves its outputs unchanged; it never stops the run.
#pragma once

namespace qx {

// Saturation pressure PS at temperature T (valid 1 <= T <= 500).
void SAT(double T, double& PS);

// Density D and internal energy U of liquid water at (T, P).  Fails (at low
// pressure from about 324 degrees) where the auxiliary function of the
// compressed-liquid equations has no real value.
void COWAT(double T, double P, double& D, double& U);

// Whether COWAT has a result at (T, P); no message, no STEPFAIL.
bool cowat_has_result(double T, double P);

// COWAT at (T, P) where it has a result there (the same values); otherwise
// at the nearest state of compressed liquid: the temperature limited to
// 350 degrees, the pressure raised to the saturation pressure of that
// temperature.  For the stored values of an absent liquid phase.
void liquid_nearest_valid(double T, double P, double& D, double& U);

// Density D and internal energy U of water vapour at (T, P); no range test
// (metastable states and partial pressures of a few Pa included).
void SUPST(double T, double P, double& D, double& U);

// Viscosity VW of liquid water at (T, P), PS the saturation (or vapour
// partial) pressure the pressure correction is measured from.
void VISW(double T, double P, double PS, double& VW);

// Viscosity VS of water vapour of density D at temperature T (P unused).
void VISS(double T, double P, double D, double& VS);

// Surface tension ST of water at T; 0 at and above the critical point.
void SIGMA(double T, double& ST);

}  // namespace qx
