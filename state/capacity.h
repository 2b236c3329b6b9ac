// Capacities of the simulation state, fixed when the program is built.
// The four primary capacities can be raised with the CMake cache variables
// QX_MNEL, QX_MNCON, QX_MNOGN and QX_MGTAB; every other size follows.
#pragma once

#include <cstdint>

#ifndef QX_MNEL
#define QX_MNEL 1500
#endif
#ifndef QX_MNCON
#define QX_MNCON 5000
#endif
#ifndef QX_MNOGN
#define QX_MNOGN 300
#endif
#ifndef QX_MGTAB
#define QX_MGTAB 2000
#endif

namespace qx {

inline constexpr std::int64_t MNEL = QX_MNEL;    // volume elements
inline constexpr std::int64_t MNCON = QX_MNCON;  // connections (MNCON - 1 usable)
inline constexpr std::int64_t MNEQ = 6;          // equations per element
inline constexpr std::int64_t MNK = 5;           // mass components
inline constexpr std::int64_t MNPH = 2;          // phases
inline constexpr std::int64_t MNB = 8;           // secondary parameters per phase besides mass fractions
inline constexpr std::int64_t MNOGN = QX_MNOGN;  // sinks/sources (MNOGN - 1 usable)
inline constexpr std::int64_t MGTAB = QX_MGTAB;  // tabular generation data

inline constexpr std::int64_t MPRIM = MNEL * MNEQ;                      // primary-variable and equation arrays
inline constexpr std::int64_t MSECPAR = MNEL * (MNEQ + 1) * (MNPH * (MNB + MNK) + 2);  // secondary-parameter array
inline constexpr std::int64_t MNZ = (MNEL + 2 * MNCON) * MNEQ * MNEQ;   // Jacobian entries
inline constexpr std::int64_t LIRN = MNZ;
inline constexpr std::int64_t LICN = MNZ;
// Iterative-solver workspaces: room for the largest need (restarted GMRES
// with Krylov dimension 30) at N = MPRIM and NZ = MNZ, with a margin.
inline constexpr std::int64_t NRWORK = MNZ + 38 * MPRIM + 1000;
inline constexpr std::int64_t NIWORK = MNZ + 5 * MPRIM + 32;
// Element-block preprocessing: neighbour lists (each element and both ends
// of every connection) and the upper and lower neighbour slots, at least
// 5500 each and never fewer than the connections.
inline constexpr std::int64_t MNBRLST = MNEL + 2 * MNCON;
inline constexpr std::int64_t NCONUP = MNCON > 5500 ? MNCON : 5500;
inline constexpr std::int64_t NCONDN = NCONUP;

inline constexpr std::int64_t MAXMAT = 27;     // material domains and INDOM entries
inline constexpr std::int64_t MAXSTEP = 100;   // time-step list
inline constexpr std::int64_t MAXPRT = 100;    // printout times
inline constexpr std::int64_t MAXTSER = 100;   // names per time-series list
inline constexpr std::int64_t MAXCOMM = 50;    // stored comment records
inline constexpr std::int64_t MAXFTVAL = 7000; // wellbore-table values
inline constexpr std::int64_t MAXFTAB = 300;   // wellbore tables

static_assert(MNEQ == MNK + 1, "primary variables per element are stored in MNEQ slots");
static_assert(MNEL >= 1 && MNCON >= 2 && MNOGN >= 2 && MGTAB >= 1);

}  // namespace qx
