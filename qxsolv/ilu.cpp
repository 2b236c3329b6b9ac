// Incomplete LU factorization without fill-in (DSILUS).
//
// The factors have the pattern of the matrix: L unit lower by rows, D the
// pivots, U unit upper by columns.  Row i is worked in order: the entries
// L(i,j), j < i, ascending, then the entries U(j,i) of column i, ascending,
// then the pivot D(i); each is its value in the matrix less the sum of
// L(.,r)*D(r)*U(r,.) over the r where the factor entries of that row and
// column are stored.  The sums are formed over a dense copy of row i of L
// and of column i of U (zero where nothing is stored), term by term along
// the other factor's column or row, into two partial sums alternately.
//
// A Jacobian is made of full NEQ x NEQ blocks, one per element and one per
// connection.  For such a pattern most terms of the entries outside the
// diagonal block meet an unstored position of the dense copy: they are
// products with +0.0.  The block path leaves those out and takes only the
// others, in the same order, into the same partial sum, and each entry
// still comes out with the same bits (round to nearest, no flushing of
// subnormals):
//   - while the other factors are finite, such a product is a zero, and
//     subtracting a zero leaves a partial sum unchanged unless the sum is
//     itself zero, and then it stays zero.  So, term by term, each partial
//     sum with and without those terms is the same number, or zero in both.
//   - The second partial sum starts at +0.0 and can never become -0.0: a
//     difference is -0.0 only for -0.0 minus +0.0, and a difference of two
//     unequal numbers is never zero.  So where both partial sums are zero,
//     their sum is +0.0 with and without the left-out terms; where one is
//     not zero, the sum is the same number.
//   - The other factors are finite when every entry of L and U is finite
//     and no product of an entry of L with a pivot overflows.  Where that
//     fails, the factorization starts again without the block path.
#include <cfloat>
#include <cmath>

#include "qxsolv/framework.h"

namespace qx {

namespace {

struct Factor {
    Base1<const i32> IA, JA;
    Base1<const double> A;
    Base1<i64> IL, JL, IU, JU, NR;
    Base1<double> L, D, U;
    // (row i of L, pivot) and (column i of U, pivot) in adjacent slots, as
    // every product reads both at the same r
    Base1<double> PL, PU;
    double& wl(i64 r) const { return PL[2 * r - 1]; }
    double dl(i64 r) const { return PL[2 * r]; }
    double& wu(i64 r) const { return PU[2 * r - 1]; }
    double du(i64 r) const { return PU[2 * r]; }
};

// The pattern of the factors, from the pattern of the matrix: L by rows,
// U by columns (NR is left at the end of each row of L).
void factor_pattern(i64 n, const Factor& f) {
    for (i64 i = 1; i <= n; ++i) f.NR[i] = 0;
    for (i64 j = 1; j <= n; ++j)
        for (i64 k = f.JA[j] + 1; k < f.JA[j + 1]; ++k)
            if (f.IA[k] > j) f.NR[f.IA[k]] += 1;
    f.IL[1] = 1;
    for (i64 i = 1; i <= n; ++i) f.IL[i + 1] = f.IL[i] + f.NR[i];
    for (i64 i = 1; i <= n; ++i) f.NR[i] = f.IL[i];
    f.JU[1] = 1;
    for (i64 j = 1; j <= n; ++j) {
        i64 pos = f.JU[j];
        for (i64 k = f.JA[j] + 1; k < f.JA[j + 1]; ++k) {
            const i64 r = f.IA[k];
            if (r > j) f.JL[f.NR[r]++] = j;
            else if (r < j) f.IU[pos++] = r;
        }
        f.JU[j + 1] = pos;
    }
}

// The values of the matrix in the pattern of the factors: L by rows, D,
// U by columns, and the dense copies cleared, beside the pivots (NR is
// left as factor_pattern leaves it).
void copy_matrix(i64 n, const Factor& f) {
    for (i64 i = 1; i <= n; ++i) f.NR[i] = f.IL[i];
    for (i64 j = 1; j <= n; ++j) {
        const i64 k0 = f.JA[j], k1 = f.JA[j + 1];
        f.D[j] = (k0 < k1 && f.IA[k0] == j) ? f.A[k0] : 0.0;
        i64 pos = f.JU[j];
        for (i64 k = k0 + 1; k < k1; ++k) {
            const i64 r = f.IA[k];
            if (r > j) f.L[f.NR[r]++] = f.A[k];
            else if (r < j) f.U[pos++] = f.A[k];
        }
    }
    for (i64 i = 1; i <= n; ++i) {
        f.PL[2 * i - 1] = 0.0;
        f.PL[2 * i] = f.D[i];
        f.PU[2 * i - 1] = 0.0;
        f.PU[2 * i] = f.D[i];
    }
}

// L(i,j) at position k over all the terms of column j of U.
double l_entry(const Factor& f, i64 k, i64 j) {
    double s0 = f.L[k], s1 = 0.0;  // two partial sums halve the dependency chain
    const i64 m1 = f.JU[j + 1];
    i64 m = f.JU[j];
    for (; m + 1 < m1; m += 2) {
        const i64 r0 = f.IU[m], r1 = f.IU[m + 1];
        s0 -= f.wl(r0) * f.dl(r0) * f.U[m];
        s1 -= f.wl(r1) * f.dl(r1) * f.U[m + 1];
    }
    if (m < m1) s0 -= f.wl(f.IU[m]) * f.dl(f.IU[m]) * f.U[m];
    return (s0 + s1) / f.D[j];
}

// U(j,i) at position k over all the terms of row j of L.
double u_entry(const Factor& f, i64 k, i64 j) {
    double s0 = f.U[k], s1 = 0.0;
    const i64 m1 = f.IL[j + 1];
    i64 m = f.IL[j];
    for (; m + 1 < m1; m += 2) {
        const i64 r0 = f.JL[m], r1 = f.JL[m + 1];
        s0 -= f.L[m] * f.du(r0) * f.wu(r0);
        s1 -= f.L[m + 1] * f.du(r1) * f.wu(r1);
    }
    if (m < m1) s0 -= f.L[m] * f.du(f.JL[m]) * f.wu(f.JL[m]);
    return (s0 + s1) / f.D[j];
}

// The pivot of row i.
double pivot(const Factor& f, i64 i) {
    double s0 = f.D[i], s1 = 0.0;
    const i64 l0 = f.IL[i], l1 = f.IL[i + 1];
    i64 k = l0;
    for (; k + 1 < l1; k += 2) {
        const i64 r0 = f.JL[k], r1 = f.JL[k + 1];
        s0 -= f.L[k] * f.du(r0) * f.wu(r0);
        s1 -= f.L[k + 1] * f.du(r1) * f.wu(r1);
    }
    if (k < l1) s0 -= f.L[k] * f.du(f.JL[k]) * f.wu(f.JL[k]);
    return s0 + s1;
}

// Whether the pattern is made of full b x b blocks, with every diagonal
// entry stored: row i of L holds, for each block to the left of the
// diagonal block, all b columns of that block, then the columns of the
// diagonal block before i; column i of U likewise by blocks above the
// diagonal block.
bool full_blocks(i64 n, i64 b, const Factor& f) {
    if (n % b != 0) return false;
    for (i64 j = 1; j <= n; ++j)
        if (f.JA[j] >= f.JA[j + 1] || f.IA[f.JA[j]] != j) return false;
    for (i64 first = 1; first <= n; first += b) {
        const i64 nlo = f.IL[first + 1] - f.IL[first];
        const i64 nup = f.JU[first + 1] - f.JU[first];
        if (nlo % b != 0 || nup % b != 0) return false;
        for (i64 a = 1; a <= b; ++a) {
            const i64 i = first + a - 1;
            if (f.IL[i + 1] - f.IL[i] != nlo + a - 1 || f.JU[i + 1] - f.JU[i] != nup + a - 1) return false;
            for (i64 p = 0; p < nlo; p += b) {
                const i64 c0 = f.JL[f.IL[first] + p];
                if ((c0 - 1) % b != 0) return false;
                for (i64 c = 0; c < b; ++c)
                    if (f.JL[f.IL[i] + p + c] != c0 + c) return false;
            }
            for (i64 e = 1; e < a; ++e)
                if (f.JL[f.IL[i] + nlo + e - 1] != first + e - 1) return false;
            for (i64 p = 0; p < nup; p += b) {
                const i64 r0 = f.IU[f.JU[first] + p];
                if ((r0 - 1) % b != 0) return false;
                for (i64 c = 0; c < b; ++c)
                    if (f.IU[f.JU[i] + p + c] != r0 + c) return false;
            }
            for (i64 e = 1; e < a; ++e)
                if (f.IU[f.JU[i] + nup + e - 1] != first + e - 1) return false;
        }
    }
    return true;
}

// Subtracts the terms t(0), ..., t(count-1), which stand at the positions
// p0, p0+1, ... of a sum, from its partial sums: a term at an even position
// from s0, at an odd one from s1, each partial sum in the order of the
// positions, as the scalar factorization does.
template <class Term>
inline void take(double& s0, double& s1, i64 p0, i64 count, Term t) {
    const bool odd = (p0 & 1) != 0;
    double sa = odd ? s1 : s0, sb = odd ? s0 : s1;
    i64 g = 0;
    for (; g + 1 < count; g += 2) {
        sa -= t(g);
        sb -= t(g + 1);
    }
    if (g < count) sa -= t(g);
    s0 = odd ? sb : sa;
    s1 = odd ? sa : sb;
}

constexpr i64 kRestart = -1;

// The scalar factorization, row by row over the dense copies.  Returns 0 or
// the first row whose pivot is zero or not finite.
i64 factor_rows(i64 n, const Factor& f) {
    for (i64 i = 1; i <= n; ++i) {
        const i64 l0 = f.IL[i], l1 = f.IL[i + 1];
        const i64 u0 = f.JU[i], u1 = f.JU[i + 1];
        for (i64 k = l0; k < l1; ++k) f.wl(f.JL[k]) = f.L[k];
        for (i64 k = u0; k < u1; ++k) f.wu(f.IU[k]) = f.U[k];
        for (i64 k = l0; k < l1; ++k) {
            const i64 j = f.JL[k];
            const double s = l_entry(f, k, j);
            f.L[k] = s;
            f.wl(j) = s;
        }
        for (i64 k = u0; k < u1; ++k) {
            const i64 j = f.IU[k];
            const double s = u_entry(f, k, j);
            f.U[k] = s;
            f.wu(j) = s;
        }
        const double d = pivot(f, i);
        f.D[i] = d;
        f.PL[2 * i] = d;
        f.PU[2 * i] = d;
        if (d == 0.0 || !std::isfinite(d)) return i;
        for (i64 k = l0; k < l1; ++k) f.wl(f.JL[k]) = 0.0;
        for (i64 k = u0; k < u1; ++k) f.wu(f.IU[k]) = 0.0;
    }
    return 0;
}

// ------------------------------------------------------------- block path
//
// For the block row of rows first..first+b-1 of a pattern of full b x b
// blocks:
//   lower blocks  the blocks left of the diagonal block in these rows, the
//                 same for each row, at offsets 0, b, ... of each row of L;
//   upper blocks  the blocks above it in these columns, at offsets 0, b, ...
//                 of each column of U.
// Each row of L then ends with the columns of the diagonal block before the
// row, each column of U with its rows.  A block of a list is known by its
// first index.

// Blocks in both of two lists, each given by its first indices at p1, p1+b,
// ... (n1 blocks) and p2, p2+b, ... (n2 blocks): the pairs of offsets, in
// order.  Returns their number, or -1 when there are more than the room.
constexpr i64 kMaxShared = 16;
i64 shared_blocks(Base1<i64> list1, i64 p1, i64 n1, Base1<i64> list2, i64 p2, i64 n2, i64 b,
                  i64 (&off1)[kMaxShared], i64 (&off2)[kMaxShared]) {
    i64 m = 0, x = 0, y = 0;
    while (x < n1 && y < n2) {
        const i64 u = list1[p1 + b * x], v = list2[p2 + b * y];
        if (u < v) {
            ++x;
        } else if (v < u) {
            ++y;
        } else {
            if (m == kMaxShared) return -1;
            off1[m] = b * x++;
            off2[m] = b * y++;
            ++m;
        }
    }
    return m;
}

// The factorization of a pattern of full b x b blocks, a block row at a
// time, leaving out the terms that are products with +0.0 in the scalar
// factorization: a row of U's column j that row i of L does not have, a
// column of L's row j that column i of U does not have.  The entries left
// of and above the diagonal block come first, for all rows (columns) of the
// block row side by side, as they do not depend on each other across
// rows; then, row by row, the entries of the diagonal block and the pivot.
// `match` (n integers of scratch) holds, for every upper block, the offset
// of the same block among the lower ones (or -1), then for every lower
// block that among the upper ones.
//
// Returns 0, or kRestart when a left-out term may not have been a zero (an
// entry of L or U that is not finite, a product of an entry of L with a
// pivot that overflows), when a pivot is zero or not finite (the scalar
// factorization then runs again and reports it, leaving the work vectors
// as it does), or when a block shares more blocks with a row than there is
// room for.
template <i64 b>
i64 factor_blocks(i64 n, const Factor& f, Base1<i64> match) {
    double max_l = 0.0;  // of the entries of L
    i64 l0[b], u0[b];
    i64 off1[kMaxShared], off2[kMaxShared];

    for (i64 first = 1; first <= n; first += b) {
        for (i64 a = 0; a < b; ++a) {
            l0[a] = f.IL[first + a];
            u0[a] = f.JU[first + a];
        }
        const i64 nlo = f.IL[first + 1] - l0[0];  // entries of the lower blocks in each row
        const i64 nup = f.JU[first + 1] - u0[0];  // of the upper blocks in each column
        const i64 nlb = nlo / b, nub = nup / b;
        const auto ymatch = [&](i64 y) -> i64& { return match[1 + y]; };
        const auto xmatch = [&](i64 x) -> i64& { return match[1 + nub + x]; };
        for (i64 t = 0; t < nub; ++t) ymatch(t) = -1;
        for (i64 t = 0; t < nlb; ++t) xmatch(t) = -1;
        for (i64 x = 0, y = 0; x < nlb && y < nub;) {
            const i64 c = f.JL[l0[0] + b * x], r = f.IU[u0[0] + b * y];
            if (c < r) {
                ++x;
            } else if (r < c) {
                ++y;
            } else {
                ymatch(y) = b * x;
                xmatch(x) = b * y;
                ++x;
                ++y;
            }
        }

        // L left of the diagonal block, lower block by lower block (columns
        // jb..jb+b-1): the terms of the upper blocks of the columns that
        // the rows have too, then those of the rows jb..j-1.  The rows of
        // the block row are worked side by side; lb(c, a) is L(first+a, jb+c).
        for (i64 x = 0; x < nlb; ++x) {
            const i64 jb = f.JL[l0[0] + b * x];
            const i64 nuj = f.JU[jb + 1] - f.JU[jb];
            const i64 ns = shared_blocks(f.IU, f.JU[jb], nuj / b, f.JL, l0[0], nlb, b, off2, off1);
            if (ns < 0) return kRestart;
            double lb[b][b];
            for (i64 c = 0; c < b; ++c) {
                const i64 j = jb + c, m0 = f.JU[j], mown = m0 + nuj;
                double s0[b], s1[b];
                for (i64 a = 0; a < b; ++a) {
                    s0[a] = f.L[l0[a] + b * x + c];
                    s1[a] = 0.0;
                }
                for (i64 t = 0; t < ns; ++t) {
                    const i64 mt = m0 + off2[t], r = f.IU[mt];
                    for (i64 g = 0; g < b; ++g) {
                        const double d = f.D[r + g], u = f.U[mt + g];
                        double* sp = (off2[t] + g) % 2 == 0 ? s0 : s1;
                        for (i64 a = 0; a < b; ++a) sp[a] -= f.L[l0[a] + off1[t] + g] * d * u;
                    }
                }
                for (i64 g = 0; g < c; ++g) {
                    const double d = f.D[jb + g], u = f.U[mown + g];
                    if ((nuj + g) % 2 == 0)
                        for (i64 a = 0; a < b; ++a) s0[a] -= lb[g][a] * d * u;
                    else
                        for (i64 a = 0; a < b; ++a) s1[a] -= lb[g][a] * d * u;
                }
                const double dj = f.D[j];
                for (i64 a = 0; a < b; ++a) {
                    const i64 k = l0[a] + b * x + c;
                    const double v = (s0[a] + s1[a]) / dj;
                    const double m = std::fabs(v);
                    if (!(m <= DBL_MAX)) return kRestart;
                    max_l = m > max_l ? m : max_l;
                    lb[c][a] = v;
                    f.L[k] = v;
                }
            }
        }

        // U above the diagonal block, upper block by upper block (rows
        // jb..jb+b-1): the terms of the lower blocks of the rows that the
        // columns have too, then those of the columns jb..j-1; ub(e, a) is
        // U(jb+e, first+a).
        for (i64 y = 0; y < nub; ++y) {
            const i64 jb = f.IU[u0[0] + b * y];
            const i64 nlj = f.IL[jb + 1] - f.IL[jb];
            const i64 ns = shared_blocks(f.JL, f.IL[jb], nlj / b, f.IU, u0[0], nub, b, off1, off2);
            if (ns < 0) return kRestart;
            double ub[b][b];
            for (i64 e = 0; e < b; ++e) {
                const i64 j = jb + e, m0 = f.IL[j], lown = m0 + nlj;
                double s0[b], s1[b];
                for (i64 a = 0; a < b; ++a) {
                    s0[a] = f.U[u0[a] + b * y + e];
                    s1[a] = 0.0;
                }
                for (i64 t = 0; t < ns; ++t) {
                    const i64 mt = m0 + off1[t], c0 = f.JL[mt];
                    for (i64 g = 0; g < b; ++g) {
                        const double ld = f.L[mt + g] * f.D[c0 + g];
                        double* sp = (off1[t] + g) % 2 == 0 ? s0 : s1;
                        for (i64 a = 0; a < b; ++a) sp[a] -= ld * f.U[u0[a] + off2[t] + g];
                    }
                }
                for (i64 g = 0; g < e; ++g) {
                    const double ld = f.L[lown + g] * f.D[jb + g];
                    if ((nlj + g) % 2 == 0)
                        for (i64 a = 0; a < b; ++a) s0[a] -= ld * ub[g][a];
                    else
                        for (i64 a = 0; a < b; ++a) s1[a] -= ld * ub[g][a];
                }
                const double dj = f.D[j];
                for (i64 a = 0; a < b; ++a) {
                    const i64 k = u0[a] + b * y + e;
                    const double v = (s0[a] + s1[a]) / dj;
                    if (!(std::fabs(v) <= DBL_MAX)) return kRestart;
                    ub[e][a] = v;
                    f.U[k] = v;
                }
            }
        }

        // The diagonal block, row by row: L(i, first..i-1), U(first..i-1, i)
        // and the pivot.
        for (i64 a = 0; a < b; ++a) {
            const i64 i = first + a, li = l0[a], ui = u0[a];
            for (i64 c = 0; c < a; ++c) {
                const i64 j = first + c, k = li + nlo + c, m0 = f.JU[j];
                double s0 = f.L[k], s1 = 0.0;
                for (i64 y = 0; y < nub; ++y) {
                    const i64 mt = m0 + b * y, r = f.IU[mt], x = ymatch(y);
                    if (x >= 0)
                        take(s0, s1, b * y, b, [&](i64 g) { return f.L[li + x + g] * f.D[r + g] * f.U[mt + g]; });
                }
                take(s0, s1, nup, c, [&](i64 g) { return f.L[li + nlo + g] * f.D[first + g] * f.U[m0 + nup + g]; });
                const double s = (s0 + s1) / f.D[j];
                const double m = std::fabs(s);
                if (!(m <= DBL_MAX)) return kRestart;
                max_l = m > max_l ? m : max_l;
                f.L[k] = s;
            }
            for (i64 e = 0; e < a; ++e) {
                const i64 j = first + e, k = ui + nup + e, m0 = f.IL[j];
                double s0 = f.U[k], s1 = 0.0;
                for (i64 x = 0; x < nlb; ++x) {
                    const i64 mt = m0 + b * x, c = f.JL[mt], y = xmatch(x);
                    if (y >= 0)
                        take(s0, s1, b * x, b, [&](i64 g) { return f.L[mt + g] * f.D[c + g] * f.U[ui + y + g]; });
                }
                take(s0, s1, nlo, e, [&](i64 g) { return f.L[m0 + nlo + g] * f.D[first + g] * f.U[ui + nup + g]; });
                const double s = (s0 + s1) / f.D[j];
                if (!(std::fabs(s) <= DBL_MAX)) return kRestart;
                f.U[k] = s;
            }
            double s0 = f.D[i], s1 = 0.0;
            for (i64 x = 0; x < nlb; ++x) {
                const i64 mt = li + b * x, c = f.JL[mt], y = xmatch(x);
                if (y >= 0)
                    take(s0, s1, b * x, b, [&](i64 g) { return f.L[mt + g] * f.D[c + g] * f.U[ui + y + g]; });
            }
            take(s0, s1, nlo, a, [&](i64 g) { return f.L[li + nlo + g] * f.D[first + g] * f.U[ui + nup + g]; });
            const double d = s0 + s1;
            if (d == 0.0 || !std::isfinite(d)) return kRestart;
            f.D[i] = d;
        }
    }
    // The left-out terms were all zeros: every entry of L and U is finite
    // (checked as they were formed) and no product of an entry of L with a
    // pivot overflows.
    double max_d = 0.0;
    for (i64 i = 1; i <= n; ++i) max_d = std::fabs(f.D[i]) > max_d ? std::fabs(f.D[i]) : max_d;
    if (!(max_l * max_d <= DBL_MAX)) return kRestart;
    // the dense copies as the scalar factorization leaves them
    for (i64 i = 1; i <= n; ++i) {
        f.PL[2 * i] = f.D[i];
        f.PU[2 * i] = f.D[i];
    }
    return 0;
}

// The factorization on one path after copy_matrix, with the pivots
// replaced by their reciprocals; kRestart where the block path cannot be
// taken or cannot vouch for its result.
i64 factor_on(i64 b, i64 n, const Factor& f, Base1<i64> match) {
    i64 piv = kRestart;
    if (b == 1) piv = factor_rows(n, f);
    else if (b == 6) piv = factor_blocks<6>(n, f, match);
    else if (b == 5) piv = factor_blocks<5>(n, f, match);
    else if (b == 4) piv = factor_blocks<4>(n, f, match);
    else if (b == 3) piv = factor_blocks<3>(n, f, match);
    else if (b == 2) piv = factor_blocks<2>(n, f, match);
    if (piv != 0) return piv;
    for (i64 i = 1; i <= n; ++i) f.D[i] = 1.0 / f.D[i];
    return 0;
}

Factor factor_storage(const i32* ia, const i32* ja, const double* a, i64* il, i64* jl, double* l, double* dinv,
                      i64* iu, i64* ju, double* u, i64* nrow, i64 n, double* w) {
    return Factor{base1(ia), base1(ja),   base1(a), base1(il), base1(jl), base1(iu),       base1(ju),
                  base1(nrow), base1(l), base1(dinv), base1(u), base1(w),  base1(w + 2 * n)};
}

}  // namespace

i64 DSILUS_path(i64 b, i64 n, const i32* ia, const i32* ja, const double* a, i64* il, i64* jl, double* l,
                double* dinv, i64* iu, i64* ju, double* u, i64* nrow, i64* ncol, double* w) {
    const Factor f = factor_storage(ia, ja, a, il, jl, l, dinv, iu, ju, u, nrow, n, w);
    factor_pattern(n, f);
    copy_matrix(n, f);
    if (b != 1 && !(b >= 2 && b <= 6 && full_blocks(n, b, f))) return kRestart;
    return factor_on(b, n, f, base1(ncol));
}

i64 DSILUS(i64 n, const i32* ia, const i32* ja, const double* a, i64* il, i64* jl, double* l, double* dinv,
           i64* iu, i64* ju, double* u, i64* nrow, i64* ncol, double* w) {
    const Factor f = factor_storage(ia, ja, a, il, jl, l, dinv, iu, ju, u, nrow, n, w);
    factor_pattern(n, f);
    // the largest block size (equations per element) whose blocks the
    // pattern fills
    i64 b = 6;
    while (b >= 2 && !full_blocks(n, b, f)) --b;
    copy_matrix(n, f);
    if (b >= 2) {
        const i64 piv = factor_on(b, n, f, base1(ncol));
        if (piv != kRestart) return piv;
        copy_matrix(n, f);
    }
    return factor_on(1, n, f, base1(ncol));
}

}  // namespace qx
