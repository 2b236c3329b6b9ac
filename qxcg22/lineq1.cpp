// Direct sparse solution of the Newton system on SuiteSparse UMFPACK (64-bit
// indices).  The three operations of the sparse LU kit map onto UMFPACK as:
//
//   analyse and factorise   a check of the structural rank (a maximum
//                           transversal), umfpack_dl_symbolic (the column
//                           pre-ordering and the frontal-matrix analysis),
//                           then umfpack_dl_numeric;
//   refactorise             umfpack_dl_numeric with the stored symbolic
//                           analysis;
//   solve                   umfpack_dl_wsolve, with workspace of our own.
//
// UMFPACK scales each row by the sum of its magnitudes and chooses every
// pivot by the threshold test within its column, on the first
// factorisation and on each later one: the pivot sequence is not replayed,
// only the analysis is kept.  The small-pivot test reads the factors
// themselves (check_pivots).
//
// UMFPACK takes compressed columns without repeated (row, column) pairs.
// The entry list of the assembly is mapped onto one compressed slot per pair
// at the analysis (two connections between the same two elements give two
// entries of one pair: they are summed); later calls only scatter the values
// through that map.  The pattern, the map, a copy of the assembled values,
// UMFPACK's objects and the workspace live in the state component slu,
// allocated at an analysis and reused untouched until the next one.
#include "qxcg22/lineq1.h"

#include <btf.h>
#include <umfpack.h>

#include <cmath>
#include <cstring>

#include "qxcg22/scaling.h"
#include "qxcg22/thyme.h"
#include "recordio/record.h"
#include "recordio/units.h"
#include "state/state.h"

namespace qx {

namespace {

static_assert(sizeof(SuiteSparse_long) == sizeof(i64), "UMFPACK's 64-bit interface takes the state's integers");

// Small-pivot threshold.  What is measured, as for any LU with partial
// pivoting by columns: for every pivot U(k,k), its magnitude relative to
// the largest magnitude in its column of the reduced matrix at the moment
// it was taken.  That column is U(k,k) times (1, column k of L), so the
// ratio is 1 / max(1, max|L(i,k)|).  UMFPACK chooses every pivot of every
// factorisation by the threshold test (no pivot sequence is replayed): a
// pivot off the diagonal keeps the ratio at or above the pivot tolerance U,
// a diagonal pivot of the symmetric strategy at or above U/100.  With the
// default U = 0.1 no ratio can fall below EPS; a user's U below 100 EPS
// lets one through, and then a factorisation with the stored analysis
// reports it (a fresh analysis and factorisation does not: its pivots are
// the threshold test's own choice).  The ratios are read from L only when
// they can matter: when the tolerances let a ratio below EPS through, or
// when the statistics line prints RMIN (MOP(6) >= 2); otherwise RMIN is
// the tolerance's bound.
constexpr double kEps = 1.0e-4;
// largest row-wise backward error accepted from a scaled solve
constexpr double kScaledSolveTolerance = 1.0e-12;

// UMFPACK's settings and the statistics of its last call.
double g_control[UMFPACK_CONTROL];
double g_info[UMFPACK_INFO];
i64 g_status = 0;            // status of the last UMFPACK call
i64 g_structural_rank = 0;   // from the maximum transversal of the analysis

void release(SparseLU& s) {
    if (s.numeric) umfpack_dl_free_numeric(&s.numeric);
    if (s.symbolic) umfpack_dl_free_symbolic(&s.symbolic);
    s.numeric = nullptr;
    s.symbolic = nullptr;
}

// UMFPACK's settings for the direct solver (chosen by measurement on real
// Jacobians, see the benchmark real_jacobian).  UMFPACK's own row scaling
// (each row divided by the sum of its magnitudes) stays on: the energy rows
// of a non-isothermal Jacobian are 1e6 to 1e10 times the mass rows, and
// unscaled the pivots leave the diagonal of the ordering in every energy
// column (four times the entries, ten times the work).  The columns are
// pre-ordered by nested dissection (METIS): on the 3-D blocks of the
// measurements it leaves 0.57 to 0.75 times the entries of the default
// minimum-degree ordering and takes 0.55 to 0.9 times its time.  The
// threshold of the pivot test is U (UMFPACK's own 0.1 for the default U),
// that of the symmetric strategy's diagonal test U/100.
void set_control() {
    umfpack_dl_defaults(g_control);
    double u = prm.U;
    if (u == 0.0) u = 0.1;
    if (u < 0.0) u = 0.0;
    if (u > 1.0) u = 1.0;
    g_control[UMFPACK_PIVOT_TOLERANCE] = u;
    g_control[UMFPACK_SYM_PIVOT_TOLERANCE] = u / 100.0;
    g_control[UMFPACK_ORDERING] = UMFPACK_ORDERING_METIS;
    g_control[UMFPACK_PRL] = 0;
}

// The entries of the current call: count, rows, columns (in ICN; taken
// from ICN2 when the assembly ran while the analysis was being reused), the
// result of the argument checks, and whether they have the pattern of the
// stored analysis.
struct Entries {
    i64 nz = 0;
    const i32* irn = nullptr;
    const i32* icn = nullptr;
    i64 argflag = 0;
    bool analysed = false;
};

// True when the entry list has the pattern of the stored analysis (which
// also means that every index is in range).
bool same_pattern(i64 n, const Entries& e) {
    if (slu.symbolic == nullptr || slu.n != n || slu.nz != e.nz) return false;
    const size_t bytes = size_t(e.nz) * sizeof(i32);
    return std::memcmp(slu.rows.data(), e.irn, bytes) == 0 && std::memcmp(slu.cols.data(), e.icn, bytes) == 0;
}

// Argument checks of the kit, in its order: order of the matrix, number of
// entries, array lengths, indices.
i64 check_arguments(i64 n, Entries& e) {
    if (n < 1 || n > MPRIM) return -11;
    if (e.nz <= 0) return -10;
    if (e.nz > LIRN) return -8;
    if (e.nz > LICN) return -9;
    e.analysed = lin.IREUSE == 1 && same_pattern(n, e);
    if (e.analysed) return 0;
    const Base1<const i32> IR = base1(e.irn), IC = base1(e.icn);
    for (i64 k = 1; k <= e.nz; ++k)
        if (IR[k] < 1 || IR[k] > n || IC[k] < 1 || IC[k] > n) return -12;
    return 0;
}

// Takes the entries as the assembly left them and keeps a copy of the values.
Entries take_entries(i64 n) {
    Entries e;
    e.nz = lin.NZ;
    // the columns of ICN2 (the integer workspace) into ICN, whose numbers
    // are of the entry list's width (the unknowns fit 31 bits, size_state)
    if (lin.IREUSE == 1)
        for (i64 k = 1; k <= e.nz && k <= MNZ; ++k) lin.ICN(k) = i32(lin.IWORK(k));
    e.irn = lin.IRN.at(1);
    e.icn = lin.ICN.at(1);
    e.argflag = check_arguments(n, e);
    if (e.argflag == 0) slu.co.assign(lin.CO.at(1), lin.CO.at(1) + e.nz);
    return e;
}

// The compressed-column pattern of the entries and the map from the entry
// list to it: entries bucketed by row, then (stably) by column, so that each
// column lists its rows in increasing order and equal pairs are adjacent.
void build_pattern(i64 n, const Entries& e) {
    const size_t nz = size_t(e.nz), nn = size_t(n);
    const Base1<const i32> IR = base1(e.irn), IC = base1(e.icn);
    std::vector<i64> start(nn + 1), byrow(nz), bycol(nz);
    for (i64 k = 1; k <= e.nz; ++k) ++start[size_t(IR[k])];
    for (size_t i = 1; i <= nn; ++i) start[i] += start[i - 1];
    for (i64 k = 1; k <= e.nz; ++k) byrow[size_t(start[size_t(IR[k] - 1)]++)] = k;
    start.assign(nn + 1, 0);
    for (i64 k = 1; k <= e.nz; ++k) ++start[size_t(IC[k])];
    for (size_t j = 1; j <= nn; ++j) start[j] += start[j - 1];
    for (size_t p = 0; p < nz; ++p) {
        const i64 k = byrow[p];
        bycol[size_t(start[size_t(IC[k] - 1)]++)] = k;
    }
    slu.n = n;
    slu.nz = e.nz;
    slu.ap.assign(nn + 1, 0);
    slu.ai.clear();
    slu.ai.reserve(nz);
    slu.rows.assign(e.irn, e.irn + e.nz);
    slu.cols.assign(e.icn, e.icn + e.nz);
    slu.slot.assign(nz, 0);
    const Base1<i64> SLOT = base1(slu.slot.data());
    i64 prev_row = 0, prev_col = 0;
    for (size_t p = 0; p < nz; ++p) {
        const i64 k = bycol[p];
        if (IR[k] != prev_row || IC[k] != prev_col) {
            slu.ai.push_back(IR[k] - 1);
            ++slu.ap[size_t(IC[k])];
            prev_row = IR[k];
            prev_col = IC[k];
        }
        SLOT[k] = i64(slu.ai.size()) - 1;
    }
    for (size_t j = 1; j <= nn; ++j) slu.ap[j] += slu.ap[j - 1];
    slu.nnz = i64(slu.ai.size());
    slu.ax.assign(size_t(slu.nnz), 0.0);
}

// Scatters the values of the pass (CO) into the compressed slots, summing
// repeated pairs.
void scatter_values(const Entries& e) {
    double* ax = slu.ax.data();
    const Base1<const i64> SLOT = base1<const i64>(slu.slot.data());
    const Base1<const double> CO = base1<const double>(lin.CO.at(1));
    for (i64 s = 0; s < slu.nnz; ++s) ax[s] = 0.0;
    for (i64 k = 1; k <= e.nz; ++k) ax[SLOT[k]] += CO[k];
}

// Sizes the workspace of the solves and pivot checks (at an analysis).
void size_workspace(i64 n) {
    const size_t nn = size_t(n);
    slu.prow.assign(nn, 0);
    slu.wi.assign(nn, 0);
    slu.colmax.assign(nn, 0.0);
    slu.rhs.assign(nn, 0.0);
    slu.w.assign(5 * nn, 0.0);
}

// The smallest ratio a pivot can have under the tolerances in force.
double pivot_bound() {
    return std::fmin(g_control[UMFPACK_PIVOT_TOLERANCE], g_control[UMFPACK_SYM_PIVOT_TOLERANCE]);
}

// The pivots against EPS (see kEps): sets RMIN, the smallest ratio, and
// returns the original row of the first pivot below EPS in pivot order, 0
// when none.  L comes from the library by rows: row i holds L(i, j) for
// j < i in pivot order, then the unit diagonal.
i64 check_pivots(bool wanted) {
    slu.rmin = pivot_bound();
    if (!wanted && slu.rmin >= kEps) return 0;
    SuiteSparse_long lnz = 0, unz = 0, rows = 0, cols = 0, nz_udiag = 0;
    if (umfpack_dl_get_lunz(&lnz, &unz, &rows, &cols, &nz_udiag, slu.numeric) != UMFPACK_OK) return 0;
    const size_t nn = size_t(slu.n);
    if (slu.lp.size() < nn + 1) slu.lp.resize(nn + 1);
    if (slu.lj.size() < size_t(lnz)) slu.lj.resize(size_t(lnz));
    if (slu.lx.size() < size_t(lnz)) slu.lx.resize(size_t(lnz));
    i64 do_recip = 0;
    if (umfpack_dl_get_numeric(slu.lp.data(), slu.lj.data(), slu.lx.data(), nullptr, nullptr, nullptr,
                               slu.prow.data(), nullptr, nullptr, &do_recip, nullptr, slu.numeric) != UMFPACK_OK)
        return 0;
    double* big = slu.colmax.data();  // the largest |L(i,k)| of each pivot column k
    for (size_t k = 0; k < nn; ++k) big[k] = 1.0;
    for (size_t i = 0; i < nn; ++i)
        for (i64 p = slu.lp[i]; p < slu.lp[i + 1]; ++p) {
            const size_t k = size_t(slu.lj[size_t(p)]);
            if (k != i) big[k] = std::fmax(big[k], std::fabs(slu.lx[size_t(p)]));
        }
    slu.rmin = 1.0;
    i64 row = 0;
    for (size_t k = 0; k < nn; ++k) {
        const double ratio = 1.0 / big[k];
        if (ratio < slu.rmin) slu.rmin = ratio;
        if (ratio < kEps && row == 0) row = slu.prow[k] + 1;
    }
    return row;
}

void note_factors() {
    slu.minicn = i64(g_info[UMFPACK_LNZ] + g_info[UMFPACK_UNZ]) - slu.n;
    slu.compressions = i64(g_info[UMFPACK_NUMERIC_DEFRAG]);
    slu.offdiagonal = i64(g_info[UMFPACK_NOFF_DIAG]);
    slu.irank = slu.n;
}

// One factorisation of the values in CO: a fresh analysis and factorisation,
// or a factorisation with the stored analysis.  Returns the kit's result:
// 0 success, > 0 a small pivot in that row (with the stored analysis only),
// < 0 a failure code.
i64 factorise(i64 n, Entries& e, bool fresh) {
    if (fresh) {
        release(slu);
        slu.release = release;
        build_pattern(n, e);
        size_workspace(n);
        e.analysed = true;
        scatter_values(e);
        set_control();
        slu.analyses += 1;
        // The structural rank: a maximum matching of rows to columns (the
        // matching lands in the solve workspace, which is free until then).
        std::vector<i64> work(5 * size_t(n));
        double effort = 0.0;
        g_structural_rank = btf_l_maxtrans(n, n, slu.ap.data(), slu.ai.data(), 0.0, &effort, slu.wi.data(),
                                           work.data());
        g_status = UMFPACK_OK;
        if (g_structural_rank < n) {
            slu.irank = g_structural_rank;
            return -1;
        }
        g_status = umfpack_dl_symbolic(n, n, slu.ap.data(), slu.ai.data(), slu.ax.data(), &slu.symbolic, g_control,
                                       g_info);
        if (g_status == UMFPACK_ERROR_ordering_failed) {
            // a library built without METIS: its own minimum-degree ordering
            g_control[UMFPACK_ORDERING] = UMFPACK_ORDERING_AMD;
            g_status = umfpack_dl_symbolic(n, n, slu.ap.data(), slu.ai.data(), slu.ax.data(), &slu.symbolic,
                                           g_control, g_info);
        }
        if (g_status != UMFPACK_OK) {
            slu.symbolic = nullptr;
            slu.irank = 0;
            return g_status == UMFPACK_ERROR_out_of_memory ? -4 : -7;
        }
        slu.estimate = i64(g_info[UMFPACK_LNZ_ESTIMATE] + g_info[UMFPACK_UNZ_ESTIMATE]) - n;
    } else {
        scatter_values(e);
        slu.refactors += 1;
    }
    if (slu.numeric) umfpack_dl_free_numeric(&slu.numeric);
    slu.numeric = nullptr;
    g_status = umfpack_dl_numeric(slu.ap.data(), slu.ai.data(), slu.ax.data(), slu.symbolic, &slu.numeric, g_control,
                                  g_info);
    if (g_status == UMFPACK_WARNING_singular_matrix) {
        slu.irank = i64(g_info[UMFPACK_UDIAG_NZ]);
        umfpack_dl_free_numeric(&slu.numeric);
        slu.numeric = nullptr;
        return -2;
    }
    if (g_status < 0 || slu.numeric == nullptr) {
        if (slu.numeric) umfpack_dl_free_numeric(&slu.numeric);
        slu.numeric = nullptr;
        slu.minicn = slu.estimate;  // the estimated need
        return g_status == UMFPACK_ERROR_out_of_memory ? -5 : -4;
    }
    note_factors();
    const i64 row = check_pivots(prm.MOP(6) >= 2);
    return fresh ? 0 : row;
}

// Solves with the factors: x = A^-1 b for the matrix as factorised (the
// library reads b and writes x apart; they may not be the same array).
void solve(const double* b, double* x) {
    umfpack_dl_wsolve(UMFPACK_A, slu.ap.data(), slu.ai.data(), slu.ax.data(), x, b, slu.numeric, g_control, g_info,
                      slu.wi.data(), slu.w.data());
}

// Solves in place: x = A^-1 x.
void solve_in_place(double* x) {
    std::memcpy(slu.rhs.data(), x, size_t(slu.n) * sizeof(double));
    solve(slu.rhs.data(), x);
}

// Row and column scaling factors of the assembled values.
void compute_scaling(i64 n, const Entries& e) {
    MC19A(n, e.nz, slu.co.data(), e.irn, e.icn, lin.RS.at(1), lin.CS.at(1), lin.RWORK.at(1), NRWORK);
    for (i64 i = 1; i <= n; ++i) {
        lin.RS(i) = std::exp(lin.RS(i));
        lin.CS(i) = std::exp(lin.CS(i));
    }
    slu.scalings += 1;
}

void apply_scaling(const Entries& e) {
    const Base1<const i32> IR = base1(e.irn), IC = base1(e.icn);
    const Base1<const double> ASSEMBLED = base1<const double>(slu.co.data());
    for (i64 k = 1; k <= e.nz; ++k) lin.CO(k) = lin.CS(IC[k]) * lin.RS(IR[k]) * ASSEMBLED[k];
}

void print_matrix(const Entries& e) {
    static const Layout L_HEAD("(/,' MATRIX OF COEFFICIENTS',/)");
    static const Layout L_ENTRY("(5(1X,2I5,E14.6))");
    wr(U_OUT, L_HEAD);
    if (e.nz <= 0 || e.nz > MNZ) return;
    const Base1<const i32> IR = base1(e.irn), IC = base1(e.icn);
    Writer w(U_OUT, L_ENTRY);
    for (i64 k = 1; k <= e.nz; ++k) w << IR[k] << IC[k] << lin.CO(k);
}

// Residual b - A x of the solution in R for the assembled system, with the
// right-hand side b kept in XSOL, left in RWORK(1..n): returns the largest
// |b - A x|_i, and, when asked for, the row-wise backward error
// max |b - A x|_i / (||A_i||_1 ||x||_inf + |b_i|), which a sound solve
// leaves near the rounding unit.  (The componentwise measure, with
// sum_j |a_ij| |x_j| in the denominator, is of the order of 1 on the rows of
// a component that is absent, whose unknowns are zero.)
double residual(i64 n, const Entries& e, double* backward = nullptr) {
    const Base1<double> RES = base1(lin.RWORK.at(1));
    const Base1<double> ROW = base1(lin.RWORK.at(n + 1));
    double xmax = 0.0;
    for (i64 i = 1; i <= n; ++i) {
        RES[i] = lin.XSOL(i);
        ROW[i] = 0.0;
        xmax = std::fmax(xmax, std::fabs(lin.R(i)));
    }
    const Base1<const i32> IR = base1(e.irn), IC = base1(e.icn);
    const Base1<const double> ASSEMBLED = base1<const double>(slu.co.data());
    for (i64 k = 1; k <= e.nz; ++k) {
        RES[IR[k]] -= ASSEMBLED[k] * lin.R(IC[k]);
        ROW[IR[k]] += std::fabs(ASSEMBLED[k]);
    }
    double m = 0.0, w = 0.0;
    for (i64 i = 1; i <= n; ++i) {
        m = std::fmax(m, std::fabs(RES[i]));
        const double den = ROW[i] * xmax + std::fabs(lin.XSOL(i));
        if (!std::isfinite(RES[i]) || !std::isfinite(den)) w = HUGE_VAL;
        else if (den > 0.0) w = std::fmax(w, std::fabs(RES[i]) / den);
    }
    if (backward) *backward = w;
    return m;
}

// The kit's own diagnostic of a failed or doubtful factorisation, on the
// LINEQ file.
void kit_diagnostic(i64 iflag) {
    static const Layout L_KIT(
        "(' UMFPACK AT (',I4,',',I3,'): IFLAG =',I4,'   STATUS =',I4,'   STRUCTURAL RANK =',I8,'   NUMERICAL RANK =',I8,"
        "'   N =',I6,'   RMIN =',1P,E10.3)");
    if (!is_open(U_LINEQ)) return;
    wr(U_LINEQ, L_KIT, prm.KCYC, prm.ITER, iflag, g_status, g_structural_rank, slu.irank, slu.n,
       iflag > 0 ? slu.rmin : 0.0);
}

void failure(i64 iflag, const Entries& e) {
    static const Layout L_FAIL("(' LINEQ1 FAILS AT (',I4,',',I3,')      IFLAG =,',I4,'; WILL REDUCE DELT')");
    static const Layout L_M1("(' MATRIX IS STRUCTURALLY SINGULAR')");
    static const Layout L_M2("(' MATRIX IS NUMERICALLY SINGULAR')");
    static const Layout L_M3("(' INCREASE DIMENSION OF ARRAY IRN TO AT LEAST ',I6,' ELEMENTS')");
    static const Layout L_M4("(' DIMENSIONS OF ARRAYS ICN AND CO ARE MUCH TOO SMALL')");
    static const Layout L_M5("(' INCREASE DIMENSION OF ARRAYS ICN AND CO TO AT LEAST ',I7,' ELEMENTS')");
    static const Layout L_M6(
        "(' INSUFFICIENT DIMENSIONS; NEED AT LEAST  IRN - ',I6,' ELEMENTS;   ICN AND CO  - ',I7,' ELEMENTS')");
    static const Layout L_M7("(' ERROR IN BLOCK TRIANGULARIZATION')");
    static const Layout L_M8("(' MAKE LIRN LARGER THAN NZ = ',I7)");
    static const Layout L_M9("(' MAKE LICN LARGER THAN NZ = ',I7)");
    static const Layout L_M10("(' NUMBER OF NON-ZERO MATRIX ELEMENTS NZ = ',I7,' MUST BE LARGER THAN ZERO')");
    static const Layout L_M11("(' ORDER OF MATRIX MUST BE BETWEEN 1 AND 32767')");
    static const Layout L_M12("(' ROW OR COLUMN INDEX IS OUT OF RANGE, INCREASE',' ARRAY DIMENSIONS')");
    prm.STEPFAIL = SF_LINEAR;
    lin.IREUSE = 0;
    wr(U_OUT, L_FAIL, prm.KCYC, prm.ITER, iflag);
    switch (iflag) {
        case -1: wr(U_OUT, L_M1); break;
        case -2: wr(U_OUT, L_M2); break;
        case -3: wr(U_OUT, L_M3, slu.nnz); break;
        case -4: wr(U_OUT, L_M4); break;
        case -5: wr(U_OUT, L_M5, slu.minicn); break;
        case -6: wr(U_OUT, L_M6, slu.nnz, slu.minicn); break;
        case -7: wr(U_OUT, L_M7); break;
        case -8: wr(U_OUT, L_M8, e.nz); break;
        case -9: wr(U_OUT, L_M9, e.nz); break;
        case -10: wr(U_OUT, L_M10, e.nz); break;
        case -11: wr(U_OUT, L_M11); break;
        case -12: wr(U_OUT, L_M12); break;
        default: break;
    }
}

}  // namespace

void LINEQ1() {
    static const Layout L_VERS(
        "(6X,'LINEQ1   1.0      22 JANUARY   1990',6X,'INTERFACE FOR THE LINEAR EQUATION SOLVER MA28')");
    static const Layout L_HEAD("(/,' !!!! L I N E Q 1 !!!!     !!!!!     !!!!!     MA =',I4,'   N =',I4,'   NZ =',I6)");
    static const Layout L_SING_SCALE(
        "(' MATRIX NUMERICALLY SINGULAR ---------------------------   PERFORM SCALING')");
    static const Layout L_SING_NEW(
        "(' MATRIX NUMERICALLY SINGULAR ---------------------------   PERFORM NEW DECOMPOSITION')");
    static const Layout L_MULTI("(' ++++++++++++++++++++ MULTI FAILS ++++++++++++++++++++')");
    static const Layout L_PIV_SCALE("(' PIVOT FAILURE IN ROW',I4,' --- RESCALE MATRIX','   === IPIV =',I5)");
    static const Layout L_PIV_NEW("(' VERY SMALL PIVOT IN ROW',I4,'  ---  PERFORM NEW',' DECOMPOSITION','  === IPIV =',I5)");
    static const Layout L_PIV_GO("(' VERY SMALL PIVOT IN ROW',I4,'  ===  IPIV =',I5)");
    static const Layout L_DTIME("(' DECOMPOSITION TIME = ',E12.4,'  SECONDS','   ********** IFLAG =',I4)");
    static const Layout L_STIME("('      SOLUTION TIME = ',E12.4,'  SECONDS')");
    static const Layout L_STATS(
        "(' EPS = ',E10.4,'  RMIN = ',E10.4,'  RESID = ',E10.4,'  IRNCP =',I6,'  ICNCP =',I6,'  MINIRN =',I6,"
        "'  MINICN =',I10,'  IRANK =',I4)");
    static const Layout L_SCALE_OFF(
        "(' WWWWW WARNING WWWWW: THE SCALED SOLUTION DOES NOT SOLVE THE SYSTEM (BACKWARD ERROR =',1P,E10.3,')',"
        "' --- SOLVED UNSCALED; SCALING IS SWITCHED OFF FOR THE REST OF THE RUN')");
    static const Layout L_INCR_HEAD("(/,' ===== INCREMENTS ====   MASS BALANCES FIRST,',' ENERGY BALANCE LAST',/)");
    static const Layout L_INCR("('       AT ELEMENT *',A5,'*   ',8(1X,E12.6))");

    lin.MA += 1;
    announce(Routine::LINEQ1, L_VERS);
    if (lin.MA == 1) lin.NLIN = prm.NEQ * prm.NELA;
    const i64 n = lin.NLIN;
    const i64 mop6 = prm.MOP(6), mop14 = prm.MOP(14), mop17 = prm.MOP(17);
    const bool scale_on_singular = mop17 == 1 || mop17 == 3;
    const bool scale_on_pivot = mop17 == 2 || mop17 == 3;
    bool scaling = !slu.scaling_off && (mop17 >= 7 || (mop17 >= 5 && prm.ITER == 1));
    double elapsed = 0.0, now = 0.0;

    Entries e = take_entries(n);
    if (scaling && e.argflag == 0) compute_scaling(n, e);

    // Reassembly of the Jacobian before a fresh analysis (the assembly then
    // writes its columns into ICN, IREUSE being 0); false when it failed.
    const auto reassemble = [&]() {
        if (lin.ASSEMBLE == nullptr)
            fatal_error(" ***** LINEQ1: NO ASSEMBLY ROUTINE TO REBUILD THE JACOBIAN --- STOP EXECUTION *****");
        lin.ASSEMBLE();
        if (prm.STEPFAIL != 0) {
            wr(U_OUT, L_MULTI);
            return false;
        }
        e = take_entries(n);
        return true;
    };

    // a small pivot that MOP(14) lets the solve go on with
    bool small_pivot_accepted = false;
    for (bool restart = true; restart;) {
        restart = false;
        small_pivot_accepted = false;
        i64 retry = 0;
        prm.STEPFAIL = SF_NONE;
        if (mop6 != 0) wr(U_OUT, L_HEAD, lin.MA, n, e.nz);
        for (;;) {
            if (scaling && e.argflag == 0) apply_scaling(e);
            if (mop6 >= 7) print_matrix(e);
            if (mop6 != 0) THYME(0, elapsed, now);
            i64 iflag = e.argflag;
            if (iflag == 0) iflag = factorise(n, e, lin.IREUSE == 0 || !e.analysed || slu.symbolic == nullptr);
            lin.IREUSE = 1;
            if (iflag != 0) kit_diagnostic(iflag);

            if (iflag == -2) {
                // Scaling is tried once per call; a matrix still singular
                // when scaled goes on to a new decomposition.
                if (scale_on_singular && !scaling && !slu.scaling_off) {
                    scaling = true;
                    if (mop6 != 0) wr(U_OUT, L_SING_SCALE);
                    compute_scaling(n, e);
                    restart = true;
                    break;
                }
                wr(U_OUT, L_SING_NEW);
                retry += 1;
                lin.IREUSE = 0;
                if (retry >= 2) {
                    failure(iflag, e);
                    return;
                }
                if (!reassemble()) return;
                continue;
            }
            retry = 0;
            if (iflag > 0) {
                lin.IPIV += 1;
                if (scale_on_pivot && !scaling && !slu.scaling_off) {
                    scaling = true;
                    if (mop6 != 0) wr(U_OUT, L_PIV_SCALE, iflag, lin.IPIV);
                    compute_scaling(n, e);
                    restart = true;
                    break;
                }
                if (mop14 == 0) {
                    // A fresh analysis chooses its pivots by the threshold
                    // test and reports no small pivot: this path runs once.
                    if (mop6 != 0) wr(U_OUT, L_PIV_NEW, iflag, lin.IPIV);
                    lin.IREUSE = 0;
                    if (!reassemble()) return;
                    continue;
                }
                if (mop6 != 0) wr(U_OUT, L_PIV_GO, iflag, lin.IPIV);
                small_pivot_accepted = true;
            }
            if (mop6 != 0) {
                THYME(1, elapsed, now);
                wr(U_OUT, L_DTIME, elapsed, iflag);
            }
            if (iflag < 0) {
                failure(iflag, e);
                return;
            }
            break;
        }
    }

    // Solve with the factors.
    if (mop6 != 0) THYME(0, elapsed, now);
    if (mop6 >= 2 || scaling)
        for (i64 i = 1; i <= n; ++i) lin.XSOL(i) = lin.R(i);
    if (scaling)
        for (i64 i = 1; i <= n; ++i) lin.R(i) *= lin.RS(i);
    solve_in_place(lin.R.at(1));
    if (scaling) {
        for (i64 i = 1; i <= n; ++i) lin.R(i) *= lin.CS(i);
        // The least-squares scaling can make a matrix far worse conditioned
        // (factors of 1e+-57 on radial meshes, whose entries span many
        // decades).  A scaled solve therefore gets one step of refinement
        // against the assembled system, with the scaled factors (a solve
        // costs a small part of a factorisation; the row-wise backward
        // error alone does not see an error in the small unknowns of a
        // row whose large ones are right).  When the refined solution does
        // not solve the assembled system either, it is replaced by an
        // unscaled one, and scaling stays off.  (A small pivot that the
        // options accept is not the scaling's doing.)
        double w = 0.0;
        if (!small_pivot_accepted) {
            residual(n, e);
            const Base1<double> D = base1(lin.RWORK.at(1));  // the residual, then the correction
            for (i64 i = 1; i <= n; ++i) D[i] *= lin.RS(i);
            solve_in_place(D.at(1));
            for (i64 i = 1; i <= n; ++i) lin.R(i) += D[i] * lin.CS(i);
            residual(n, e, &w);
        }
        if (!(w <= kScaledSolveTolerance)) {
            wr(U_OUT, L_SCALE_OFF, w);
            slu.scaling_off = true;
            scaling = false;
            const Base1<const double> ASSEMBLED = base1<const double>(slu.co.data());
            for (i64 k = 1; k <= e.nz; ++k) lin.CO(k) = ASSEMBLED[k];
            for (i64 i = 1; i <= n; ++i) lin.R(i) = lin.XSOL(i);  // the right-hand side, as it came
            const i64 iflag = factorise(n, e, true);
            if (iflag < 0) {
                kit_diagnostic(iflag);
                failure(iflag, e);
                return;
            }
            solve_in_place(lin.R.at(1));
        }
    }
    if (mop6 != 0) {
        THYME(1, elapsed, now);
        wr(U_OUT, L_STIME, elapsed);
    }
    if (mop6 >= 2) {
        slu.resid = residual(n, e);
        wr(U_OUT, L_STATS, kEps, slu.rmin, slu.resid, i64(0), slu.compressions, slu.nnz, slu.minicn, slu.irank);
    }
    const i64 neq = prm.NEQ;
    if (mop6 >= 5) {
        wr(U_OUT, L_INCR_HEAD);
        for (i64 el = 1; el <= prm.NELA; ++el) wr(U_OUT, L_INCR, elm.ELEM(el), run(lin.R, (el - 1) * neq + 1, neq));
    }
    for (i64 el = 1; el <= prm.NELA; ++el)
        for (i64 k = 1; k <= neq; ++k) elm.DX((el - 1) * prm.NK1 + k) += lin.R((el - 1) * neq + k) * prm.WNR;
}

}  // namespace qx
