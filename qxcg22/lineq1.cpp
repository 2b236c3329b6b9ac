// Direct sparse solution of the Newton system on SuiteSparse KLU (64-bit
// indices).  The three operations of the sparse LU kit map onto KLU as:
//
//   analyse and factorise   klu_l_analyze (block triangular form, then a
//                           fill-reducing ordering of each block) and
//                           klu_l_factor with KLU's own row scaling and
//                           threshold partial pivoting, the pivot
//                           tolerance being U/100 (U of the PARAM block);
//   refactorise             klu_l_refactor: the stored pattern, ordering and
//                           pivot sequence with the new values;
//   solve                   klu_l_solve.
//
// KLU takes compressed columns without repeated (row, column) pairs.  The
// entry list of the assembly is mapped onto one compressed slot per pair at
// the analysis (two connections between the same two elements give two
// entries of one pair: they are summed); later calls only scatter the values
// through that map.  The pattern, the map, a copy of the assembled values
// and KLU's objects live in the state component slu, allocated at an
// analysis and reused untouched until the next one.
#include "qxcg22/lineq1.h"

#include <klu.h>

#include <cmath>
#include <cstring>

#include "qxcg22/scaling.h"
#include "qxcg22/thyme.h"
#include "recordio/record.h"
#include "recordio/units.h"
#include "state/state.h"

namespace qx {

namespace {

static_assert(sizeof(SuiteSparse_long) == sizeof(i64), "KLU's 64-bit interface takes the state's integers");

// Small-pivot threshold of a refactorisation.  What is measured: for every
// pivot U(k,k), its magnitude relative to the largest magnitude in its
// column of the reduced matrix at the moment it was taken (the column that
// the threshold test of a fresh factorisation looks at).  That column is
// U(k,k) times (1, column k of L), so the ratio is 1 / max(1, max|L(i,k)|).
// A fresh factorisation with pivot tolerance U/100 keeps every ratio at or
// above U/100 (1e-3 for the default U); a refactorisation with the old pivot
// sequence reports a ratio below EPS.
constexpr double kEps = 1.0e-4;
// largest componentwise backward error accepted from a scaled solve
constexpr double kScaledSolveTolerance = 1.0e-12;

klu_l_common kc;  // KLU's settings and the statistics of its last call

klu_l_symbolic* symbolic() { return static_cast<klu_l_symbolic*>(slu.symbolic); }
klu_l_numeric* numeric() { return static_cast<klu_l_numeric*>(slu.numeric); }

void release(SparseLU& s) {
    klu_l_common c;
    klu_l_defaults(&c);
    auto* num = static_cast<klu_l_numeric*>(s.numeric);
    auto* sym = static_cast<klu_l_symbolic*>(s.symbolic);
    if (num) klu_l_free_numeric(&num, &c);
    if (sym) klu_l_free_symbolic(&sym, &c);
    s.numeric = nullptr;
    s.symbolic = nullptr;
}

// The entries of the current call: count, rows, columns (from ICN, or from
// ICN2 when the assembly ran while the analysis was being reused), the
// result of the argument checks, and whether they have the pattern of the
// stored analysis.
struct Entries {
    i64 nz = 0;
    const i64* irn = nullptr;
    const i64* icn = nullptr;
    i64 argflag = 0;
    bool analysed = false;
};

// True when the entry list has the pattern of the stored analysis (which
// also means that every index is in range).
bool same_pattern(i64 n, const Entries& e) {
    if (slu.symbolic == nullptr || slu.n != n || slu.nz != e.nz) return false;
    const size_t bytes = size_t(e.nz) * sizeof(i64);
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
    const Base1<const i64> IR = base1(e.irn), IC = base1(e.icn);
    for (i64 k = 1; k <= e.nz; ++k)
        if (IR[k] < 1 || IR[k] > n || IC[k] < 1 || IC[k] > n) return -12;
    return 0;
}

// Takes the entries as the assembly left them and keeps a copy of the values.
Entries take_entries(i64 n) {
    Entries e;
    e.nz = lin.NZ;
    e.irn = lin.IRN.at(1);
    e.icn = lin.IREUSE == 1 ? lin.IWORK.at(1) : lin.ICN.at(1);
    e.argflag = check_arguments(n, e);
    if (e.argflag == 0) slu.co.assign(lin.CO.at(1), lin.CO.at(1) + e.nz);
    return e;
}

// The compressed-column pattern of the entries and the map from the entry
// list to it: entries bucketed by row, then (stably) by column, so that each
// column lists its rows in increasing order and equal pairs are adjacent.
void build_pattern(i64 n, const Entries& e) {
    const size_t nz = size_t(e.nz), nn = size_t(n);
    const Base1<const i64> IR = base1(e.irn), IC = base1(e.icn);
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

// The pivots against EPS (see kEps): sets RMIN, the smallest ratio, and
// returns the original row of the first pivot below EPS in pivot order, 0
// when none.  The columns of L are read where KLU keeps them: block by block
// in LUbx, column k at Lip[k] as Llen[k] row indices followed by Llen[k]
// values (an index and a value take one storage unit each).  A block of one
// row is its own pivot, with ratio 1.
static_assert(sizeof(SuiteSparse_long) == sizeof(double), "KLU's storage unit holds one index or one value");
i64 check_pivots() {
    const klu_l_numeric* num = numeric();
    const klu_l_symbolic* sym = symbolic();
    slu.rmin = 1.0;
    i64 row = 0;
    for (i64 b = 0; b < sym->nblocks; ++b) {
        const i64 k1 = sym->R[b], k2 = sym->R[b + 1];
        if (k2 - k1 == 1) continue;
        const double* lu = static_cast<const double*>(num->LUbx[b]);
        for (i64 k = k1; k < k2; ++k) {
            const i64 len = num->Llen[k];
            const double* lx = lu + num->Lip[k] + len;
            double big = 1.0;
            for (i64 p = 0; p < len; ++p) {
                const double a = std::fabs(lx[p]);
                if (a > big) big = a;
            }
            const double ratio = 1.0 / big;
            if (ratio < slu.rmin) slu.rmin = ratio;
            if (ratio < kEps && row == 0) row = num->Pnum[k] + 1;
        }
    }
    return row;
}

void note_factors() {
    const klu_l_numeric* num = numeric();
    slu.minicn = num->lnz + num->unz + num->nzoff;
    slu.irank = slu.n;
}

// One factorisation of the values in CO: a fresh analysis and factorisation,
// or a refactorisation with the stored analysis.  Returns the kit's result:
// 0 success, > 0 a small pivot in that row (refactorisation only), < 0 a
// failure code.
i64 factorise(i64 n, Entries& e, bool fresh) {
    i64* ap = nullptr;
    i64* ai = nullptr;
    if (fresh) {
        release(slu);
        slu.release = release;
        build_pattern(n, e);
        e.analysed = true;
        scatter_values(e);
        klu_l_defaults(&kc);
        double u = prm.U;
        if (u == 0.0) u = 0.1;
        if (u < 0.0) u = 0.0;
        if (u > 1.0) u = 1.0;
        // The energy rows of a non-isothermal Jacobian are 1e6 to 1e10 times
        // the mass rows: unscaled, the diagonal fails the threshold test in
        // half the columns and the pivots leave the fill-reducing ordering
        // (five times the entries on a 3-D block).  KLU's own row scaling
        // (by the largest entry of each row) puts the rows on one footing,
        // and U/100 (KLU's own 1e-3 for the default U) keeps the ordering's
        // pivots where they are sound.
        kc.tol = u / 100.0;
        kc.scale = 2;
        kc.btf = 1;
        kc.halt_if_singular = 1;
        ap = slu.ap.data();
        ai = slu.ai.data();
        slu.analyses += 1;
        klu_l_symbolic* sym = klu_l_analyze(n, ap, ai, &kc);
        if (sym == nullptr) {
            slu.irank = 0;
            return kc.status == KLU_INVALID ? -7 : -4;
        }
        slu.symbolic = sym;
        slu.estimate = i64(sym->lnz + sym->unz) + sym->nzoff;
        slu.irank = sym->structural_rank;
        if (sym->structural_rank >= 0 && sym->structural_rank < n) return -1;
    } else {
        scatter_values(e);
        ap = slu.ap.data();
        ai = slu.ai.data();
    }
    klu_l_symbolic* sym = symbolic();
    if (!fresh && slu.numeric != nullptr) {
        slu.refactors += 1;
        if (!klu_l_refactor(ap, ai, slu.ax.data(), sym, numeric(), &kc)) {
            if (kc.status == KLU_SINGULAR) {
                slu.irank = kc.numerical_rank;
                return -2;
            }
            return kc.status == KLU_OUT_OF_MEMORY ? -5 : -4;
        }
        note_factors();
        return check_pivots();
    }
    if (!fresh) slu.refactors += 1;  // after a failed factorisation: factors with the stored analysis
    klu_l_numeric* num = klu_l_factor(ap, ai, slu.ax.data(), sym, &kc);
    if (num == nullptr) {
        if (kc.status == KLU_SINGULAR) {
            slu.irank = kc.numerical_rank;
            return -2;
        }
        slu.minicn = slu.estimate;  // the estimated need
        return kc.status == KLU_OUT_OF_MEMORY ? -5 : -4;
    }
    slu.numeric = num;
    slu.nrealloc = kc.nrealloc;
    note_factors();
    check_pivots();  // RMIN only: a fresh factorisation chose its pivots by the threshold test
    return 0;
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
    const Base1<const i64> IR = base1(e.irn), IC = base1(e.icn);
    const Base1<const double> ASSEMBLED = base1<const double>(slu.co.data());
    for (i64 k = 1; k <= e.nz; ++k) lin.CO(k) = lin.CS(IC[k]) * lin.RS(IR[k]) * ASSEMBLED[k];
}

void print_matrix(const Entries& e) {
    static const Layout L_HEAD("(/,' MATRIX OF COEFFICIENTS',/)");
    static const Layout L_ENTRY("(5(1X,2I5,E14.6))");
    wr(U_OUT, L_HEAD);
    if (e.nz <= 0 || e.nz > MNZ) return;
    const Base1<const i64> IR = base1(e.irn), IC = base1(e.icn);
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
    const Base1<const i64> IR = base1(e.irn), IC = base1(e.icn);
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
        "(' KLU AT (',I4,',',I3,'): IFLAG =',I4,'   STATUS =',I3,'   STRUCTURAL RANK =',I6,'   NUMERICAL RANK =',I6,"
        "'   N =',I6,'   RMIN =',1P,E10.3)");
    if (!is_open(U_LINEQ)) return;
    wr(U_LINEQ, L_KIT, prm.KCYC, prm.ITER, iflag, kc.status, kc.structural_rank, kc.numerical_rank, slu.n,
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
    klu_l_solve(symbolic(), numeric(), n, 1, lin.R.at(1), &kc);
    if (scaling) {
        for (i64 i = 1; i <= n; ++i) lin.R(i) *= lin.CS(i);
        // The least-squares scaling can make a matrix far worse conditioned
        // (factors of 1e+-57 on radial meshes, whose entries span many
        // decades).  A scaled solve that does not solve the assembled system
        // gets one step of refinement with the scaled factors; when that
        // does not mend it either, it is replaced by an unscaled one, and
        // scaling stays off.  (A small pivot that the options accept is not
        // the scaling's doing.)
        double w = 0.0;
        if (!small_pivot_accepted) {
            residual(n, e, &w);
            if (!(w <= kScaledSolveTolerance)) {
                const Base1<double> D = base1(lin.RWORK.at(1));  // the residual, then the correction
                for (i64 i = 1; i <= n; ++i) D[i] *= lin.RS(i);
                klu_l_solve(symbolic(), numeric(), n, 1, D.at(1), &kc);
                for (i64 i = 1; i <= n; ++i) lin.R(i) += D[i] * lin.CS(i);
                residual(n, e, &w);
            }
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
            klu_l_solve(symbolic(), numeric(), n, 1, lin.R.at(1), &kc);
        }
    }
    if (mop6 != 0) {
        THYME(1, elapsed, now);
        wr(U_OUT, L_STIME, elapsed);
    }
    if (mop6 >= 2) {
        slu.resid = residual(n, e);
        wr(U_OUT, L_STATS, kEps, slu.rmin, slu.resid, i64(0), slu.nrealloc, slu.nnz, slu.minicn, slu.irank);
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
