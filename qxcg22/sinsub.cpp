/*
 * Settles the linear-solver choice held in prm and derives the iteration limit lin.NMAXIT,
 * printing each result as it goes. The values come either from MOP(21) with built-in defaults or
 * from what prm already holds, and both sources then pass through the same checks. The order
 * matters: MATSLV is brought into range first, because the iteration limits and the preprocessing
 * codes depend on whether the solver is direct. Bad input does not stop the run here; it is
 * replaced, in most cases with a message.
 */
#include "qxcg22/sinsub.h"

#include <cmath>

#include "recordio/record.h"
#include "state/state.h"

namespace qx {

namespace {

// Accepts the given letter followed by a digit from 0 to 4, the codes the printed tables list.
// With letter 'Z', Z3 passes, while Z5, O3 and a lower-case z3 fail.
bool known_code(const Text<2>& code, char letter) {
    return code.c[0] == letter && code.c[1] >= '0' && code.c[1] <= '4';
}

}  // namespace

void SINSUB() {
    static const Layout L_VERS(
        "(6X,'SIN      1.00      1 October   1999',6X,'initialize parameters for the solver package, and generate',"
        "' informative printout')");
    static const Layout L_PAGE("(A1)");
    static const Layout L_BOX(
        "(130('*'),/,'*',T130,'*',/,'*',T29,'M A T R I X   S O L V E R   A N D   ',"
        "'R E L E V A N T   I N F O R M A T I O N',T130,'*',/,'*',T130,'*',/,130('*'),/)");
    static const Layout L_FROM_MOP("(T5,'The solver is determined from MOP(21)')");
    static const Layout L_FROM_SOLVR(
        "(T5,'The solver is determined from the SOLVR ','data block - MOP(21) IS OVERRIDEN !!!',/)");
    static const Layout L_RESET(
        "(T5,'The solution method indicator MATSLV = ',I2,5X,'- reset internally to the default, MATSLV = 3')");
    static const Layout L_TABLE(
        "(/,T5,'The solution method indicator MATSLV = ',I2,/,"
        "T10,'MATSLV = 1: SUBROUTINE MA28   - ','Direct solver using LU decomposition ',/,"
        "T10,'MATSLV = 2: SUBROUTINE DSLUBC - ','BI-CONJUGATE GRADIENT SOLVER',/,"
        "T42,'Incomplete LU factorization preconditioning',/,"
        "T10,'MATSLV = 3: SUBROUTINE DSLUCS (DEFAULT) - ','Lanczos-type Conjugate Gradient Squared solver ',/,"
        "T52,'Incomplete LU factorization preconditioning',/,"
        "T10,'MATSLV = 4: SUBROUTINE DSLUGM - ','Generalized Minimum Residual Conjugate Gradient ','solver',/,"
        "T42,'Incomplete LU factorization preconditioning',/,"
        "T10,'MATSLV = 5: SUBROUTINE DLUSTB - ','STABILIZED BI-CONJUGATE GRADIENT SOLVER ',/,"
        "T42,'Incomplete LU factorization preconditioning',/,"
        "T10,'MATSLV = 6: SUBROUTINE LUBAND - ','Direct solver using LU decomposition ',/,"
        "T10,'MATSLV = 7: SUBROUTINE LINEQ7 - ','FLEXIBLE GMRES SOLVER ON PETSC',/,"
        "T42,'AMG on pressure and temperature + block ILU(0) preconditioning',/)");
    static const Layout L_ITER(
        "(T5,'RITMAX: Maximum # of CG iterations as fraction of ','the total number of equations ',T95,'= ',1P,"
        "E12.5,/,T10,'(0.0 < RITMAX <= 1.0,   Default = 0.1)',/,T5,'CLOSUR: Convergence criterion for the CG ',"
        "'iterations  ',T95,'= ',1P,E12.5,/,T10,'(1.0e-12 <= CLOSUR <= 1.0e-6,  Default = 1.0e-6)',/,T5,"
        "'NMAXIT: Maximum # of CG iterations - not to exceed ','the total number of equations NELA*NEQ',T95,'= ',"
        "I5,/,T10,'(20 < NMAXIT <= NREDM)',/)");
    static const Layout L_NO_Z(
        "(/,' ',15('WARNING-'),/,/,T14,'For MATSLV = ',I1,', no Z-','preprocessing can be used.',/,T14,"
        "'Action taken: reset ZPROCS = ',A2,' to *Z0*; continue execution')");
    static const Layout L_NO_O(
        "(/,' ',15('WARNING-'),/,/,T14,'For MATSLV = ',I1,', no O-','preprocessing can be used.',/,T14,"
        "'Action taken: reset OPROCS = ',A2,' to *O0*; continue execution')");
    static const Layout L_UNKNOWN_Z(
        "(/,' ',15('WARNING-'),/,/,T14,'Unknown matrix preprocessing',' option ZPROCS = ',A2,/,T14,"
        "'Action taken: reset ZPROCS to',' *Z1*; continue execution')");
    static const Layout L_UNKNOWN_O(
        "(/,' ',15('WARNING-'),/,/,T14,'Unknown matrix preprocessing',' option OPROCS = ',A2,/,T14,"
        "'Action taken: reset OPROCS to',' *O0*; continue execution')");
    static const Layout L_NEQ1("(' !!!!! NEQ=1; do not perform any matrix preprocessing')");
    static const Layout L_ZTABLE(
        "(/,T5,'The matrix Z-preprocessing system is ZPROCS = ',A2,/,/,"
        "T10,'ZPROCS = Z0: No Z-preprocessing; ','default for NEQ = 1 and for MATSLV = 1, 6',/,"
        "T10,'ZPROCS = Z1: Replacement of zeros on ','the main-diagonal by a small number; ',/,"
        "T24,'default for NEQ > 1 and for 1 < MATSLV < 6',/,"
        "T10,'ZPROCS = Z2: Linear combination of equations ','in each element to produce non-zero ',"
        "'main diagonal entries',/,"
        "T10,'ZPROCS = Z3: Normalization of equations, ','followed by Z2',/,"
        "T10,'ZPROCS = Z4: Same as in OPROCS = O4',/)");
    static const Layout L_OTABLE(
        "(/,T5,'The matrix O-preprocessing system is OPROCS = ',A2,/,/,"
        "T10,'OPROCS = O0: No O-preprocessing; ','default for NEQ = 1 and for MATSLV = 1, 6',/,"
        "T10,'OPROCS = O1: Elimination of lower half of ','the main-diagonal submatrix with center ','pivoting',/,"
        "T10,'OPROCS = O2: O1+Elimination of upper half of ','the main-diagonal submatrix with center ',"
        "'pivoting',/,"
        "T10,'OPROCS = O3: O2+Normalization - Results in ','unit main-diagonal submatrices ',/,"
        "T10,'OPROCS = O4: pre-processing which results ','in unit main-diagonal submatrices without center ',"
        "'pivoting',/)");
    announce(Routine::SINSUB, L_VERS);

    wr(U_OUT, L_PAGE, FORM_FEED);
    wr(U_OUT, L_BOX);

    // With SOLVRSET zero, all five parameters are overwritten, so nothing left in prm from
    // elsewhere survives. Otherwise they are kept as they are and go straight to the checks below.
    if (prm.SOLVRSET == 0) {
        prm.MATSLV = prm.MOP(21);
        // The direct solvers 1 and 6 start with Z0, so the no-preprocessing warnings below stay
        // silent on this path. An out-of-range MOP(21) gets Z1, which suits the solver 3 it is
        // reset to.
        prm.ZPROCS.set(prm.MOP(21) == 1 || prm.MOP(21) == 6 ? "Z0" : "Z1");
        prm.OPROCS.set("O0");
        prm.RITMAX = 0.1;
        prm.CLOSUR = 1.0e-6;
        wr(U_OUT, L_FROM_MOP);
    } else {
        wr(U_OUT, L_FROM_SOLVR);
    }

    if (prm.MATSLV < 1 || prm.MATSLV > 7) {
        // Printed before the reset so that the message shows the rejected value; the table after
        // it shows the value in force.
        wr(U_OUT, L_RESET, prm.MATSLV);
        prm.MATSLV = 3;
    }
    wr(U_OUT, L_TABLE, prm.MATSLV);

    // Must follow the range check: a MATSLV of 9 has become 3 by now and counts as iterative.
    const bool direct = prm.MATSLV == 1 || prm.MATSLV == 6;
    if (!direct) {
        // Zero stands for "not given" and, like a fraction above one, takes the default.
        if (prm.RITMAX == 0.0 || prm.RITMAX > 1.0) prm.RITMAX = 0.1;
        // CLOSUR is limited by magnitude to 1.0e-12 through 1.0e-6, without a message: 1.0e-4
        // becomes 1.0e-6, and zero becomes the tightest value, 1.0e-12, not the default.
        if (std::fabs(prm.CLOSUR) > 1.0e-6) prm.CLOSUR = 1.0e-6;
        if (std::fabs(prm.CLOSUR) < 1.0e-12) prm.CLOSUR = 1.0e-12;
        // The limit is a fraction of the number of equations, with a floor of 20. For NELA = 1000,
        // NEQ = 3 and RITMAX = 0.1 it is 300; for NELA = 50 and NEQ = 2 the product is 10, so 20
        // is used. The fraction is cut off, not rounded.
        const double limit = prm.RITMAX * double(prm.NELA * prm.NEQ);
        lin.NMAXIT = limit > 20.0 ? i64(limit) : 20;
        if (lin.NMAXIT <= 20) lin.NMAXIT = 20;
        wr(U_OUT, L_ITER, prm.RITMAX, prm.CLOSUR, lin.NMAXIT);
    }

    // Direct solvers are handled before the code check, so an unknown code given with one becomes
    // Z0 here and does not draw a second warning or end up as Z1.
    if (prm.ZPROCS != "Z0" && direct) {
        wr(U_OUT, L_NO_Z, prm.MATSLV, prm.ZPROCS);
        prm.ZPROCS.set("Z0");
    }
    if (prm.OPROCS != "O0" && direct) {
        wr(U_OUT, L_NO_O, prm.MATSLV, prm.OPROCS);
        prm.OPROCS.set("O0");
    }
    // An unknown code falls back to Z1 for Z but to O0 for O, the same defaults the MOP(21) path
    // gives an iterative solver.
    if (!known_code(prm.ZPROCS, 'Z')) {
        wr(U_OUT, L_UNKNOWN_Z, prm.ZPROCS);
        prm.ZPROCS.set("Z1");
    }
    if (!known_code(prm.OPROCS, 'O')) {
        wr(U_OUT, L_UNKNOWN_O, prm.OPROCS);
        prm.OPROCS.set("O0");
    }
    // Comes last so that it overrides every earlier choice, including a Z1 just set by the
    // fallback above.
    if (prm.NEQ == 1) {
        wr(U_OUT, L_NEQ1);
        prm.ZPROCS.set("Z0");
        prm.OPROCS.set("O0");
    }
    // Printed after all resets, so the tables show the codes left in prm on return.
    wr(U_OUT, L_ZTABLE, prm.ZPROCS);
    wr(U_OUT, L_OTABLE, prm.OPROCS);
}

}  // namespace qx
