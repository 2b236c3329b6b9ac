#include "qxcg22/lineq.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "domain/comm.h"
#include "domain/gather.h"
#include "qxcg22/lineq1.h"
#include "qxcg22/luband.h"
#include "qxcg22/preproc.h"
#include "qxcg22/thyme.h"
#include "petscsolv/lineq7p.h"
#include "petscsolv/lineq7.h"
#include "petscsolv/session.h"
#include "qxsolv/solvers.h"
#include "qxsolv/watch.h"
#include "recordio/record.h"
#include "state/state.h"
#include "state/stop.h"

namespace qx {

namespace {

// Z-preprocessing of a code "Z1".."Z4" (0 for any other).
i64 zcode(const Text<2>& z) {
    if (z == "Z1") return 1;
    if (z == "Z2") return 2;
    if (z == "Z3") return 3;
    if (z == "Z4") return 4;
    return 0;
}

// Band widths of the first Jacobian and the check that its band fits the
// real workspace.
void band_widths(i64 n) {
    static const Layout L_BAND(
        "(/,/,20('ERROR-'),/,/,T33,'       S I M U L A T I O N   A B O R T E D',/,T40,"
        "'DECLARED BANDWIDTH SMALLER THAN NEEDED',/,T33,'        PLEASE CORRECT AND TRY AGAIN',/,/,T20,"
        "'THE NUMBER OF NEEDED DIAGONALS IS',I4,' WHILE THE AVAILABLE NUMBER IS ',I4,/,/,T27,"
        "'THE PARAMETER nrwork MUST BE INCREASED TO ','AT LEAST ',I10,/,/,20('ERROR-'))");
    lin.ML = 0;
    lin.MU = 0;
    for (i64 k = 1; k <= lin.NZ; ++k) {
        const i64 d = lin.IRN(k) - lin.ICN(k);
        if (d > lin.ML) lin.ML = d;
        if (-d > lin.MU) lin.MU = -d;
    }
    lin.LDAB = 2 * lin.ML + lin.MU + 1;
    const i64 avail = n > 0 ? NRWORK / n : NRWORK;
    if (lin.LDAB > avail) {
        fatal_report(L_BAND, lin.LDAB, avail, n * lin.LDAB);
    }
}

// The records that a solve on one process and on several write alike.
const Layout& L_IZEROD() {
    static const Layout L("(1X,'At KCYC=',I5,' and ITER=',I5,', IZEROD=',I5,', ZPROCS = ',A2,' and OPROCS = ',A2)");
    return L;
}
const Layout& L_PCT() {
    static const Layout L(
        "(/,/,' ',15('WARNING-'),/,/,T14,F5.2,'% of the elements on ','the main diagonal of the Jacobian matrix are zeros',"
        "/,T14,'The matrix preprocessor OPROCS = ',A2,' cannot be used',/,T14,"
        "'Action taken: reset OPROCS to *O0* (no O-preprocessing);',' continue execution.')");
    return L;
}
const Layout& L_CALL() {
    static const Layout L(
        "(' !!!!! L I N E Q !!!!!  at [KCYC, ITER] = [',I5,',',I3,']','   ICALL =',I5,'   N =',I4,'   NZ =',I8,"
        "'   IZEROD =',I7,'   or',F6.2,' % zeros')");
    return L;
}
const Layout& L_TIME() {
    static const Layout L("('      SOLUTION TIME = ',1P,E12.4,'  SECONDS')");
    return L;
}
const Layout& L_SOLVE() {
    static const Layout L(
        "(T5,' At [',I4,',',I3,']',' DELT=',E12.6,' IERR=',I1,'& ERR=',1P,E12.6,' IT=',I5,' ITC=',I10)");
    return L;
}
const Layout& L_MATRIX_HEAD() {
    static const Layout L("(/,' MATRIX OF COEFFICIENTS',/)");
    return L;
}
const Layout& L_MATRIX_ENTRY() {
    static const Layout L("(5(1X,2I5,E14.6))");
    return L;
}

void print_matrix() {
    wr(U_OUT, L_MATRIX_HEAD());
    if (lin.NZ <= 0) return;
    Writer w(U_OUT, L_MATRIX_ENTRY());
    for (i64 i = 1; i <= lin.NZ; ++i) w << lin.IRN(i) << lin.ICN(i) << lin.CO(i);
}

// The increments of the solve (before the weight WNR), element by element;
// on several processes each element by its owner, in the order of the
// whole mesh.
void print_increments(const Arr1<double>& x) {
    static const Layout L_HEAD("(/,' ===== INCREMENTS ====   in order of primary',' variables',/)");
    static const Layout L_INCR("('       AT ELEMENT *',A5,'*   ',8(1X,E12.6))");
    wr(U_OUT, L_HEAD);
    const ElementMessages messages;
    for (i64 e = 1; e <= prm.NELA; ++e) {
        messages.at(e);
        wr(U_OUT, L_INCR, elm.ELEM(e), run(x, ix_eq(e, 1), prm.NEQ));
    }
}

// The zero-diagonal warning and the call line of a solve of n unknowns
// (nunk of them in the active elements now), nz entries and izerod zeros
// on the main diagonal.
void zero_diagonal_and_call_lines(i64 n, i64 nunk, i64 nz, i64 izerod) {
    lin.IZEROD = izerod;
    const double pct = nunk > 0 ? double(izerod) * 100.0 / double(nunk) : 0.0;
    if (lin.IZEROD != lin.IZEROD_LAST) {
        wr(U_LINEQ, L_IZEROD(), prm.KCYC, prm.ITER, lin.IZEROD, prm.ZPROCS, prm.OPROCS);
        lin.IZEROD_LAST = lin.IZEROD;
    }
    lin.IZPROC = 0;
    if (lin.IZEROD > 0) {
        lin.IZPROC = zcode(prm.ZPROCS);
        if (prm.OPROCS != "O0" && (prm.ZPROCS == "Z0" || prm.ZPROCS == "Z1") && pct > 20.0) {
            wr(U_OUT, L_PCT(), pct, prm.OPROCS);
            prm.OPROCS.set("O0");
        }
    }
    if (prm.MOP(6) != 0) wr(U_OUT, L_CALL(), prm.KCYC, prm.ITER, lin.ICALL, n, nz, lin.IZEROD, pct);
}

// --- the Jacobian of a run on several processes

// The entries in the rows of the owned elements, each with its place in
// the entry list of the whole mesh: the diagonal blocks of the elements
// in order, then the blocks of each connection between active elements
// in the order of the connections (for each pair of equations, the entry
// in the row of the first element, then that in the row of the second).
// Each entry as four values: place, row, column (unknowns of the whole
// mesh) and value.  The entry list of this rank has the same order with
// the ghost elements' rows among them.
std::vector<double> g_entries;

struct OwnedEntries {
    i64 nz = 0, izerod = 0;
};

// The zero diagonal entries always, the entries when `count` (and kept
// in g_entries when `keep`).
OwnedEntries owned_entries(bool count, bool keep) {
    const i64 neq = prm.NEQ, nn = neq * neq, nown = dom.NELO;
    OwnedEntries out;
    g_entries.clear();
    auto take = [&](double place, i64 ge_row, i64 K, i64 ge_col, i64 L, i64 at) {
        ++out.nz;
        if (keep)
            for (double v : {place, double((ge_row - 1) * neq + K), double((ge_col - 1) * neq + L), lin.CO(at)})
                g_entries.push_back(v);
    };
    for (i64 n = 1; n <= nown; ++n) {
        const i64 g = dom.EGLOB(n);
        for (i64 K = 1; K <= neq; ++K)
            for (i64 L = 1; L <= neq; ++L) {
                const i64 at = ix_diag(n, K, L);
                if (K == L && lin.CO(at) == 0.0) ++out.izerod;
                take(double((g - 1) * nn + (K - 1) * neq + L), g, K, g, L, at);
            }
    }
    if (!count) return out;
    i64 at = prm.NELA * nn;
    const double connections_from = double(dom.NELAG * nn);
    for (i64 c = 1; c <= prm.NCON; ++c) {
        const i64 i1 = con.CONEL1(c), i2 = con.CONEL2(c);
        if (i1 == 0 || i2 == 0 || i1 > prm.NELA || i2 > prm.NELA) continue;
        const i64 g1 = dom.EGLOB(i1), g2 = dom.EGLOB(i2);
        const double first = connections_from + double((dom.CGLOB(c) - 1) * 2 * nn);
        for (i64 K = 1; K <= neq; ++K)
            for (i64 L = 1; L <= neq; ++L) {
                const double place = first + double(2 * ((K - 1) * neq + L - 1));
                if (i1 <= nown) take(place + 1, g1, K, g2, L, at + 1);
                if (i2 <= nown) take(place + 2, g2, K, g1, L, at + 2);
                at += 2;
            }
    }
    return out;
}

// Collective: the entries of every rank, printed by rank 0 in the order of
// the whole mesh's entry list.
void print_matrix_processes() {
    const std::vector<double> all = values_at_rank0(g_entries);
    g_entries.clear();
    if (dom.RANK != 0) return;
    wr(U_OUT, L_MATRIX_HEAD());
    const std::size_t n = all.size() / 4;
    if (n == 0) return;
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return all[4 * a] < all[4 * b]; });
    Writer w(U_OUT, L_MATRIX_ENTRY());
    for (std::size_t i : order) w << i64(all[4 * i + 1]) << i64(all[4 * i + 2]) << all[4 * i + 3];
}

// A failed solve on PETSc: the step is reduced.
void petsc_failure(i64 ierr) {
    static const Layout L_FAIL("(' LINEQ7 FAILS AT (',I4,',',I3,')      IERR =',I2,'; WILL REDUCE DELT')");
    static const Layout L_ERROR("(' PETSC ERROR ',I6,': ',A)");
    prm.STEPFAIL = SF_LINEAR;
    wr(U_OUT, L_FAIL, prm.KCYC, prm.ITER, ierr);
    const int code = dom.NPROC > 1 ? lineq7p_stats().petsc_error : lineq7_stats().petsc_error;
    if (ierr == P7_ERROR) wr(U_OUT, L_ERROR, i64(code), petsc_last_error());
}

// The solve of a run on several processes: the rows of the owned
// elements go to the PETSc solve over all ranks, which gives back the
// increments of the owned and the ghost elements.
void LINEQ_PROCESSES(const Layout& vers, const Layout& vers7) {
    announce(Routine::LINEQ, vers);
    lin.ICALL += 1;
    const i64 neq = prm.NEQ, nown = dom.NELO, nghost = prm.NELA - dom.NELO;
    // the figures of the whole system, as one process finds them: the
    // entries and zero diagonal entries of the owned rows of all ranks
    const i64 mop6 = prm.MOP(6);
    const OwnedEntries mine = owned_entries(mop6 != 0, mop6 >= 7);
    i64 counts[2] = {mine.nz, mine.izerod};
    sum_over_ranks(counts, 2);
    zero_diagonal_and_call_lines(neq * dom.NELAG, neq * dom.NELAG, counts[0], counts[1]);
    if (mop6 >= 7) print_matrix_processes();

    for (i64 j = 1; j <= prm.NELA * neq; ++j) lin.XSOL(j) = 0.0;
    i64 it = 0;
    double err = 0.0;
    double elapsed = 0.0, now = 0.0;
    if (mop6 != 0) THYME(0, elapsed, now);
    announce(Routine::LINEQ7, vers7);
    prm.STEPFAIL = SF_NONE;
    const i64 ierr = LINEQ7P(nown, nghost, dom.ESOLV.at(1), neq, prm.NK < neq ? prm.NK : neq, lin.NZ, lin.IRN.at(1),
                             lin.ICN.at(1), lin.CO.at(1), lin.R.at(1), lin.XSOL.at(1), std::fabs(prm.CLOSUR),
                             lin.NMAXIT, it, err);
    lin.ITC += it;
    if (ierr == IERR_INTERRUPTED) {
        wr(U_LINEQ, L_SOLVE(), prm.KCYC, prm.ITER, prm.DELTEX, ierr, err, it, lin.ITC);
        prm.STEPFAIL = SF_INTERRUPTED;
        return;
    }
    if (mop6 != 0) {
        THYME(1, elapsed, now);
        wr(U_OUT, L_TIME(), elapsed);
    }
    wr(U_LINEQ, L_SOLVE(), prm.KCYC, prm.ITER, prm.DELTEX, ierr, err, it, lin.ITC);
    // the outcome is the same on every rank
    if (ierr != P7_CONVERGED) {
        petsc_failure(ierr);
        return;
    }
    if (mop6 >= 5) {
        begin_messages();
        print_increments(lin.XSOL);
        forward_messages();
    }
    // owned and ghost elements alike: the ghosts take their owners' increments
    for (i64 e = 1; e <= prm.NELA; ++e)
        for (i64 k = 1; k <= neq; ++k) elm.DX(ix_prim(e, k)) += lin.XSOL(ix_eq(e, k)) * prm.WNR;
}

}  // namespace

void LINEQ_END() { petsc_end(); }

void LINEQ() {
    static const Layout L_VERS(
        "(6X,'LINEQ    2.00      4 October   1999',6X,'Interface for linear equation solvers QXCG2',/,47X,"
        "'Can call a direct solver or a package of ','conjugate gradient solvers')");
    static const Layout L_VERS7(
        "(6X,'LINEQ7   1.00     21 December  2026',6X,'Krylov solver on PETSc with a two-stage preconditioner',"
        "/,47X,'AMG on pressure and temperature, then block ILU(0)')");
    if (dom.NPROC > 1) {
        LINEQ_PROCESSES(L_VERS, L_VERS7);
        return;
    }
    if (prm.MATSLV == 1) {
        {
            const UninterruptibleCall busy("THE DIRECT SPARSE SOLUTION");
            LINEQ1();
        }
        // the solution of a run that is to stop is not used
        if (stop_requested()) prm.STEPFAIL = SF_INTERRUPTED;
        return;
    }
    announce(Routine::LINEQ, L_VERS);
    lin.ICALL += 1;
    if (lin.ICALL == 1) lin.NLIN = prm.NEQ * prm.NELA;
    const i64 n = lin.NLIN;
    const i64 neq = prm.NEQ;
    const bool iterative = prm.MATSLV != 6;

    // Zero entries on the main diagonal: all of it lies in the diagonal
    // blocks, which end with the entry (NEQ, NEQ) of the last element.
    lin.IZEROD = 0;
    if (iterative) {
        const i64 blocks_end = ix_diag(neq > 0 ? n / neq : 0, neq, neq);
        const i64 last = blocks_end < lin.NZ ? blocks_end : lin.NZ;
        for (i64 i = 1; i <= last; ++i)
            if (lin.IRN(i) == lin.ICN(i) && lin.CO(i) == 0.0) ++lin.IZEROD;
    }
    prm.STEPFAIL = SF_NONE;
    zero_diagonal_and_call_lines(n, neq * prm.NELA, lin.NZ, lin.IZEROD);
    if (prm.MOP(6) >= 7) print_matrix();

    if (lin.ICALL == 1) {
        lin.CO(MNZ + 1) = 0.0;
        if (!iterative) band_widths(n);
    }

    if (!iterative) {
        i64 info = 0;
        {
            const UninterruptibleCall busy("THE BANDED DIRECT SOLUTION");
            LUBAND(n, lin.NZ, lin.ML, lin.MU, lin.LDAB, lin.RWORK.at(1), n, lin.R.at(1), lin.IWORK.at(1), info);
        }
        // the increments of a run that is to stop are not used
        if (stop_requested()) {
            prm.STEPFAIL = SF_INTERRUPTED;
            return;
        }
    } else {
        // The neighbour tables, once, from the entry list as assembled.
        const bool zpre = lin.IZEROD > 0 && neq > 1 && prm.ZPROCS != "Z0";
        if (neq > 1 && lin.TABLES_BUILT == 0 && (prm.OPROCS != "O0" || (zpre && lin.IZPROC >= 2))) {
            ELINDX();
            REASSN();
            lin.TABLES_BUILT = 1;
        }
        if (zpre) MTRXIN(lin.IZPROC);
        if (neq > 1) {
            if (prm.OPROCS == "O1") MTRXPR(1);
            else if (prm.OPROCS == "O2") MTRXPR(2);
            else if (prm.OPROCS == "O3") MTRXPR(3);
            else if (prm.OPROCS == "O4") MTRXIN(4);
        }

        for (i64 j = 1; j <= n; ++j) lin.XSOL(j) = 0.0;
        double elapsed = 0.0, now = 0.0;
        if (prm.MOP(6) != 0) THYME(0, elapsed, now);
        double tol = prm.CLOSUR;  // the solvers may raise their copy
        i64 it = 0, ierr = 0;
        double err = 0.0;
        double* b = lin.R.at(1);
        double* x = lin.XSOL.at(1);
        i32* ia = lin.IRN.at(1);
        i32* ja = lin.ICN.at(1);
        double* a = lin.CO.at(1);
        double* rw = lin.RWORK.at(1);
        i64* iw = lin.IWORK.at(1);
        // the pattern of the Jacobian is that of the run: the solvers keep
        // their conversion map and factor pattern in ipat
        switch (prm.MATSLV) {
            case 2:
                DSLUBC(n, b, x, lin.NZ, ia, ja, a, tol, lin.NMAXIT, it, err, ierr, 0, rw, NRWORK, iw, NIWORK, &ipat);
                break;
            case 4:
                DSLUGM(n, b, x, lin.NZ, ia, ja, a, 30, tol, lin.NMAXIT, it, err, ierr, 0, rw, NRWORK, iw, NIWORK,
                       &ipat);
                break;
            case 5:
                DLUSTB(n, b, x, lin.NZ, ia, ja, a, tol, lin.NMAXIT, it, err, ierr, 0, rw, NRWORK, iw, NIWORK, &ipat);
                break;
            case 7:
                announce(Routine::LINEQ7, L_VERS7);
                ierr = LINEQ7(n, neq, prm.NK < neq ? prm.NK : neq, lin.NZ, ia, ja, a, b, x, std::fabs(tol),
                              lin.NMAXIT, it, err);
                break;
            default:
                DSLUCS(n, b, x, lin.NZ, ia, ja, a, tol, lin.NMAXIT, it, err, ierr, 0, rw, NRWORK, iw, NIWORK, &ipat);
                break;
        }
        // A solve that a stop request cut short (IERR_INTERRUPTED, see
        // qxsolv/watch.h; every iterative solver returns it so) has neither
        // converged nor failed: its record is written, the increments and DX
        // stay as they were, and STEPFAIL = SF_INTERRUPTED tells the cycle,
        // which ends the run without reducing the step.
        if (ierr == IERR_INTERRUPTED) {
            lin.ITC += it;
            wr(U_LINEQ, L_SOLVE(), prm.KCYC, prm.ITER, prm.DELTEX, ierr, err, it, lin.ITC);
            prm.STEPFAIL = SF_INTERRUPTED;
            return;
        }
        for (i64 j = 1; j <= n; ++j) lin.R(j) = lin.XSOL(j);
        if (prm.MOP(6) != 0) {
            THYME(1, elapsed, now);
            wr(U_OUT, L_TIME(), elapsed);
        }
        lin.ITC += it;
        wr(U_LINEQ, L_SOLVE(), prm.KCYC, prm.ITER, prm.DELTEX, ierr, err, it, lin.ITC);
        if (prm.MATSLV == 7 && ierr != P7_CONVERGED) {
            petsc_failure(ierr);
            return;
        }
    }

    if (prm.MOP(6) >= 5) print_increments(lin.R);
    for (i64 e = 1; e <= prm.NELA; ++e)
        for (i64 k = 1; k <= neq; ++k)
            elm.DX(ix_prim(e, k)) += lin.R(ix_eq(e, k)) * prm.WNR;
}

}  // namespace qx
