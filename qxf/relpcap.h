// Characteristic curves of the material domains: relative permeabilities
// and capillary pressure as functions of saturation.
#pragma once

#include <cstdint>

namespace qx {

// Relative permeabilities of the liquid (KRL) and gas (KRG) at gas
// saturation SG, by the function type IRP(m) and parameters RP(.,m) of
// material m; a type outside 1..8 acts as type 1.
void RELP(double SG, double& KRL, double& KRG, std::int64_t m);

// Capillary pressure PC (<= 0, gas minus liquid pressure with its sign
// turned) at liquid saturation SL and temperature T, by the function type
// ICP(m) and parameters CP(.,m) of material m; a type outside 1..8 acts as
// type 1.
void PCAP(double SL, double T, double& PC, std::int64_t m);

}  // namespace qx
