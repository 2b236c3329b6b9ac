// The direct solvers on Jacobians assembled by the balance equations of a
// small column (liquid, two-phase and gas states with heat, a boundary
// element): the sparse solver unscaled and scaled and the banded solver
// agree with a dense solve.
#include <cmath>
#include <string>
#include <vector>

#include "multi_fixture.h"
#include "qxcg22/lineq.h"
#include "radeq/eos.h"
#include "solvers_grid.h"

using namespace qx;

namespace {

class DirectJacobian : public MultiFixture {
protected:
    // Primary variables of element i (0-based) in a liquid, two-phase or gas state.
    static std::vector<double> primaries(int state, int i) {
        const double f = 1.0 + 0.2 * i;
        switch (state) {
            case 0: return {2.0e5 + 1.0e4 * i, 0.01 * f, 1.0e-4 * f, 1.0e-5 * f, 1.0e-6 * f, 40.0 + 5.0 * i};
            case 1: return {1.5e5 + 1.0e3 * i, 0.01 * f, 1.0e-4 * f, 1.0e-5 * f, 10.3 + 0.05 * i, 80.0 + 2.0 * i};
            default: return {1.0e5 + 2.0e3 * i, 0.0, 1.0e-4 * f, 1.0e-5 * f, 0.5 + 0.05 * i, 150.0 + 5.0 * i};
        }
    }
    // A column of `states.size()` active elements and a boundary element
    // below it; one lateral connection between the first and the third.
    void column(const std::vector<int>& states) {
        sizes(5, 6, 6);
        prm.GF = 9.81;
        prm.TEXP = 1.8;
        const i64 na = i64(states.size());
        for (i64 n = 1; n <= na + 1; ++n) {
            const std::string name = "A1 " + std::to_string(10 + n);
            element(n, name.c_str(), n % 2 == 1 ? 1 : 2, 0.25 + 0.02 * double(n), 5.0 + double(n), n == na + 1);
            const std::vector<double> v = primaries(n == na + 1 ? states.back() : states[size_t(n - 1)], int(n - 1));
            for (i64 k = 1; k <= 6; ++k) x(n, k) = v[size_t(k - 1)];
        }
        for (i64 n = 1; n <= na; ++n) connect(n, n + 1, 0.5, 0.5, 1.5, 1.0);
        connect(1, 3, 0.3, 0.9, 0.7, 0.0, 2);
        prm.KC = 0;
        prm.ITER = 0;
        ASSERT_EQ(s.call([] { EOS(); }), -1) << s.report;
        prm.KC = 1;
        prm.KCYC = 1;
        prm.ITER = 1;
        ASSERT_EQ(multi(), -1) << s.report;
    }
};

TEST_F(DirectJacobian, AgreeWithADenseSolve) {
    const std::vector<std::vector<int>> columns = {
        {0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1, 1, 1}, {2, 2, 2, 2, 2}, {0, 0, 1, 1, 1, 1}};
    for (const auto& states : columns) {
        column(states);
        const i64 n = prm.NEQ * prm.NELA, nz = lin.NZ;
        std::vector<i32> irn(lin.IRN.at(1), lin.IRN.at(1) + nz), icn(lin.ICN.at(1), lin.ICN.at(1) + nz);
        std::vector<double> co(lin.CO.at(1), lin.CO.at(1) + nz), rhs(lin.R.at(1), lin.R.at(1) + n);
        const std::vector<double> dense = qxgrid::dense_solve(n, irn, icn, co, rhs);
        const auto restore = [&] {
            for (i64 k = 1; k <= nz; ++k) {
                lin.IRN(k) = irn[size_t(k - 1)];
                lin.ICN(k) = icn[size_t(k - 1)];
                lin.CO(k) = co[size_t(k - 1)];
            }
            for (i64 j = 1; j <= n; ++j) lin.R(j) = rhs[size_t(j - 1)];
            lin.IREUSE = 0;
        };
        struct Solver {
            const char* what;
            i64 matslv, mop17;
        };
        for (const Solver& v : {Solver{"sparse", 1, 0}, Solver{"sparse, scaled", 1, 7}, Solver{"banded", 6, 0}}) {
            restore();
            prm.MATSLV = v.matslv;
            prm.MOP(17) = v.mop17;
            prm.ZPROCS.set("Z0");
            prm.OPROCS.set("O0");
            prm.WNR = 1.0;
            prm.U = 0.1;
            lin.ICALL = 0;
            lin.MA = 0;
            ASSERT_EQ(s.call([] { LINEQ(); }), -1) << s.report;
            EXPECT_EQ(prm.STEPFAIL, 0);
            EXPECT_LT(qxgrid::rel_diff(lin.R.at(1), dense), 1e-9) << v.what << ", states " << states[0] << states.back();
        }
        reset_state();
        attach_memory_output(U_OUT, &s.report);
        s.report.clear();
        SetUp();
    }
}

}  // namespace
