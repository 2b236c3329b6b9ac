// Mixture physics of the equation of state beyond pure water: the liquid as
// water plus a reference brine, Henry's-law solubility of air (with
// salting-out) and of the two radionuclides, the gas as vapour plus ideal
// non-condensible gases, the vapour partial pressure of a gas without
// liquid, and the gas viscosity.
#pragma once

#include "state/eosdata.h"

namespace qx {

inline constexpr double RGAS = 8314.56;  // universal gas constant, J/(kmol K)
inline constexpr double AMW = 18.016;    // molar mass of water (and of brine in mole counts)
inline constexpr double AMA = 28.96;     // molar mass of air
inline constexpr double CVAIR = 733.0;   // specific heat of air for its internal energy, J/(kg K)
inline constexpr double ZNC = 1.0;       // compressibility factor of the non-condensible gases
inline constexpr double HAIR0 = 1.0e-10; // inverse Henry constant of air in pure water, 1/Pa
inline constexpr double HAIR5 = 2.5e-11; // the same at 5 mol/l salt
inline constexpr double HAMIN = 1.0e-11; // lowest inverse Henry constant of air
inline constexpr double CREF0 = 5.06;    // salt concentration of the default brine, mol/l

// Fixes the radionuclide constants and the brine model from the SELEC data
// (first call of the equation of state).  False when the water density at
// the reference conditions cannot be computed (STEPFAIL is then set).
bool brine_setup();

// Inverse Henry constant of air (mole fraction per Pa) in a liquid of brine
// mass fraction XB.
inline double henry_air(double XB) {
    const double C = eos.CB * eos.RB * XB / (XB + (1.0 - XB) * eos.RB);
    const double HA = HAIR0 + C * (HAIR5 - HAIR0) / 5.0;
    return HA > HAMIN ? HA : HAMIN;
}

// Density and viscosity of the liquid from the water values DW, VW at the
// same temperature and pressure and the brine mass fraction XB.
inline double brine_density(double DW, double XB) { return 1.0 / (XB / (eos.RB * DW) + (1.0 - XB) / DW); }
inline double brine_viscosity(double VW, double XB) {
    return VW * (1.0 + XB * (eos.VCO(1) + XB * (eos.VCO(2) + XB * eos.VCO(3))));
}

// Mole fractions of air and the radionuclides in a liquid of the given mass
// fractions (brine counted as water).
inline void liquid_mole_fractions(double XAIR, double XRN1, double XRN2, double& xair, double& xrn1, double& xrn2) {
    const double ra = XAIR / AMA, r1 = XRN1 / eos.AMRN1, r2 = XRN2 / eos.AMRN2;
    const double D = (1.0 - XRN1 - XRN2 - XAIR) / AMW + ra + r1 + r2;
    xair = ra / D;
    xrn1 = r1 / D;
    xrn2 = r2 / D;
}

// Mass fractions of air and the radionuclides in a liquid in equilibrium
// with the given non-condensible partial pressures.
inline void liquid_in_equilibrium(double HA, double Pair, double Prn1, double Prn2, double& XAIR, double& XRN1,
                                  double& XRN2, double& xair, double& xrn1, double& xrn2) {
    xair = HA * Pair;
    xrn1 = eos.HRN1 * Prn1;
    xrn2 = eos.HRN2 * Prn2;
    const double D = AMW * (1.0 - xair - xrn1 - xrn2) + AMA * xair + eos.AMRN1 * xrn1 + eos.AMRN2 * xrn2;
    XAIR = AMA * xair / D;
    XRN1 = eos.AMRN1 * xrn1 / D;
    XRN2 = eos.AMRN2 * xrn2 / D;
}

// Dissolved-air mass fraction of a liquid in two-phase equilibrium at total
// pressure P and vapour pressure PS, with the liquid's radionuclide mass
// fractions; not limited to [0, 1].
inline double air_two_phase(double P, double PS, double XRN1, double XRN2, double HA) {
    const double PNC = P - PS;
    const double num = PNC * ((1.0 - XRN1 - XRN2) / AMW + XRN1 / eos.AMRN1 + XRN2 / eos.AMRN2) -
                       XRN1 / (eos.HRN1 * eos.AMRN1) - XRN2 / (eos.HRN2 * eos.AMRN2);
    return num / (PNC * (1.0 / AMW - 1.0 / AMA) + 1.0 / (HA * AMA));
}

// Vapour partial pressure PS of a gas of total pressure P without liquid,
// with the gas mass fractions of air and the radionuclides; PS holds the
// starting value on entry.  DV and UV: vapour density and internal energy
// at (T, PS).  No convergence: message and STEPFAIL = 2.
void PP7R(double P, double T, double XAIR, double XRN1, double XRN2, double& PS, double& DV, double& UV);

// Viscosity VG (Pa s) of an air-vapour gas of air mass fraction XAIR and
// vapour density DV.  T exactly 0 stops the run.
void VISCO(double T, double P, double XAIR, double DV, double& VG);

// Kinetic-theory viscosity (poise) of a gas species or an interaction pair.
double COVIS(double TSTAR, double SIG, double OMEGA, double M, double EK);

}  // namespace qx
