// The conversion of an entry list to compressed columns keeps repeated
// (row, column) pairs in the order of the list, and puts the diagonal first
// when a column's rows arrive out of order, as the iterative solvers'
// arithmetic relies on a fixed order of every column.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "qxsolv/framework.h"

using namespace qx;

namespace {

TEST(ConversionOrder, RepeatedPairsStayInListOrderAndDiagonalComesFirst) {
    // n = 3; column 1 gets rows 3, 1 (diagonal), 2, 3 again and 2 again;
    // column 2 its diagonal only; column 3 rows 2 and 3 (diagonal last in
    // the list)
    const i64 n = 3;
    std::vector<i32> ia = {3, 1, 2, 2, 3, 3, 2, 0, 0}, ja = {1, 1, 1, 2, 3, 1, 1, 0, 0};
    std::vector<double> a = {31, 11, 21, 22, 33, 32, 23, 0, 0};
    ia[7] = 2, ja[7] = 3, a[7] = 24;  // entry 8: (2, 3)
    const i64 nz = 8;
    std::vector<i64> iscr(static_cast<std::size_t>(nz + 2 * n + 2));
    std::vector<double> rscr(static_cast<std::size_t>(nz));
    ASSERT_TRUE(DS2Y(n, nz, ia.data(), ja.data(), a.data(), iscr.data(), i64(iscr.size()), rscr.data(), nz));
    EXPECT_EQ(std::vector<i32>(ja.begin(), ja.begin() + 5), (std::vector<i32>{1, 6, 7, 9, 0}));
    // column 1: diagonal, then row 2 twice (21 before 23), row 3 twice (31 before 32)
    EXPECT_EQ(std::vector<i32>(ia.begin(), ia.begin() + 8), (std::vector<i32>{1, 2, 2, 3, 3, 2, 3, 2}));
    EXPECT_EQ(std::vector<double>(a.begin(), a.begin() + 8), (std::vector<double>{11, 21, 23, 31, 32, 22, 33, 24}));
}

}  // namespace

namespace {

// The entry-wise order: columns ascending, rows ascending, equal pairs in
// list order, then the diagonal moved to the front of its column.
struct Entry {
    i64 r, c;
    double v;
};

std::vector<Entry> reference(i64 n, const std::vector<Entry>& list) {
    std::vector<Entry> e = list;
    std::stable_sort(e.begin(), e.end(), [](const Entry& x, const Entry& y) { return x.c != y.c ? x.c < y.c : x.r < y.r; });
    std::vector<Entry> out;
    for (i64 j = 1; j <= n; ++j) {
        std::vector<Entry> col;
        for (const Entry& x : e)
            if (x.c == j) col.push_back(x);
        for (std::size_t k = 0; k < col.size(); ++k)
            if (col[k].r == j) {
                const Entry d = col[k];
                col.erase(col.begin() + long(k));
                col.insert(col.begin(), d);
                break;
            }
        out.insert(out.end(), col.begin(), col.end());
    }
    return out;
}

std::vector<Entry> converted(i64 n, const std::vector<Entry>& list) {
    const i64 nz = i64(list.size());
    std::vector<i32> ia(static_cast<std::size_t>(nz + n + 2)), ja(static_cast<std::size_t>(nz + n + 2));
    std::vector<double> a(static_cast<std::size_t>(nz + 1));
    for (std::size_t k = 0; k < list.size(); ++k) ia[k] = list[k].r, ja[k] = list[k].c, a[k] = list[k].v;
    std::vector<i64> iscr(static_cast<std::size_t>(nz + 2 * n + 2));
    std::vector<double> rscr(static_cast<std::size_t>(nz));
    EXPECT_TRUE(DS2Y(n, nz, ia.data(), ja.data(), a.data(), iscr.data(), i64(iscr.size()), rscr.data(), nz));
    std::vector<Entry> out;
    for (i64 j = 1; j <= n; ++j)
        for (i64 k = ja[std::size_t(j - 1)]; k < ja[std::size_t(j)]; ++k)
            out.push_back({ia[std::size_t(k - 1)], j, a[std::size_t(k - 1)]});
    EXPECT_EQ(ja[std::size_t(n)], nz + 1);
    EXPECT_EQ(ja[std::size_t(n + 1)], 0);
    return out;
}

// Lists of dense 3 x 3 blocks as the assembly writes them: diagonal blocks
// first, then pairs of coupling blocks in an arbitrary order, one pair
// twice (two connections between the same elements); and the same list
// with one entry moved, so that it no longer consists of blocks.
TEST(ConversionOrder, BlockListsGiveTheEntrywiseOrder) {
    const i64 b = 3, nel = 6, n = b * nel;
    const std::pair<i64, i64> pairs[] = {{5, 6}, {1, 2}, {3, 1}, {2, 5}, {1, 2}, {4, 6}, {6, 1}};
    std::vector<Entry> list;
    double v = 1.0;
    auto block = [&](i64 br, i64 bc) {
        for (i64 K = 0; K < b; ++K)
            for (i64 L = 0; L < b; ++L) list.push_back({(br - 1) * b + K + 1, (bc - 1) * b + L + 1, v++});
    };
    for (i64 e = 1; e <= nel; ++e) block(e, e);
    for (const auto& [p, q] : pairs) {
        block(p, q);
        block(q, p);
    }
    auto expect_same = [&](const std::vector<Entry>& l, const char* what) {
        const std::vector<Entry> want = reference(n, l), got = converted(n, l);
        ASSERT_EQ(got.size(), want.size()) << what;
        for (std::size_t k = 0; k < want.size(); ++k) {
            EXPECT_EQ(got[k].r, want[k].r) << what << " entry " << k;
            EXPECT_EQ(got[k].c, want[k].c) << what << " entry " << k;
            EXPECT_EQ(got[k].v, want[k].v) << what << " entry " << k;
        }
    };
    expect_same(list, "blocks");
    std::vector<Entry> broken = list;
    std::swap(broken[40], broken[50]);
    expect_same(broken, "not blocks");
    // one block off the block grid: rows 2..4
    std::vector<Entry> shifted = list;
    for (i64 k = 9 * nel; k < 9 * nel + 9; ++k) shifted[std::size_t(k)].r += 1;
    expect_same(shifted, "a block off the grid");
}

}  // namespace
