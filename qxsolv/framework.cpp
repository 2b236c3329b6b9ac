#include "qxsolv/framework.h"
#include "qxsolv/solvers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace qx {

// ---------------------------------------------------------------- products

void DSMV(i64 n, const double* x, double* y, i64 /*nz*/, const i32* ia, const i32* ja, const double* a) {
    const auto IA = base1(ia);
    const auto JA = base1(ja);
    const auto A = base1(a);
    const auto X = base1(x);
    const auto Y = base1(y);
    for (i64 i = 1; i <= n; ++i) Y[i] = 0.0;
    // Columns p and p+h are worked through side by side: neighbouring
    // columns update the same rows, distant ones hardly ever, so the two
    // streams of updates do not wait for each other.
    const i64 h = (n + 1) / 2;
    for (i64 p = 1; p <= h; ++p) {
        const double xp = X[p];
        i64 k = JA[p];
        const i64 kend = JA[p + 1];
        const i64 q = p + h;
        if (q <= n) {
            const double xq = X[q];
            i64 m = JA[q];
            const i64 mend = JA[q + 1];
            for (; k < kend && m < mend; ++k, ++m) {
                Y[IA[k]] += A[k] * xp;
                Y[IA[m]] += A[m] * xq;
            }
            for (; m < mend; ++m) Y[IA[m]] += A[m] * xq;
        }
        for (; k < kend; ++k) Y[IA[k]] += A[k] * xp;
    }
}

void DSMTV(i64 n, const double* x, double* y, i64 /*nz*/, const i32* ia, const i32* ja, const double* a) {
    const auto IA = base1(ia);
    const auto JA = base1(ja);
    const auto A = base1(a);
    const auto X = base1(x);
    const auto Y = base1(y);
    for (i64 j = 1; j <= n; ++j) {
        double s0 = 0.0, s1 = 0.0;  // two partial sums halve the dependency chain
        const i64 kend = JA[j + 1];
        i64 k = JA[j];
        for (; k + 1 < kend; k += 2) {
            s0 += A[k] * X[IA[k]];
            s1 += A[k + 1] * X[IA[k + 1]];
        }
        if (k < kend) s0 += A[k] * X[IA[k]];
        Y[j] = s0 + s1;
    }
}

// ------------------------------------------------------ preconditioner solves

namespace {

struct Factors {
    Base1<const i64> il, jl, iu, ju;
    Base1<const double> l, dinv, u;
};

Factors factors(const double* rwork, const i64* iwork) {
    const auto IW = base1(iwork);
    return Factors{base1(base1(iwork).at(IW[1])), base1(base1(iwork).at(IW[2])), base1(base1(iwork).at(IW[3])),
                   base1(base1(iwork).at(IW[4])), base1(base1(rwork).at(IW[5])), base1(base1(rwork).at(IW[6])),
                   base1(base1(rwork).at(IW[7]))};
}

}  // namespace

void DSLUI(i64 n, const double* r, double* z, const double* rwork, const i64* iwork) {
    const Factors f = factors(rwork, iwork);
    const auto R = base1(r);
    const auto Z = base1(z);
    for (i64 i = 1; i <= n; ++i) Z[i] = R[i];
    // L*y = r, L by rows (two partial sums halve the dependency chain)
    for (i64 i = 2; i <= n; ++i) {
        double s0 = Z[i], s1 = 0.0;
        const i64 kend = f.il[i + 1];
        i64 k = f.il[i];
        for (; k + 1 < kend; k += 2) {
            s0 -= f.l[k] * Z[f.jl[k]];
            s1 -= f.l[k + 1] * Z[f.jl[k + 1]];
        }
        if (k < kend) s0 -= f.l[k] * Z[f.jl[k]];
        Z[i] = s0 + s1;
    }
    for (i64 i = 1; i <= n; ++i) Z[i] *= f.dinv[i];
    // U*z = y, U by columns
    for (i64 j = n; j >= 2; --j) {
        const double zj = Z[j];
        const i64 kend = f.ju[j + 1];
        for (i64 k = f.ju[j]; k < kend; ++k) Z[f.iu[k]] -= f.u[k] * zj;
    }
}

void DSLUTI(i64 n, const double* r, double* z, const double* rwork, const i64* iwork) {
    const Factors f = factors(rwork, iwork);
    const auto R = base1(r);
    const auto Z = base1(z);
    for (i64 i = 1; i <= n; ++i) Z[i] = R[i];
    // U'*y = r: row i of U' is column i of U
    for (i64 i = 2; i <= n; ++i) {
        double s0 = Z[i], s1 = 0.0;
        const i64 kend = f.ju[i + 1];
        i64 k = f.ju[i];
        for (; k + 1 < kend; k += 2) {
            s0 -= f.u[k] * Z[f.iu[k]];
            s1 -= f.u[k + 1] * Z[f.iu[k + 1]];
        }
        if (k < kend) s0 -= f.u[k] * Z[f.iu[k]];
        Z[i] = s0 + s1;
    }
    for (i64 i = 1; i <= n; ++i) Z[i] *= f.dinv[i];
    // L'*z = y: column i of L' is row i of L
    for (i64 i = n; i >= 2; --i) {
        const double zi = Z[i];
        const i64 kend = f.il[i + 1];
        for (i64 k = f.il[i]; k < kend; ++k) Z[f.jl[k]] -= f.l[k] * zi;
    }
}

// --------------------------------------------------------------- conversion

namespace {

void swap_entry(Base1<i32> ia, Base1<i32> ja, Base1<double> a, i64 k, i64 m) {
    const i32 ti = ia[k];
    ia[k] = ia[m];
    ia[m] = ti;
    const i32 tj = ja[k];
    ja[k] = ja[m];
    ja[m] = tj;
    const double ta = a[k];
    a[k] = a[m];
    a[m] = ta;
}

}  // namespace

void QS2I1D(i64 n, i64 nz, i32* ja, i32* ia, double* a, i64* scratch, i64 /*lscratch*/) {
    const auto JA = base1(ja);
    const auto IA = base1(ia);
    const auto A = base1(a);
    // In-place bucket sort: st(j) is the start of column j, nx(j) its next
    // unplaced position.
    const auto st = base1(scratch);
    const auto nx = base1(scratch + (n + 1));
    for (i64 j = 1; j <= n + 1; ++j) st[j] = 0;
    for (i64 k = 1; k <= nz; ++k) st[JA[k]] += 1;
    i64 pos = 1;
    for (i64 j = 1; j <= n; ++j) {
        const i64 c = st[j];
        st[j] = pos;
        pos += c;
    }
    st[n + 1] = pos;
    for (i64 j = 1; j <= n + 1; ++j) nx[j] = st[j];
    for (i64 j = 1; j <= n; ++j) {
        const i64 end = st[j + 1];
        while (nx[j] < end) {
            const i64 k = nx[j];
            i64 c = JA[k];
            while (c != j) {
                const i64 m = nx[c]++;
                swap_entry(IA, JA, A, k, m);
                c = JA[k];
            }
            nx[j] = k + 1;
        }
    }
}

namespace {

// Moves the diagonal entry of every column (rows ascending) to the front.
void diagonal_first(i64 n, Base1<i32> IA, Base1<const i32> JA, Base1<double> A) {
    for (i64 j = 1; j <= n; ++j) {
        const i64 k0 = JA[j], k1 = JA[j + 1];
        i64 kd = k0;
        while (kd < k1 && IA[kd] < j) ++kd;
        if (kd == k1 || IA[kd] != j || kd == k0) continue;
        const double v = A[kd];
        for (i64 k = kd; k > k0; --k) {
            IA[k] = IA[k - 1];
            A[k] = A[k - 1];
        }
        IA[k0] = j;
        A[k0] = v;
    }
}

// The columns are distributed in groups of 2^b columns: first every entry
// to its group, then each group to its columns.  Either step writes to a few
// hundred places at a time instead of one per column, so the writes stay
// within the caches.  Between the two steps an entry travels as its value
// and one integer holding its row and its column within the group,
// row * 2^b + offset; b is the largest up to 8 for which that cannot
// overflow.
int column_group_bits(i64 n) {
    int b = 8;
    while (b > 0 && n > (std::numeric_limits<i64>::max() >> b) - 1) --b;
    return b;
}

// Orders column j, whose entries lie at k0..k1-1 of IA and A in the order
// of the list: the diagonal entry first (the first one, if it repeats),
// then the others by ascending row, equal rows in list order.  TR and TV
// (1..k1-k0) are work space; the same few positions serve every column and
// stay in the cache.  The entries come as ascending runs (a Jacobian column
// is a few blocks of consecutive rows); each run is merged from the back
// into the part already ordered in TR and TV, so that an entry moves once
// per run instead of once per entry inserted before it.
void order_column(i64 j, i64 k0, i64 k1, Base1<i32> IA, Base1<double> A, Base1<i64> TR, Base1<double> TV) {
    const i64 len = k1 - k0;
    i64 done = 0;  // TR/TV(1..done) are ordered
    i64 p = k0;
    while (p < k1) {
        i64 e = p + 1;
        while (e < k1 && IA[e] >= IA[e - 1]) ++e;
        i64 i = done, w = done + (e - p);
        for (i64 m = e - 1; m >= p; --w) {
            // on equal rows the run goes after: it comes later in the list
            if (i >= 1 && TR[i] > IA[m]) {
                TR[w] = TR[i];
                TV[w] = TV[i];
                --i;
            } else {
                TR[w] = IA[m];
                TV[w] = A[m];
                --m;
            }
        }
        done += e - p;
        p = e;
    }
    // TR/TV(t) goes to position k0 + t - 1, or one further on while the
    // diagonal entry, put first, has not been passed
    i64 d = 1;
    while (d <= len && TR[d] < j) ++d;
    i64 t = 1;
    if (d <= len && TR[d] == j) {
        IA[k0] = j;
        A[k0] = TV[d];
        for (; t < d; ++t) {
            IA[k0 + t] = TR[t];
            A[k0 + t] = TV[t];
        }
        ++t;
    }
    for (; t <= len; ++t) {
        IA[k0 + t - 1] = TR[t];
        A[k0 + t - 1] = TV[t];
    }
}

}  // namespace

// The order DS2Y gives each column is the one that DS2Y_kept's map is
// held to: the diagonal entry first (the first of them, if it repeats),
// then the others by row, equal rows in list order.
bool DS2Y(i64 n, i64 nz, i32* ia, i32* ja, double* a, i64* iscratch, i64 liscratch, double* rscratch,
          i64 lrscratch) {
    const auto IA = base1(ia);
    const auto JA = base1(ja);
    const auto A = base1(a);
    if (JA[n + 1] == nz + 1) return true;  // already converted
    // the column pointers, up to nz + 1, go into the 32-bit column list
    if (nz >= i64(INT32_MAX)) return false;

    if (liscratch >= nz + 2 * n + 2 && lrscratch >= nz) {
        // Stable distribution by column through the scratch lists, in two
        // steps (by groups of columns, then by columns), then each column
        // ordered by row with its diagonal first: columns in order, equal
        // pairs in the order of the list.
        const auto KB = base1(iscratch);               // packed row and column offset
        const auto GP = base1(iscratch + nz);          // group cursors (up to n+1)
        const auto CP = base1(iscratch + nz + n + 1);  // column cursors (n+1)
        const auto AB = base1(rscratch);
        const int b = column_group_bits(n);
        const i64 width = i64(1) << b, offset_mask = width - 1;
        const i64 ngroups = ((n - 1) >> b) + 1;

        // Column counts, with the check of the columns (the rows are
        // checked on the way to the groups; until the groups are
        // distributed to the columns only the scratch lists are written).
        for (i64 j = 1; j <= n + 1; ++j) CP[j] = 0;
        for (i64 k = 1; k <= nz; ++k) {
            const i64 c = JA[k];
            if (c < 1 || c > n) return false;
            CP[c] += 1;
        }
        i64 pos = 1;
        for (i64 j = 1; j <= n + 1; ++j) {
            const i64 cnt = CP[j];
            CP[j] = pos;
            pos += cnt;
        }
        for (i64 g = 1; g <= ngroups; ++g) GP[g] = CP[((g - 1) << b) + 1];

        // Every entry to its group, in list order.
        for (i64 k = 1; k <= nz; ++k) {
            const i64 r = IA[k], c = JA[k] - 1;
            if (r < 1 || r > n) return false;
            const i64 q = GP[(c >> b) + 1]++;
            KB[q] = (r << b) | (c & offset_mask);
            AB[q] = A[k];
        }

        // Each group to its columns in the entry lists, in list order, and
        // the columns of the group ordered while they are at hand.
        i64 q = 1;
        for (i64 g = 1; g <= ngroups; ++g) {
            const i64 c0 = ((g - 1) << b) + 1;
            const i64 c1 = std::min(n, c0 + width - 1);
            for (const i64 qend = GP[g]; q < qend; ++q) {
                const i64 key = KB[q];
                const i64 m = CP[c0 + (key & offset_mask)]++;
                IA[m] = key >> b;
                A[m] = AB[q];
            }
            // CP(c) now holds the end of column c.  The scratch lists up to
            // the end of this group have been read: their first positions
            // are the work space of the ordering (no column is longer than
            // its group).
            for (i64 c = c0; c <= c1; ++c) order_column(c, c == 1 ? 1 : CP[c - 1], CP[c], IA, A, KB, AB);
        }
        JA[1] = 1;
        for (i64 j = 1; j <= n; ++j) JA[j + 1] = CP[j];
        JA[n + 2] = 0;
        return true;
    }

    for (i64 k = 1; k <= nz; ++k)
        if (IA[k] < 1 || IA[k] > n || JA[k] < 1 || JA[k] > n) return false;
    // Short of scratch: sort in place by column, then order each column.
    QS2I1D(n, nz, ja, ia, a, iscratch, liscratch);
    const auto st = base1(iscratch);
    for (i64 j = 1; j <= n + 1; ++j) JA[j] = st[j];
    JA[n + 2] = 0;
    for (i64 j = 1; j <= n; ++j) {
        const i64 k0 = JA[j], k1 = JA[j + 1];
        for (i64 k = k0 + 1; k < k1; ++k) {
            const i64 r = IA[k];
            const double v = A[k];
            i64 m = k - 1;
            while (m >= k0 && IA[m] > r) {
                IA[m + 1] = IA[m];
                A[m + 1] = A[m];
                --m;
            }
            IA[m + 1] = r;
            A[m + 1] = v;
        }
    }
    diagonal_first(n, IA, base1<const i32>(ja), A);
    return true;
}

namespace {

// Whether the kept map converts this entry list: it must put every entry
// into the entry's own column and order each column as the conversion
// does (the diagonal entry first, the first of them in the list if it
// repeats; the others by row, equal rows in list order).  That is the one
// order the conversion can give, so the lists the map then yields are the
// conversion's to the bit.  Rows and values are gathered into R and T (nz
// each) and written over the three lists only when every entry has passed;
// else the lists are untouched.
bool gather(i64 n, i64 nz, Base1<i32> IA, Base1<i32> JA, Base1<double> A, const IterativePattern& kp, Base1<i64> R,
            Base1<double> T) {
    const Base1<const std::int32_t> FROM = base1(kp.from.at(1));
    const Base1<const i64> KJA = base1(kp.ja.at(1));
    for (i64 j = 1; j <= n; ++j) {
        const i64 p0 = KJA[j], p1 = KJA[j + 1];
        if (p0 == p1) continue;
        i64 k = FROM[p0], r = IA[k];
        if (JA[k] != j || r < 1 || r > n) return false;
        R[p0] = r;
        T[p0] = A[k];
        const bool diagonal = r == j;  // in front
        const i64 kd = k;
        i64 rlast = diagonal ? 0 : r, klast = k;  // the last entry in row order
        for (i64 p = p0 + 1; p < p1; ++p) {
            k = FROM[p];
            r = IA[k];
            if (JA[k] != j || r < 1 || r > n) return false;
            if (r == j && (!diagonal || k < kd)) return false;  // belongs in front
            if (r < rlast || (r == rlast && k < klast)) return false;
            rlast = r;
            klast = k;
            R[p] = r;
            T[p] = A[k];
        }
    }
    for (i64 p = 1; p <= nz; ++p) {
        A[p] = T[p];
        IA[p] = R[p];
    }
    for (i64 j = 1; j <= n + 2; ++j) JA[j] = KJA[j];
    return true;
}

// A new map, and the lists converted through it: every entry to its column
// in list order as a key of its row and its position in the list, each
// column's keys sorted (by row, equal rows in list order) and the first
// diagonal entry moved to the front, which is the conversion's order; then
// the three lists written as the keys say, the values through T (nz reals).
// KEY and CP are integer scratch (nz and n + 1).  Returns false, the lists
// untouched and no map kept, when an index lies outside 1..n.
bool build_map(i64 n, i64 nz, Base1<i32> IA, Base1<i32> JA, Base1<double> A, IterativePattern& kp, i64* key, i64* cp,
               Base1<double> T) {
    kp.n = 0;
    kp.nz = 0;
    const auto KEY = base1(key);
    const auto CP = base1(cp);
    for (i64 j = 1; j <= n + 1; ++j) CP[j] = 0;
    for (i64 k = 1; k <= nz; ++k) {
        const i64 r = IA[k], c = JA[k];
        if (r < 1 || r > n || c < 1 || c > n) return false;
        CP[c] += 1;
    }
    i64 pos = 1;
    for (i64 j = 1; j <= n; ++j) {
        const i64 cnt = CP[j];
        CP[j] = pos;
        pos += cnt;
    }
    // rows and positions are below 2^31 (pattern_room): a key is row * 2^32 + position
    constexpr i64 kPos = (i64(1) << 32) - 1;
    for (i64 k = 1; k <= nz; ++k) KEY[CP[JA[k]]++] = (i64(IA[k]) << 32) | k;
    // CP(j) now holds the end of column j
    for (i64 j = 1; j <= n; ++j) {
        i64* first = KEY.at(j == 1 ? 1 : CP[j - 1]);
        i64* last = KEY.at(1) + (CP[j] - 1);
        std::sort(first, last);
        i64* d = first;
        while (d != last && (*d >> 32) < j) ++d;
        if (d != last && (*d >> 32) == j) std::rotate(first, d, d + 1);
    }
    const Base1<std::int32_t> FROM = base1(kp.from.at(1));
    for (i64 p = 1; p <= nz; ++p) {
        const i64 k = KEY[p] & kPos;
        FROM[p] = std::int32_t(k);
        IA[p] = KEY[p] >> 32;
        T[p] = A[k];
    }
    for (i64 p = 1; p <= nz; ++p) A[p] = T[p];
    const Base1<i64> KJA = base1(kp.ja.at(1));
    JA[1] = 1;
    for (i64 j = 1; j <= n; ++j) JA[j + 1] = CP[j];
    JA[n + 2] = 0;
    for (i64 j = 1; j <= n + 2; ++j) KJA[j] = JA[j];
    kp.n = n;
    kp.nz = nz;
    return true;
}

}  // namespace

i64 DS2Y_kept(i64 n, i64 nz, i32* ia, i32* ja, double* a, i64* iscratch, i64 liscratch, double* rscratch,
              i64 lrscratch, IterativePattern& kept) {
    const auto JA = base1(ja);
    // Only where the conversion distributes through the scratch lists (the
    // in-place sort leaves other traces in the column list), and where the
    // map has room for the matrix.
    if (JA[n + 1] == nz + 1 || liscratch < nz + 2 * n + 2 || lrscratch < nz || !pattern_room(kept, n, nz))
        return DS2Y(n, nz, ia, ja, a, iscratch, liscratch, rscratch, lrscratch) ? 0 : -1;
    if (kept.n == n && kept.nz == nz &&
        gather(n, nz, base1(ia), JA, base1(a), kept, base1(iscratch), base1(rscratch))) {
        kept.reuses += 1;
        return 1;
    }
    if (!build_map(n, nz, base1(ia), JA, base1(a), kept, iscratch, iscratch + nz, base1(rscratch))) return -1;
    kept.builds += 1;
    return 1;
}

void count_triangles(i64 n, const i32* ia, const i32* ja, i64& nl, i64& nu) {
    const auto IA = base1(ia);
    const auto JA = base1(ja);
    nl = 0;
    nu = 0;
    for (i64 j = 1; j <= n; ++j)
        for (i64 k = JA[j] + 1; k < JA[j + 1]; ++k) {
            if (IA[k] > j) ++nl;
            else if (IA[k] < j) ++nu;
        }
}

// ------------------------------------------------------------------- setup

i64 prepare_ilu(i64 n, i64 nz, i32* ia, i32* ja, double* a, i64 int_start, i64 real_extra,
                double* rwork, i64 lenw, i64* iwork, i64 leniw, i64& vec, IterativePattern* kept) {
    // The conversion sorts with 2n+2 integers of the integer workspace,
    // far less than the solvers need afterwards.
    if (base1(ja)[n + 1] != nz + 1 && leniw < 2 * n + 2) return 1;
    if (kept) {
        if (DS2Y_kept(n, nz, ia, ja, a, iwork, leniw, rwork, lenw, *kept) < 0) return 3;
    } else if (!DS2Y(n, nz, ia, ja, a, iwork, leniw, rwork, lenw)) {
        return 3;
    }
    i64 nl = 0, nu = 0;
    count_triangles(n, ia, ja, nl, nu);

    const i64 locil = int_start;
    const i64 locjl = locil + n + 1;
    const i64 lociu = locjl + nl;
    const i64 locju = lociu + nu;
    const i64 locnr = locju + n + 1;
    const i64 locnc = locnr + n;
    const i64 lociw = locnc + n;  // first free integer position
    const i64 locl = 1;
    const i64 locdin = locl + nl;
    const i64 locuu = locdin + n;
    vec = locuu + nu;
    const i64 locw = vec + real_extra;  // first free real position
    if (lociw > leniw || locw > lenw) return 1;

    const auto IW = base1(iwork);
    IW[1] = locil;
    IW[2] = locjl;
    IW[3] = lociu;
    IW[4] = locju;
    IW[5] = locl;
    IW[6] = locdin;
    IW[7] = locuu;
    IW[9] = lociw;
    IW[10] = locw;
    const i64 piv = DSILUS(n, ia, ja, a, base1(iwork).at(locil), base1(iwork).at(locjl), base1(rwork).at(locl),
                           base1(rwork).at(locdin), base1(iwork).at(lociu), base1(iwork).at(locju), base1(rwork).at(locuu),
                           base1(iwork).at(locnr), base1(iwork).at(locnc), base1(rwork).at(vec));
    return piv == 0 ? 0 : 7;
}

// ------------------------------------------------------------ vector kernels

double ddot(i64 n, const double* x, const double* y) {
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    i64 i = 0;
    for (; i + 3 < n; i += 4) {
        s0 += x[i] * y[i];
        s1 += x[i + 1] * y[i + 1];
        s2 += x[i + 2] * y[i + 2];
        s3 += x[i + 3] * y[i + 3];
    }
    for (; i < n; ++i) s0 += x[i] * y[i];
    return (s0 + s1) + (s2 + s3);
}

double dnrm2(i64 n, const double* x) { return std::sqrt(ddot(n, x, x)); }

double* start_seven_vector_solve(i64 n, i64 nz, i32* ia, i32* ja, double* a, double* rwork, i64 lenw,
                                 i64* iwork, i64 leniw, i64& iter, double& err, i64& ierr, IterativePattern* kept) {
    ierr = 0;
    iter = 0;
    err = 0.0;
    if (n < 1 || nz < 1) {
        ierr = 3;
        return nullptr;
    }
    i64 vec = 0;
    const i64 st = prepare_ilu(n, nz, ia, ja, a, 11, 7 * n, rwork, lenw, iwork, leniw, vec, kept);
    if (st != 0) {
        ierr = st;
        err = st == 3 ? 0.0 : BIGNUM;
        return nullptr;
    }
    return base1(rwork).at(vec);
}

}  // namespace qx
