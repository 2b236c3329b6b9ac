#include "qxcg22/preproc.h"

#include <cmath>

#include "recordio/record.h"
#include "state/state.h"

namespace qx {

namespace {

// Running sums of the neighbour counts; the value before element 1 is 0.
i64 koffup(i64 n) { return n == 0 ? 0 : lin.KOFFUP(n); }
i64 koffdn(i64 n) { return n == 0 ? 0 : lin.KOFFDN(n); }

// Entry (K, L) of the diagonal block of element n.
double& blk(i64 k, i64 l, i64 n) { return lin.CO(lin.IPDIAG(l, k, n)); }

// Right-hand side and off-diagonal blocks of row K of element n += f times
// those of row M (slots of inactive neighbours address the zero slot).
void add_row_outside(i64 n, i64 k, i64 m, double f) {
    const i64 neq = prm.NEQ;
    lin.R(lin.IROWEQ(k, n)) += f * lin.R(lin.IROWEQ(m, n));
    const i64 dn0 = koffdn(n - 1), up0 = koffup(n - 1);
    for (i64 l = 1; l <= neq; ++l) {
        for (i64 p = 1; p <= lin.NCDN(n); ++p) {
            const i64 c = dn0 + p;
            lin.CO(lin.ISUMMM(c, l, k)) += f * lin.CO(lin.ISUMMM(c, l, m));
        }
        for (i64 p = 1; p <= lin.NCUP(n); ++p) {
            const i64 c = up0 + p;
            lin.CO(lin.ISUMPP(c, l, k)) += f * lin.CO(lin.ISUMPP(c, l, m));
        }
    }
}

// Row K of element n += f * row M, all of it.
void add_row(i64 n, i64 k, i64 m, double f) {
    for (i64 l = 1; l <= prm.NEQ; ++l) blk(k, l, n) += f * blk(m, l, n);
    add_row_outside(n, k, m, f);
}

// Right-hand side and off-diagonal blocks of row K of element n *= f.
void scale_offdiag(i64 n, i64 k, double f) {
    const i64 neq = prm.NEQ;
    lin.R(lin.IROWEQ(k, n)) *= f;
    const i64 dn0 = koffdn(n - 1), up0 = koffup(n - 1);
    for (i64 l = 1; l <= neq; ++l) {
        for (i64 p = 1; p <= lin.NCDN(n); ++p) lin.CO(lin.ISUMMM(dn0 + p, l, k)) *= f;
        for (i64 p = 1; p <= lin.NCUP(n); ++p) lin.CO(lin.ISUMPP(up0 + p, l, k)) *= f;
    }
}

// The zero-diagonal pass: a zero A(K,K) receives 1.75 times the first other
// row of the element with a nonzero entry in column K.
void zero_diagonal_pass() {
    const i64 neq = prm.NEQ;
    for (i64 n = 1; n <= prm.NELA; ++n)
        for (i64 k = 1; k <= neq; ++k) {
            if (blk(k, k, n) != 0.0) continue;
            for (i64 m = 1; m <= neq; ++m)
                if (m != k && blk(m, k, n) != 0.0) {
                    add_row(n, k, m, 1.75);
                    break;
                }
        }
}

// Divides each equation by its entry of largest magnitude (the first of
// that magnitude), searched in the diagonal block or, with `whole_row`, in
// the whole row (per column: diagonal block, lower, then upper neighbours).
// A row without a nonzero entry is left as it is.
void normalise_rows(bool whole_row) {
    const i64 neq = prm.NEQ;
    for (i64 n = 1; n <= prm.NELA; ++n) {
        const i64 dn0 = koffdn(n - 1), up0 = koffup(n - 1);
        for (i64 k = 1; k <= neq; ++k) {
            double s = 0.0, big = 0.0;
            const auto consider = [&](double v) {
                if (std::fabs(v) > big) {
                    big = std::fabs(v);
                    s = v;
                }
            };
            for (i64 l = 1; l <= neq; ++l) {
                consider(blk(k, l, n));
                if (!whole_row) continue;
                for (i64 p = 1; p <= lin.NCDN(n); ++p) consider(lin.CO(lin.ISUMMM(dn0 + p, l, k)));
                for (i64 p = 1; p <= lin.NCUP(n); ++p) consider(lin.CO(lin.ISUMPP(up0 + p, l, k)));
            }
            if (s == 0.0) continue;
            const double f = 1.0 / s;
            for (i64 l = 1; l <= neq; ++l) blk(k, l, n) *= f;
            scale_offdiag(n, k, f);
        }
    }
}

[[noreturn]] void slot_overflow(const Layout& box, i64 need) {
    fatal_report(box, need);
}

}  // namespace

void SORT(i64* list, i64 m) {
    for (i64 gap = m / 2; gap >= 1; gap /= 2)
        for (i64 i = gap; i < m; ++i) {
            const i64 v = list[i];
            i64 j = i;
            while (j >= gap && list[j - gap] > v) {
                list[j] = list[j - gap];
                j -= gap;
            }
            list[j] = v;
        }
}

void ELINDX() {
    static const Layout L_VERS("(/,6X,'ELINDX   1.00     16 January   1998',6X,'Routine for neighbor element indexing')");
    announce(Routine::ELINDX, L_VERS);
    const i64 nel = prm.NEL, nela = prm.NELA;
    // IWORK(n) first counts the list length of element n, then its fill point.
    for (i64 n = 1; n <= nel; ++n) lin.IWORK(n) = 1;
    const auto joins = [&](i64 c, i64& n1, i64& n2) {
        n1 = con.CONEL1(c);
        n2 = con.CONEL2(c);
        return n1 != 0 && n2 != 0 && (n1 <= nela || n2 <= nela);
    };
    i64 n1, n2;
    for (i64 c = 1; c <= prm.NCON; ++c)
        if (joins(c, n1, n2)) {
            if (n1 <= nela) lin.IWORK(n1) += 1;
            if (n2 <= nela) lin.IWORK(n2) += 1;
        }
    lin.NBRPTR(1) = 1;
    for (i64 n = 1; n <= nel; ++n) {
        lin.NBRPTR(n + 1) = lin.NBRPTR(n) + lin.IWORK(n);
        lin.NBRLST(lin.NBRPTR(n)) = n;
        lin.IWORK(n) = lin.NBRPTR(n) + 1;
    }
    for (i64 c = 1; c <= prm.NCON; ++c)
        if (joins(c, n1, n2)) {
            if (n1 <= nela) lin.NBRLST(lin.IWORK(n1)++) = n2;
            if (n2 <= nela) lin.NBRLST(lin.IWORK(n2)++) = n1;
        }
    for (i64 n = 1; n <= nel; ++n) {
        const i64 first = lin.NBRPTR(n), len = lin.NBRPTR(n + 1) - first;
        SORT(lin.NBRLST.at(first), len);
        for (i64 j = first; j < first + len; ++j)
            if (lin.NBRLST(j) == n) {
                lin.NBRLST(j) = lin.NBRLST(first);
                lin.NBRLST(first) = n;
                break;
            }
    }
    for (i64 n = 1; n <= nel; ++n) lin.IWORK(n) = 0;
}

void REASSN() {
    static const Layout L_VERS(
        "(6X,'REASSN   1.1      09 September 2000',6X,'Establish the sparsity pattern ',"
        "'of the Jacobian for the Z preprocessors')");
    static const Layout L_UP(
        "(/,/,20('ERROR-'),/,/,T33,'       S I M U L A T I O N   A B O R T E D',/,T24,"
        "'THE FIRST DIMENSION OF THE isumpp ARRAY ','IS INSUFFICIENT FOR THIS PROBLEM',/,T12,"
        "'THE PARAMETER nconup MUST BE AT LEAST ',I10,/,/,T33,'               CORRECT AND TRY AGAIN',/,/,"
        "20('ERROR-'))");
    static const Layout L_DN(
        "(/,/,20('ERROR-'),/,/,T33,'       S I M U L A T I O N   A B O R T E D',/,T24,"
        "'THE FIRST DIMENSION OF THE isummm ARRAY ','IS INSUFFICIENT FOR THIS PROBLEM',/,T12,"
        "'THE PARAMETER ncondn MUST BE AT LEAST ',I10,/,/,T33,'               CORRECT AND TRY AGAIN',/,/,"
        "20('ERROR-'))");
    announce(Routine::REASSN, L_VERS);
    const i64 neq = prm.NEQ, nela = prm.NELA;
    const i64 none = MNZ + 1;

    for (i64 n = 1; n <= nela; ++n)
        for (i64 k = 1; k <= neq; ++k) lin.IROWEQ(k, n) = ix_eq(n, k);
    for (i64 n = 1; n <= MNEL; ++n)
        for (i64 k = 1; k <= neq; ++k)
            for (i64 l = 1; l <= neq; ++l) lin.IPDIAG(l, k, n) = none;
    for (i64 k = 1; k <= neq; ++k)
        for (i64 l = 1; l <= neq; ++l)
            for (i64 c = 1; c <= NCONUP; ++c) {
                lin.ISUMPP(c, l, k) = none;
                lin.ISUMMM(c, l, k) = none;
            }
    for (i64 n = 1; n <= MNEL; ++n) {
        lin.NCUP(n) = 0;
        lin.NCDN(n) = 0;
    }

    // Split every active element's neighbours into lower and upper ones
    // (inactive neighbours count as upper); the slots follow the list order.
    for (i64 n = 1; n <= nela; ++n) {
        for (i64 j = lin.NBRPTR(n) + 1; j < lin.NBRPTR(n + 1); ++j) {
            const i64 m = lin.NBRLST(j);
            if (m < n) lin.NCDN(n) += 1;
            else if (m > n) lin.NCUP(n) += 1;
        }
        lin.KOFFUP(n) = koffup(n - 1) + lin.NCUP(n);
        lin.KOFFDN(n) = koffdn(n - 1) + lin.NCDN(n);
    }
    if (koffup(nela) > NCONUP) slot_overflow(L_UP, koffup(nela));
    if (koffdn(nela) > NCONDN) slot_overflow(L_DN, koffdn(nela));

    for (i64 i = 1; i <= lin.NZ; ++i) {
        const i64 nr = eq_element(lin.IRN(i)), k = eq_equation(lin.IRN(i));
        const i64 nc = eq_element(lin.ICN(i)), l = eq_equation(lin.ICN(i));
        if (nr < 1 || nr > nela) continue;  // not a row of an active element
        if (nr == nc) {
            lin.IPDIAG(l, k, nr) = i;
            continue;
        }
        // The slot of nc in nr's list; a second connection joining the same
        // two elements takes the next free slot of that neighbour.
        const bool up = nc > nr;
        i64 slot = up ? koffup(nr - 1) : koffdn(nr - 1);
        for (i64 j = lin.NBRPTR(nr) + 1; j < lin.NBRPTR(nr + 1); ++j) {
            const i64 m = lin.NBRLST(j);
            if (up ? m <= nr : m >= nr) continue;
            ++slot;
            if (m != nc) continue;
            i64& pos = up ? lin.ISUMPP(slot, l, k) : lin.ISUMMM(slot, l, k);
            if (pos == none) {
                pos = i;
                break;
            }
        }
    }
}

void MTRXIN(i64 izp) {
    static const Layout L_VERS(
        "(6X,'MTRXIN   1.1      10 September 2000',6X,'Routine for Z-preprocessing ','of the Jacobian')");
    announce(Routine::MTRXIN, L_VERS);
    switch (izp) {
        case 1:
            for (i64 i = 1; i <= lin.NZ; ++i)
                if (lin.IRN(i) == lin.ICN(i) && lin.CO(i) == 0.0) lin.CO(i) = 1.0e-25;
            break;
        case 2:
            zero_diagonal_pass();
            break;
        case 3:
            normalise_rows(false);
            zero_diagonal_pass();
            break;
        case 4:
            normalise_rows(true);
            zero_diagonal_pass();
            break;
        default:
            break;
    }
}

void MTRXPR(i64 iopt) {
    static const Layout L_VERS(
        "(6X,'MTRXPR   1.0      19 January   1997',6X,'Routine for O-preprocessing ','of the Jacobian')");
    announce(Routine::MTRXPR, L_VERS);
    const i64 neq = prm.NEQ;
    // Pivots on the block diagonal, no search.  A zero pivot leaves its
    // column as it stands; since the whole block row of the pivot is carried
    // along, the system stays equivalent also then.
    const auto eliminate = [neq](i64 n, i64 i, i64 j, double piv) {
        const double f = blk(i, j, n) / piv;
        add_row_outside(n, i, j, -f);
        for (i64 c = 1; c <= neq; ++c)
            if (c != j) blk(i, c, n) -= f * blk(j, c, n);
    };
    for (i64 n = 1; n <= prm.NELA; ++n) {
        for (i64 j = 1; j < neq; ++j) {
            const double piv = blk(j, j, n);
            if (piv == 0.0) continue;
            for (i64 i = j + 1; i <= neq; ++i) eliminate(n, i, j, piv);
            for (i64 i = j + 1; i <= neq; ++i) blk(i, j, n) = 0.0;
        }
        if (iopt >= 2)
            for (i64 j = neq; j >= 2; --j) {
                const double piv = blk(j, j, n);
                if (piv == 0.0) continue;
                for (i64 i = j - 1; i >= 1; --i) eliminate(n, i, j, piv);
                for (i64 i = j - 1; i >= 1; --i) blk(i, j, n) = 0.0;
            }
        if (iopt == 3)
            for (i64 j = 1; j <= neq; ++j) {
                const double piv = blk(j, j, n);
                if (piv == 0.0) continue;
                const double d = -1.0 / piv;
                blk(j, j, n) = -1.0;
                for (i64 c = 1; c <= neq; ++c)
                    if (c != j) blk(j, c, n) *= d;
                scale_offdiag(n, j, d);
            }
    }
}

}  // namespace qx
