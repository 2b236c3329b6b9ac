// Element-block preprocessing: neighbour lists, block positions, the Z and
// O transformations and their capacity stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "qxcg22/preproc.h"
#include "recordio/units.h"
#include "state/state.h"
#include "support/qxtest.h"
#include "solvers_grid.h"

using namespace qx;
using qxgrid::GridShape;
using qxgrid::sz;
using qxtest::Session;

namespace {

// A session with the version file and the LINEQ file open.
struct Scratch {
    Session s;
    // Receives the version records through its address, so a Scratch has to stay in place while
    // the unit is attached.
    std::string vers;
    explicit Scratch(const std::string& name) : s(name) {
        attach_memory_output(U_VERS, &vers);
        open_new(U_LINEQ, "LINEQ");
    }
};

// The system as it stands in the state.
struct Snapshot {
    // Row and column numbers are 1-based, as in the state, while the vectors are indexed from 0:
    // entry i of the state is at i - 1 here.
    std::vector<i32> irn, icn;
    std::vector<double> co, r;
};
// The transformations work in place, so a test must take this copy before calling them if it wants
// to compare afterwards.
Snapshot snapshot() {
    Snapshot s;
    for (i64 i = 1; i <= lin.NZ; ++i) {
        s.irn.push_back(lin.IRN(i));
        s.icn.push_back(lin.ICN(i));
        s.co.push_back(lin.CO(i));
    }
    // Only active elements have equations, so the right-hand side has NEQ * NELA rows.
    for (i64 j = 1; j <= prm.NEQ * prm.NELA; ++j) s.r.push_back(lin.R(j));
    return s;
}
// Solves a copy by a dense method that needs none of the position tables, which makes it an
// independent check on them.
std::vector<double> solve(const Snapshot& s) { return qxgrid::dense_solve(i64(s.r.size()), s.irn, s.icn, s.co, s.r); }

// Value of the entry at (row, column), 0 when not stored.
double at(i64 row, i64 col) {
    // Returns the first match, so where two connections join the same pair of elements it shows
    // just one of the two entries.
    for (i64 i = 1; i <= lin.NZ; ++i)
        if (lin.IRN(i) == row && lin.ICN(i) == col) return lin.CO(i);
    return 0.0;
}

// ELINDX has to come first, because REASSN derives the block positions from the neighbour lists it
// leaves in NBRPTR and NBRLST.
void tables() {
    ELINDX();
    REASSN();
}

TEST(Sort, ShellSortAscending) {
    // Covers the empty list, a single value, reversed order, repeated values and negative numbers.
    const std::vector<std::vector<i64>> cases = {
        {}, {5}, {2, 1}, {1, 2, 3, 4}, {9, 7, 5, 3, 1}, {3, 1, 3, 2, 1, 3}, {10, -4, 7, 0, 7, 22, 5, 1, 1, 9, 3},
    };
    for (auto c : cases) {
        auto expect = c;
        std::sort(expect.begin(), expect.end());
        SORT(c.data(), i64(c.size()));
        EXPECT_EQ(c, expect);
    }
    std::vector<i64> part = {4, 3, 2, 1};
    SORT(part.data(), 1);  // m < 2 leaves the list alone
    EXPECT_EQ(part, (std::vector<i64>{4, 3, 2, 1}));
}

// The list of an element starts with the element itself. Active element 2 lists the inactive
// element 5, but 5 and 6 list only themselves although they are connected, and the connection of 4
// to element 0 adds nothing.
TEST(Tables, NeighbourListsOfTheElementGraph) {
    Scratch run("nbr");
    prm.NEL = 6;
    prm.NELA = 4;
    const i64 pairs[][2] = {{1, 2}, {3, 1}, {2, 5}, {5, 6}, {4, 0}, {2, 4}, {4, 3}};
    prm.NCON = 7;
    for (i64 c = 1; c <= 7; ++c) {
        con.CONEL1(c) = pairs[c - 1][0];
        con.CONEL2(c) = pairs[c - 1][1];
    }
    lin.IWORK.fill(0);
    ELINDX();
    // One pointer more than there are elements: the last, 16, is one past the 15 list entries and
    // closes the list of element 6. Element 4 has positions 11 to 13, holding 4, 3, 2, so the
    // neighbours are not sorted.
    const std::vector<i64> ptr = {1, 4, 8, 11, 14, 15, 16};
    const std::vector<i64> lst = {1, 2, 3, 2, 1, 4, 5, 3, 1, 4, 4, 3, 2, 5, 6};
    for (i64 n = 1; n <= 7; ++n) EXPECT_EQ(lin.NBRPTR(n), ptr[sz(n - 1)]) << n;
    for (i64 j = 1; j <= 15; ++j) EXPECT_EQ(lin.NBRLST(j), lst[sz(j - 1)]) << j;
    // The work array was cleared before the call and has to be handed back clear.
    for (i64 i = 1; i <= 10; ++i) EXPECT_EQ(lin.IWORK(i), 0);
    EXPECT_NE(run.vers.find("ELINDX   1.00     16 January   1998"), std::string::npos);
}

// Walks through the tables of a grid and marks the matrix entry each position points to. A mark
// count of exactly one per entry shows that none is missed and none is claimed by two blocks.
TEST(Tables, EveryEntryHasItsPositionOnce) {
    Scratch run("positions");
    qxgrid::load(qxgrid::make_grid({.nx = 4, .ny = 3, .nz = 2, .neq = 3, .inactive = 6, .seed = 3}));
    tables();
    // Position MNZ + 1 is the zero slot, which stands for block entries that are not stored.
    const i64 neq = prm.NEQ, none = MNZ + 1;
    std::vector<int> seen(sz(lin.NZ + 1), 0);
    i64 up_total = 0, dn_total = 0;
    for (i64 n = 1; n <= prm.NELA; ++n) {
        // KOFFUP and KOFFDN are running totals, so the slots of element n begin after the total of
        // element n - 1, and after 0 for the first element.
        const i64 up0 = n == 1 ? 0 : lin.KOFFUP(n - 1), dn0 = n == 1 ? 0 : lin.KOFFDN(n - 1);
        EXPECT_EQ(lin.NCUP(n) + lin.NCDN(n), lin.NBRPTR(n + 1) - lin.NBRPTR(n) - 1);
        up_total += lin.NCUP(n);
        dn_total += lin.NCDN(n);
        EXPECT_EQ(lin.KOFFUP(n), up_total);
        EXPECT_EQ(lin.KOFFDN(n), dn_total);
        for (i64 K = 1; K <= neq; ++K) {
            EXPECT_EQ(lin.IROWEQ(K, n), (n - 1) * neq + K);
            for (i64 L = 1; L <= neq; ++L) {
                // The tables take the column L before the row K.
                const i64 d = lin.IPDIAG(L, K, n);
                ASSERT_NE(d, none);
                EXPECT_EQ(lin.IRN(d), (n - 1) * neq + K);
                EXPECT_EQ(lin.ICN(d), (n - 1) * neq + L);
                ++seen[sz(d)];
                const auto check = [&](i64 pos, bool upper) {
                    if (pos == none) return;
                    ++seen[sz(pos)];
                    EXPECT_EQ(lin.IRN(pos), (n - 1) * neq + K);
                    // Recovers the neighbour from the column: with NEQ = 3, column 7 gives (7 - 1)
                    // / 3 + 1 = 3, the first unknown of element 3.
                    const i64 m = (lin.ICN(pos) - 1) / neq + 1;
                    EXPECT_EQ(lin.ICN(pos), (m - 1) * neq + L);
                    EXPECT_EQ(m > n, upper);
                };
                for (i64 p = 1; p <= lin.NCUP(n); ++p) check(lin.ISUMPP(up0 + p, L, K), true);
                for (i64 p = 1; p <= lin.NCDN(n); ++p) check(lin.ISUMMM(dn0 + p, L, K), false);
            }
        }
    }
    for (i64 i = 1; i <= lin.NZ; ++i) EXPECT_EQ(seen[sz(i)], 1) << "entry " << i;
    // Slots of inactive neighbours hold the zero slot in every position.
    i64 inactive_slots = 0;
    for (i64 n = 1; n <= prm.NELA; ++n) {
        i64 p = 0;
        // Starts one past the pointer to skip the element's own entry. p counts the upper
        // neighbours in list order, which is also the order of their slots; inactive elements have
        // the highest numbers and so fall among them.
        for (i64 j = lin.NBRPTR(n) + 1; j < lin.NBRPTR(n + 1); ++j) {
            const i64 m = lin.NBRLST(j);
            if (m < n) continue;
            ++p;
            if (m <= prm.NELA) continue;
            ++inactive_slots;
            const i64 c = (n == 1 ? 0 : lin.KOFFUP(n - 1)) + p;
            for (i64 K = 1; K <= neq; ++K)
                for (i64 L = 1; L <= neq; ++L) EXPECT_EQ(lin.ISUMPP(c, L, K), none);
        }
    }
    // Makes sure the loop really met inactive neighbours and did not pass by checking nothing.
    EXPECT_EQ(inactive_slots, 6);
}

// Entries 3 and 4 belong to the first connection, 5 and 6 to the second. Added up they give the
// matrix (4 -3; -3 4), whose solution for the right-hand side (1, 1) is (1, 1).
TEST(Tables, TwoConnectionsJoiningTheSamePairGetTwoSlots) {
    Scratch run("duplicate");
    qxgrid::System s;
    s.neq = 1;
    s.nel = s.nela = 2;
    s.conel1 = {1, 1};
    s.conel2 = {2, 2};
    s.irn = {1, 2, 1, 2, 1, 2};
    s.icn = {1, 2, 2, 1, 2, 1};
    s.co = {4, 4, -1, -1, -2, -2};
    s.rhs = {1, 1};
    qxgrid::load(s);
    const auto before = solve(snapshot());
    tables();
    EXPECT_EQ(lin.NCUP(1), 2);
    EXPECT_EQ(lin.NCDN(2), 2);
    EXPECT_EQ(lin.ISUMPP(1, 1, 1), 3);
    EXPECT_EQ(lin.ISUMPP(2, 1, 1), 5);
    EXPECT_EQ(lin.ISUMMM(1, 1, 1), 4);
    EXPECT_EQ(lin.ISUMMM(2, 1, 1), 6);
    // NEQ = 1: a normalisation by the largest entry of the whole row keeps
    // the solution only if both duplicates are scaled.
    MTRXIN(4);
    EXPECT_LT(qxgrid::rel_diff(solve(snapshot()).data(), before), 1e-14);
}

TEST(Tables, TooManyNeighbourSlotsStopTheRun) {
    for (bool upper : {true, false}) {
        Scratch run(upper ? "slots-up" : "slots-down");
        // Hand-made neighbour lists: every element lists six neighbours
        // above (or below) itself.
        prm.NEQ = 1;
        prm.NELA = prm.NEL = 1000;
        i64 j = 1;
        for (i64 n = 1; n <= prm.NELA; ++n) {
            lin.NBRPTR(n) = j;
            lin.NBRLST(j++) = n;
            // Element 1 has nothing below it; leaving its list empty also keeps the remainder by n
            // - 1 from dividing by zero.
            const i64 k = n == 1 && !upper ? 0 : 6;
            // The lower neighbours cycle through 1 to n - 1 and repeat for small n. Near the upper
            // end the numbers run past NELA, and these slots count as well.
            for (i64 q = 0; q < k; ++q) lin.NBRLST(j++) = upper ? n + 1 + q : 1 + (n - 2 + q) % (n - 1);
        }
        lin.NBRPTR(prm.NELA + 1) = j;
        // The call returns 1 when the run is stopped, where a normal return gives -1.
        const int st = run.s.call([] { REASSN(); });
        EXPECT_EQ(st, 1);
        const std::string arr = upper ? "isumpp" : "isummm", par = upper ? "nconup" : "ncondn";
        // 1000 elements with 6 slots make 6000; below the diagonal element 1 has none, which
        // leaves 999 * 6 = 5994.
        const std::string need = upper ? "      6000" : "      5994";
        EXPECT_NE(run.s.report.find("THE FIRST DIMENSION OF THE " + arr + " ARRAY IS INSUFFICIENT FOR THIS PROBLEM"),
                  std::string::npos);
        EXPECT_NE(run.s.report.find("THE PARAMETER " + par + " MUST BE AT LEAST " + need), std::string::npos)
            << run.s.report;
        EXPECT_NE(run.s.report.find("ERROR-ERROR-"), std::string::npos);
    }
}

// Two active elements of NEQ = 2 joined by one connection, and an inactive
// third joined to element 1; blocks given row by row.
void two_elements(const double d1[2][2], const double d2[2][2], const double o12[2][2], const double o21[2][2],
                  const double r[4]) {
    // The eight entries of the diagonal blocks come first, then the two coupling blocks in turn,
    // one entry from each. The connection to element 3 gets no entries, so its positions lead to
    // the zero slot.
    qxgrid::System s;
    s.neq = 2;
    s.nela = 2;
    s.nel = 3;
    s.conel1 = {1, 3};
    s.conel2 = {2, 1};
    for (i64 n = 1; n <= 2; ++n)
        for (i64 K = 1; K <= 2; ++K)
            for (i64 L = 1; L <= 2; ++L) {
                s.irn.push_back((n - 1) * 2 + K);
                s.icn.push_back((n - 1) * 2 + L);
                s.co.push_back(n == 1 ? d1[K - 1][L - 1] : d2[K - 1][L - 1]);
            }
    for (i64 K = 1; K <= 2; ++K)
        for (i64 L = 1; L <= 2; ++L) {
            s.irn.push_back(K);
            s.icn.push_back(2 + L);
            s.co.push_back(o12[K - 1][L - 1]);
            s.irn.push_back(2 + K);
            s.icn.push_back(L);
            s.co.push_back(o21[K - 1][L - 1]);
        }
    s.rhs.assign(r, r + 4);
    qxgrid::load(s);
    tables();
}

// MTRXIN(1) needs no position tables, so tables() is not called. Zeros off the diagonal have to
// stay zero, and all other values must be unchanged to the last bit.
TEST(ZPreprocessing, Z1ReplacesExactlyTheZeroDiagonalEntries) {
    Scratch run("z1");
    qxgrid::load(qxgrid::make_grid({.nx = 5, .ny = 2, .neq = 3, .zero_frac = 0.3, .seed = 2}));
    const Snapshot before = snapshot();
    MTRXIN(1);
    int changed = 0;
    for (i64 i = 1; i <= lin.NZ; ++i) {
        const double b = before.co[sz(i - 1)];
        if (lin.IRN(i) == lin.ICN(i) && b == 0.0) {
            EXPECT_EQ(lin.CO(i), 1.0e-25);
            ++changed;
        } else {
            EXPECT_EQ(lin.CO(i), b);
        }
    }
    // Without a zero diagonal in the grid the loop above would prove nothing.
    EXPECT_GT(changed, 0);
    EXPECT_NE(run.vers.find("MTRXIN   1.1      10 September 2000"), std::string::npos);
}

// The addition has to cover the full equation, meaning the diagonal block, the coupling to the
// neighbour and the right-hand side, or the solution would change.
TEST(ZPreprocessing, Z2AddsAnotherEquationOfTheElement) {
    Scratch run("z2");
    const double d1[2][2] = {{0, 2}, {3, 4}}, d2[2][2] = {{0, 1}, {0, 5}};
    const double o12[2][2] = {{0.5, 0.25}, {1, -1}}, o21[2][2] = {{0, 0.5}, {0.25, 1}};
    const double r[4] = {1, 1, 2, 3};
    two_elements(d1, d2, o12, o21, r);
    MTRXIN(2);
    // Element 1: row 1 += 1.75 * row 2.
    EXPECT_DOUBLE_EQ(at(1, 1), 5.25);
    EXPECT_DOUBLE_EQ(at(1, 2), 9.0);
    EXPECT_DOUBLE_EQ(lin.R(1), 2.75);
    EXPECT_DOUBLE_EQ(at(1, 3), 0.5 + 1.75);
    EXPECT_DOUBLE_EQ(at(1, 4), 0.25 - 1.75);
    EXPECT_DOUBLE_EQ(at(2, 1), 3.0);  // row 2 unchanged
    EXPECT_DOUBLE_EQ(lin.R(2), 1.0);
    // Element 2: column 1 has no other nonzero: row left as it is.
    EXPECT_EQ(at(3, 3), 0.0);
    EXPECT_EQ(at(3, 4), 1.0);
    EXPECT_EQ(lin.R(3), 2.0);
    EXPECT_EQ(at(3, 2), 0.5);
    // The zero slot is shared by all blocks that are not stored, so a value left in it would show
    // up as a coupling to inactive elements.
    EXPECT_EQ(lin.CO(MNZ + 1), 0.0);
}

// Option 3 looks for the largest entry in the diagonal block alone, option 4 in the whole row. The
// divisor keeps its sign, so the largest entry becomes +1.
TEST(ZPreprocessing, Z3AndZ4NormaliseByTheLargestEntry) {
    struct Case {
        int izp;
        double off;     // an off-diagonal entry in row 1 of element 1
        double divisor; // expected divisor of that row
    };
    // In the last case 8 and -8 tie in size and the entry of the diagonal block wins.
    const Case cases[] = {{3, 10.0, -8.0}, {4, 10.0, 10.0}, {4, -10.0, -10.0}, {4, 8.0, -8.0}};
    for (const Case& c : cases) {
        Scratch run("z34");
        // NEQ = 3 on two elements: row 1 of element 1 is (-8, 2, 4).
        qxgrid::System s;
        s.neq = 3;
        s.nel = s.nela = 2;
        s.conel1 = {1};
        s.conel2 = {2};
        const double blk1[3][3] = {{-8, 2, 4}, {1, 3, 0.5}, {0.5, 1, 6}};
        for (i64 n = 1; n <= 2; ++n)
            for (i64 K = 1; K <= 3; ++K)
                for (i64 L = 1; L <= 3; ++L) {
                    s.irn.push_back((n - 1) * 3 + K);
                    s.icn.push_back((n - 1) * 3 + L);
                    s.co.push_back(n == 1 ? blk1[K - 1][L - 1] : (K == L ? 5.0 : 1.0));
                }
        for (i64 K = 1; K <= 3; ++K)
            for (i64 L = 1; L <= 3; ++L) {
                s.irn.push_back(K);
                s.icn.push_back(3 + L);
                // Column 3 + 2 = 5 carries the entry under test. The other couplings are small, so
                // they cannot become the largest of row 1.
                s.co.push_back(K == 1 && L == 2 ? c.off : 0.1);
                s.irn.push_back(3 + K);
                s.icn.push_back(L);
                s.co.push_back(-0.2);
            }
        s.rhs = {1, 2, 3, 4, 5, 6};
        qxgrid::load(s);
        tables();
        const auto before = solve(snapshot());
        MTRXIN(c.izp);
        // With option 3 and an off-diagonal 10 the row is divided by -8, which gives 1 here and
        // -1.25 in column 5; option 4 divides by 10 and gives -0.8 and 1.
        EXPECT_DOUBLE_EQ(at(1, 1), -8.0 / c.divisor) << c.izp << " " << c.off;
        EXPECT_DOUBLE_EQ(at(1, 2), 2.0 / c.divisor);
        EXPECT_DOUBLE_EQ(at(1, 3), 4.0 / c.divisor);
        EXPECT_DOUBLE_EQ(at(1, 5), c.off / c.divisor);
        EXPECT_DOUBLE_EQ(lin.R(1), 1.0 / c.divisor);
        // The solution stays the same because the right-hand side is divided along with the row.
        EXPECT_LT(qxgrid::rel_diff(solve(snapshot()).data(), before), 1e-13);
    }
    // A row that is zero wherever it is searched keeps its values.
    Scratch run("z3zero");
    const double d1[2][2] = {{0, 0}, {3, 4}}, d2[2][2] = {{2, 1}, {1, 5}};
    const double o12[2][2] = {{0.5, 0}, {1, -1}}, o21[2][2] = {{0, 0.5}, {0.25, 1}};
    const double r[4] = {1, 1, 2, 3};
    two_elements(d1, d2, o12, o21, r);
    MTRXIN(3);
    // Row 2 has been divided by its largest entry 4 before it is added, so its coupling 1 counts
    // as 0.25 and the sum is 0.5 + 1.75 * 0.25 = 0.9375.
    EXPECT_EQ(at(1, 3), 0.5 + 1.75 * 1.0 / 4.0);  // not scaled, then the zero-diagonal pass
}

// Option 1 clears the diagonal blocks below their diagonal, option 2 also above it, and option 3
// goes on to make each block the negative unit matrix.
TEST(OPreprocessing, BlocksBecomeTriangularDiagonalUnitAndTheSolutionStays) {
    for (i64 iopt = 1; iopt <= 3; ++iopt) {
        Scratch run("o" + std::to_string(iopt));
        qxgrid::load(qxgrid::make_grid({.nx = 4, .ny = 3, .nz = 2, .neq = 4, .inactive = 3, .seed = 7}));
        const auto before = solve(snapshot());
        tables();
        MTRXPR(iopt);
        const i64 neq = prm.NEQ;
        for (i64 n = 1; n <= prm.NELA; ++n)
            for (i64 K = 1; K <= neq; ++K)
                for (i64 L = 1; L <= neq; ++L) {
                    const double v = lin.CO(lin.IPDIAG(L, K, n));
                    if (K > L || (iopt >= 2 && K != L)) {
                        EXPECT_EQ(v, 0.0) << iopt << " " << n << " " << K << L;
                    } else if (iopt == 3) {
                        EXPECT_EQ(v, -1.0);
                    } else if (K == L) {
                        EXPECT_NE(v, 0.0);
                    }
                }
        // Row operations within an element must carry the couplings and the right-hand side along;
        // a step left out there would show up as a different solution.
        EXPECT_LT(qxgrid::rel_diff(solve(snapshot()).data(), before), 1e-12) << iopt;
        EXPECT_EQ(lin.CO(MNZ + 1), 0.0);
        EXPECT_NE(run.vers.find("MTRXPR   1.0      19 January   1997"), std::string::npos);
    }
}

// Option 1 is left out because it alters the matrix by putting a small number on the diagonal,
// whereas options 2 to 4 combine or scale whole equations.
TEST(Preprocessing, ZeroDiagonalsRemovedAndSolutionKept) {
    for (int izp = 2; izp <= 4; ++izp) {
        Scratch run("zkeep");
        qxgrid::load(qxgrid::make_grid({.nx = 5, .ny = 4, .neq = 3, .inactive = 2, .zero_frac = 0.4, .seed = 8}));
        const auto before = solve(snapshot());
        i64 zeros = 0;
        // Adds up truth values, so this is the number of zero diagonals before the transformation.
        for (i64 i = 1; i <= lin.NZ; ++i) zeros += lin.IRN(i) == lin.ICN(i) && lin.CO(i) == 0.0;
        ASSERT_GT(zeros, 3);
        tables();
        MTRXIN(izp);
        for (i64 n = 1; n <= prm.NELA; ++n)
            for (i64 K = 1; K <= prm.NEQ; ++K) EXPECT_NE(lin.CO(lin.IPDIAG(K, K, n)), 0.0);
        EXPECT_LT(qxgrid::rel_diff(solve(snapshot()).data(), before), 1e-12) << izp;
    }
}

// Element 1 has no connection at all and element 2 one without matrix entries, so the system falls
// into two separate 2 by 2 blocks.
TEST(Preprocessing, ElementWithoutActiveNeighbours) {
    Scratch run("lonely");
    // Element 2 is joined only to the inactive element 3.
    qxgrid::System s;
    s.neq = 2;
    s.nela = 2;
    s.nel = 3;
    s.conel1 = {2};
    s.conel2 = {3};
    const double b[2][2][2] = {{{1, 2}, {3, 5}}, {{2, 1}, {4, 3}}};
    for (i64 n = 1; n <= 2; ++n)
        for (i64 K = 1; K <= 2; ++K)
            for (i64 L = 1; L <= 2; ++L) {
                s.irn.push_back((n - 1) * 2 + K);
                s.icn.push_back((n - 1) * 2 + L);
                s.co.push_back(b[n - 1][K - 1][L - 1]);
            }
    s.rhs = {1, 2, 3, 4};
    qxgrid::load(s);
    tables();
    EXPECT_EQ(lin.NCUP(2), 1);  // the inactive neighbour, through the zero slot
    MTRXPR(3);
    EXPECT_EQ(at(3, 3), -1.0);
    EXPECT_EQ(at(4, 4), -1.0);
    EXPECT_EQ(at(3, 4), 0.0);
    // (2 1; 4 3) x = (3, 4): x = (2.5, -2); with the diagonal -I, R = -x.
    EXPECT_DOUBLE_EQ(lin.R(3), -2.5);
    EXPECT_DOUBLE_EQ(lin.R(4), 2.0);
    // The elimination for element 2 meets its neighbour through the zero slot and has to leave it
    // at zero.
    EXPECT_EQ(lin.CO(MNZ + 1), 0.0);
}

}  // namespace
