// The conversion of an entry list to compressed columns keeps repeated
// (row, column) pairs in the order of the list, and puts the diagonal first
// when a column's rows arrive out of order, as the iterative solvers'
// arithmetic relies on a fixed order of every column.
#include <gtest/gtest.h>

#include <vector>

#include "qxsolv/framework.h"

using namespace qx;

namespace {

TEST(ConversionOrder, RepeatedPairsStayInListOrderAndDiagonalComesFirst) {
    // n = 3; column 1 gets rows 3, 1 (diagonal), 2, 3 again and 2 again;
    // column 2 its diagonal only; column 3 rows 2 and 3 (diagonal last in
    // the list)
    const i64 n = 3;
    std::vector<i64> ia = {3, 1, 2, 2, 3, 3, 2, 0, 0}, ja = {1, 1, 1, 2, 3, 1, 1, 0, 0};
    std::vector<double> a = {31, 11, 21, 22, 33, 32, 23, 0, 0};
    ia[7] = 2, ja[7] = 3, a[7] = 24;  // entry 8: (2, 3)
    const i64 nz = 8;
    std::vector<i64> iscr(static_cast<std::size_t>(nz + 2 * n + 2));
    std::vector<double> rscr(static_cast<std::size_t>(nz));
    ASSERT_TRUE(DS2Y(n, nz, ia.data(), ja.data(), a.data(), iscr.data(), i64(iscr.size()), rscr.data(), nz));
    EXPECT_EQ(std::vector<i64>(ja.begin(), ja.begin() + 5), (std::vector<i64>{1, 6, 7, 9, 0}));
    // column 1: diagonal, then row 2 twice (21 before 23), row 3 twice (31 before 32)
    EXPECT_EQ(std::vector<i64>(ia.begin(), ia.begin() + 8), (std::vector<i64>{1, 2, 2, 3, 3, 2, 3, 2}));
    EXPECT_EQ(std::vector<double>(a.begin(), a.begin() + 8), (std::vector<double>{11, 21, 23, 31, 32, 22, 33, 24}));
}

}  // namespace
