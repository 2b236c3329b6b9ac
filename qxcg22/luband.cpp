// Direct banded solution on LAPACK's banded LU with partial pivoting
// (dgbtrf, dgbtrs).  LAPACK takes 32-bit integers: the sizes are checked to
// fit and the pivot indices are converted.
#include "qxcg22/luband.h"

#include <climits>

#include "qxcg22/thyme.h"
#include "recordio/record.h"
#include "recordio/units.h"
#include "state/state.h"

extern "C" {
// Places the Jacobian entries from the shared entry list in a band matrix, factorises it and
// overwrites the right-hand side r with the solution. The order is fixed: size checks, zeroing,
// assembly, factorisation, then the solve, which needs the factors left in ab and the pivots left
// in lin.IPIV32. Bad sizes, entries outside the band and a nonzero LAPACK status go to the fatal
// error routines.
void dgbtrf_(const int* m, const int* n, const int* kl, const int* ku, double* ab, const int* ldab, int* ipiv,
             int* info);
void dgbtrs_(const char* trans, const int* n, const int* kl, const int* ku, const int* nrhs, const double* ab,
             const int* ldab, const int* ipiv, double* b, const int* ldb, int* info, std::size_t trans_len);
}

namespace qx {

namespace {

// The pivot indices as LAPACK writes them.
Arr1<int>& ipiv32 = lin.IPIV32;

bool fits_int(i64 v) { return v >= 0 && v <= INT_MAX; }

}  // namespace

void LUBAND(i64 n, i64 nz, i64 ml, i64 mu, i64 ldab, double* ab, i64 ldb, double* r, i64* ipiv, i64& info) {
    static const Layout L_VERS(
        "(6X,'LUBAND   1.0      12 January   1997',6X,'Direct banded matrix solver using LU decomposition')");
    static const Layout L_DTIME("(' LU DECOMPOSITION TIME = ',1P,E12.4,'  SECONDS','   **********  INFO =',I4)");
    static const Layout L_STIME("('      SOLUTION TIME = ',1P,E12.4,'  SECONDS')");
    static const Layout L_ZERO(
        "(/,/,20('ERROR-'),/,/,T33,'       S I M U L A T I O N   A B O R T E D',/,T24,"
        "'THE UPPER TRIANGULAR MATRIX ELEMENT U(I,I) ','IS EXACTLY ZERO AT I = ',I5,/,T38,"
        "'THE FACTORIZATION IS COMPLETED BUT DIVISION',/,T38,'BY ZERO WILL OCCUR IF SOLUTION IS ATTEMPTED',/,/,"
        "20('ERROR-'))");
    announce(Routine::LUBAND, L_VERS);
    info = 0;
    // The order of the tests matters: n < 1 comes before the division by n, and ldab is held to
    // INT_MAX / n before ldab * n is formed.
    if (n < 1 || n > MPRIM || !fits_int(ml) || !fits_int(mu) || !fits_int(ldab) || !fits_int(ldb) || ldb < n ||
        ldab < 2 * ml + mu + 1 || ldab > INT_MAX / n || ldab * n > NRWORK)
        fatal_error(" ***** LUBAND: BAND MATRIX SIZES OUT OF RANGE --- STOP EXECUTION *****");

    // The band matrix: A(i,j) at AB(ML+MU+1+i-j, j), column by column.
    const Base1<double> AB = base1(ab);
    const i64 total = ldab * n;
    // Assembly adds to what is there, so values left from an earlier call must be cleared first.
    for (i64 p = 1; p <= total; ++p) AB[p] = 0.0;
    // Row of the diagonal within each column; the ml rows above the band take the fill-in from row
    // exchanges. With ml = mu = 1 and ldab = 4, kd is 3, so A(2,1) goes to AB[4] and A(1,2) to
    // AB[6].
    const i64 kd = ml + mu + 1;
    for (i64 k = 1; k <= nz; ++k) {
        const i64 i = lin.IRN(k), j = lin.ICN(k);
        // Without this test an entry too far below the diagonal would land in the next column's
        // storage.
        if (i < 1 || i > n || j < 1 || j > n || i - j > ml || j - i > mu)
            fatal_error(" ***** LUBAND: A JACOBIAN ENTRY LIES OUTSIDE THE BAND FOUND ON THE FIRST CALL --- STOP EXECUTION *****");
        // Two entries of one (row, column) pair (two connections between
        // the same elements) add up.
        AB[(j - 1) * ldab + kd + i - j] += lin.CO(k);
    }

    const int n32 = int(n), ml32 = int(ml), mu32 = int(mu), ldab32 = int(ldab), ldb32 = int(ldb), one = 1;
    int info32 = 0;
    double elapsed = 0.0, now = 0.0;
    const bool timing = prm.MOP(6) != 0;
    if (timing) THYME(0, elapsed, now);
    dgbtrf_(&n32, &n32, &ml32, &mu32, ab, &ldab32, ipiv32.at(1), &info32);
    const Base1<i64> IP = base1(ipiv);
    // The caller gets a 64-bit copy; the solve below still reads ipiv32.
    for (i64 i = 1; i <= n; ++i) IP[i] = ipiv32(i);
    info = info32;
    if (timing) {
        THYME(1, elapsed, now);
        // Written before info is tested, so a failed factorisation also leaves its timing and INFO
        // in the report.
        wr(U_OUT, L_DTIME, elapsed, info);
    }
    if (info > 0) fatal_report(L_ZERO, info);
    if (info < 0) fatal_error(" ***** LUBAND: INVALID ARGUMENT OF THE BANDED FACTORIZATION --- STOP EXECUTION *****");

    if (timing) THYME(0, elapsed, now);
    dgbtrs_("N", &n32, &ml32, &mu32, &one, ab, &ldab32, ipiv32.at(1), r, &ldb32, &info32, 1);
    info = info32;
    if (info != 0) fatal_error(" ***** LUBAND: INVALID ARGUMENT OF THE BANDED SOLVE --- STOP EXECUTION *****");
    if (timing) {
        THYME(1, elapsed, now);
        wr(U_OUT, L_STIME, elapsed);
    }
}

}  // namespace qx
