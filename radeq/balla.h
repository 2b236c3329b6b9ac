#pragma once

namespace qx {
// Prints the volume and mass balances of the flow domain: phase volumes and
// masses, and the mass of each component in the gas, aqueous and adsorbed
// parts.
void BALLA();
// Heat exchange with confining beds: inactive in this system.  Switches
// the heat-loss option MOP(15) off.
void QLOSS();
}  // namespace qx
