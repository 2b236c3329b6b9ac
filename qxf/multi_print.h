// Diagnostic printout of the balance-equation assembly (print level
// MOP(3)): the banner, the accumulation terms, the flow terms of every
// connection state and phase, the diffusivities and the residuals.
#pragma once

#include "state/array.h"
#include "state/capacity.h"

namespace qx {

// Accumulation terms ACC(K,s) of one element, K = 1..NK1, s = 1..NEQ1.
using AccArr = Arr2<double, MNK + 1, MNEQ + 1>;
// Flow terms FLUX(K,s) of one connection, K = 1..NK1, s = 1..NEQ2.
using FluxArr = Arr2<double, MNK + 1, 2 * MNEQ + 1>;

// Values of one phase of one connection state, as printed.
struct PhaseFlowPrint {
    i64 p = 0;
    i64 off1 = 0, off2 = 0;  // offsets of the two phase blocks in SECPAR
    double PER1 = 0, PER2 = 0, PERI = 0;
    double S[2] = {}, KR[2] = {}, VIS[2] = {}, RHO[2] = {}, H[2] = {}, PC[2] = {};
    double DMOBI = 0, RHOX = 0, DR = 0, FNPM = 0, HNPM = 0;
};

void print_multi_banner();
void print_accumulation_head();
// ELEM(n), ACC(1..NEQ,1) and the decay term of component NK.
void print_accumulation_decay(i64 n, const AccArr& acc, double qdecay);
// ELEM(n) and ACC(1..NEQ,1).
void print_accumulation(i64 n, const AccArr& acc);
// Connection number c (of the whole mesh) between local elements i1 and i2.
void print_connection(i64 c, i64 i1, i64 i2, double fac1, double fac2);
void print_flux_state(i64 s, i64 ns1, i64 ns2, double P1, double P2, double DPX, double CONI, double T1, double T2,
                      double DTX, double FNK1);
// Fully coupled effective diffusivity of component K.
void print_diffusivity_coupled(i64 K, double DICOL1, double DICOL2, double DICOG1, double DICOG2, double HGL,
                               double DICO1, double DICO2, double DICO, double DXR);
// Diffusivity of component K in phase p.
void print_diffusivity_phase(i64 p, i64 K, double DICO1, double DICO2, double DICO, double DXR);
// The phase values and the flow terms FLUX(1..NK1,s) so far.
void print_phase_flow(const PhaseFlowPrint& v, const FluxArr& flux, i64 s);
// The residuals of every active element.
void print_residuals();

}  // namespace qx
