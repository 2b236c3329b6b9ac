// Capacities of the simulation state.  The arrays of elements, connections,
// sinks/sources and generation tables are sized for the model when the
// loader has counted what the input holds (size_state, state/state.h),
// once, before the time stepping; every other size follows from these four
// by the formulas of capacities_for.  The default capacities are what the
// state holds at program start and the least it is ever given; the
// start-up report shows them.
#pragma once

#include <cstdint>

namespace qx {

inline constexpr std::int64_t MNEQ = 6;          // equations per element
inline constexpr std::int64_t MNK = 5;           // mass components
inline constexpr std::int64_t MNPH = 2;          // phases
inline constexpr std::int64_t MNB = 8;           // secondary parameters per phase besides mass fractions

inline constexpr std::int64_t MAXMAT = 27;     // material domains and INDOM entries
inline constexpr std::int64_t MAXSTEP = 100;   // time-step list
inline constexpr std::int64_t MAXPRT = 100;    // printout times
inline constexpr std::int64_t MAXTSER = 100;   // names per time-series list
inline constexpr std::int64_t MAXCOMM = 50;    // stored comment records
inline constexpr std::int64_t MAXFTVAL = 7000; // wellbore-table values
inline constexpr std::int64_t MAXFTAB = 300;   // wellbore tables

static_assert(MNEQ == MNK + 1, "primary variables per element are stored in MNEQ slots");

// The capacities of one run: the four primary ones and those that follow.
struct Capacities {
    std::int64_t MNEL = 0;     // volume elements
    std::int64_t MNCON = 0;    // connections (MNCON - 1 usable)
    std::int64_t MNOGN = 0;    // sinks/sources (MNOGN - 1 usable)
    std::int64_t MGTAB = 0;    // tabular generation data
    std::int64_t MPRIM = 0;    // primary-variable and equation arrays
    std::int64_t MSECPAR = 0;  // secondary-parameter array
    std::int64_t MNZ = 0;      // Jacobian entries
    std::int64_t LIRN = 0, LICN = 0;
    // Iterative-solver workspaces: room for the largest need (restarted
    // GMRES with Krylov dimension 30) at N = MPRIM and NZ = MNZ, with a
    // margin.
    std::int64_t NRWORK = 0, NIWORK = 0;
    // Element-block preprocessing: neighbour lists (each element and both
    // ends of every connection) and the upper and lower neighbour slots, at
    // least 5500 each and never fewer than the connections.
    std::int64_t MNBRLST = 0, NCONUP = 0, NCONDN = 0;
};

inline constexpr Capacities capacities_for(std::int64_t mnel, std::int64_t mncon, std::int64_t mnogn, std::int64_t mgtab) {
    Capacities c;
    c.MNEL = mnel;
    c.MNCON = mncon;
    c.MNOGN = mnogn;
    c.MGTAB = mgtab;
    c.MPRIM = mnel * MNEQ;
    c.MSECPAR = mnel * (MNEQ + 1) * (MNPH * (MNB + MNK) + 2);
    c.MNZ = (mnel + 2 * mncon) * MNEQ * MNEQ;
    c.LIRN = c.MNZ;
    c.LICN = c.MNZ;
    c.NRWORK = c.MNZ + 38 * c.MPRIM + 1000;
    c.NIWORK = c.MNZ + 5 * c.MPRIM + 32;
    c.MNBRLST = mnel + 2 * mncon;
    c.NCONUP = mncon > 5500 ? mncon : 5500;
    c.NCONDN = c.NCONUP;
    return c;
}

// The default capacities.
inline constexpr Capacities DEFAULT_CAP = capacities_for(1500, 5000, 300, 2000);

// The capacities of this run (the defaults until size_state gives others).
extern Capacities cap;

// The capacities by their names: the current values of this run.
inline const std::int64_t& MNEL = cap.MNEL;
inline const std::int64_t& MNCON = cap.MNCON;
inline const std::int64_t& MNOGN = cap.MNOGN;
inline const std::int64_t& MGTAB = cap.MGTAB;
inline const std::int64_t& MPRIM = cap.MPRIM;
inline const std::int64_t& MSECPAR = cap.MSECPAR;
inline const std::int64_t& MNZ = cap.MNZ;
inline const std::int64_t& LIRN = cap.LIRN;
inline const std::int64_t& LICN = cap.LICN;
inline const std::int64_t& NRWORK = cap.NRWORK;
inline const std::int64_t& NIWORK = cap.NIWORK;
inline const std::int64_t& MNBRLST = cap.MNBRLST;
inline const std::int64_t& NCONUP = cap.NCONUP;
inline const std::int64_t& NCONDN = cap.NCONDN;

}  // namespace qx
