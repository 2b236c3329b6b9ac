// The assembled Jacobian is the derivative of the assembled residuals:
// each primary variable of each active element is raised on its own, the
// equation of state and the assembly run again, and the difference of the
// residuals is compared with the stored column.  Also the conservation of
// the flow terms between the two active ends of every connection.
#include <cmath>
#include <string>
#include <vector>

#include "multi_fixture.h"
#include "radeq/eos.h"
#include "recordio/record.h"

using namespace qx;

namespace {

enum class St { liquid, two_phase, gas };

struct JacCase {
    const char* name;
    St states[3];      // phase state of the three active elements
    i64 neq;           // 5 isothermal, 6 with heat
    i64 nb;            // 8 switches diffusion on
    i64 mop24;         // diffusion model
    double sigx;       // radiant emittance of every connection
    i64 mop11 = 0;     // mobility and permeability weighting
    i64 mop18 = 0;
    double be = 0.0;   // vapour diffusion enhancement
    double fdneg = 1.0;  // sign of the aqueous diffusion coefficients
    double halflife = 1.0e10;  // of the parent radionuclide (negative: time-centred decay)
    double pmod = 0.0;         // permeability modifiers of the elements (0: none)
    bool wells = false;        // a well on deliverability in element 2, production from element 3
};

class MultiJacobian : public MultiFixture {
protected:
    void curves(i64 m) {
        mat.IRP(m) = 3;  // Corey
        mat.RP(1, m) = 0.2;
        mat.RP(2, m) = 0.05;
        mat.ICP(m) = 7;  // van Genuchten
        mat.CP(1, m) = 0.457;
        mat.CP(2, m) = 0.1;
        mat.CP(3, m) = 5.0e-5;
        mat.CP(4, m) = 1.0e7;
        mat.CP(5, m) = 1.0;
    }
    // Primary variables of active element i (0-based) in phase state st.
    static std::vector<double> primaries(St st, int i) {
        const double f = 1.0 + 0.2 * i;
        switch (st) {
            case St::liquid: return {2.0e5 + 1.0e4 * i, 0.01 * f, 1.0e-4 * f, 1.0e-5 * f, 1.0e-6 * f, 40.0 + 5.0 * i};
            case St::two_phase: return {1.5e5 + 1.0e3 * i, 0.01 * f, 1.0e-4 * f, 1.0e-5 * f, 10.3 + 0.05 * i, 80.0 + 2.0 * i};
            case St::gas: return {1.0e5 + 2.0e3 * i, 0.0, 1.0e-4 * f, 1.0e-5 * f, 0.5 + 0.05 * i, 150.0 + 5.0 * i};
        }
        return {};
    }
    // Three active elements in a column (element 2 below element 1, element
    // 3 below element 2), a boundary element below them and a lateral
    // connection of unequal distances between elements 1 and 3.
    void column(const JacCase& c) {
        sizes(5, c.neq, c.nb);
        prm.GF = 9.81;
        prm.MOP(11) = c.mop11;
        prm.MOP(18) = c.mop18;
        prm.MOP(24) = c.mop24;
        prm.BE = c.be;
        prm.TEXP = 1.8;
        prm.FE(33) = c.halflife;
        prm.DIFFUSET = 1;
        for (i64 k = 1; k <= 5; ++k) {
            prm.FDDIAG(1, k) = 2.0e-5;
            prm.FDDIAG(2, k) = 1.0e-9 * c.fdneg;
        }
        curves(1);
        curves(2);
        mat.KDIST(3, 1) = 1.0e-3;
        mat.KDIST(4, 1) = 2.0e-4;
        mat.COMPR(1) = 1.0e-9;
        mat.EXPAN(2) = 1.0e-4;
        mat.KLINKB(2) = 5.0e4;
        const char* names[4] = {"A1  1", "A1  2", "A1  3", "BND 1"};
        for (i64 n = 1; n <= 4; ++n) {
            element(n, names[n - 1], n % 2 == 1 ? 1 : 2, 0.25 + 0.02 * n, 5.0 + n, n == 4);
            const St st = n == 4 ? c.states[2] : c.states[n - 1];
            const std::vector<double> v = primaries(st, int(n - 1));
            for (i64 k = 1; k <= 6; ++k) x(n, k) = v[k - 1];
        }
        if (c.pmod != 0.0) {
            prm.PMOPT = 1;
            for (i64 n = 1; n <= 4; ++n) elm.PMOD(n) = c.pmod * (1.0 + 0.5 * double(n));
        }
        if (c.wells) wells();
        for (i64 n = 1; n <= 3; ++n) con.SIGX(connect(n, n + 1, 0.5, 0.5, 1.5, 1.0)) = c.sigx;
        con.SIGX(connect(1, 3, 0.3, 0.9, 0.7, 0.0, 2)) = c.sigx;
    }
    // A well on deliverability against 0.9 bar in element 2 and production
    // at a fixed rate, with the composition of the element's fluid, from
    // element 3.
    void wells() {
        prm.NOGN = 2;
        const i64 at[2] = {2, 3};
        for (i64 g = 1; g <= 2; ++g) {
            gen.GELEM(g) = at[g - 1];
            gen.GNAME(g) = elm.ELEM(at[g - 1]);
            gen.SOURCE(g).set(g == 1 ? "WEL 1" : "PRO 1");
            gen.GTABN(g) = 1;
        }
        gen.GTYPE(1).set("DELV ");
        gen.GKIND(1) = gk_deliverability();
        gen.PI(1) = 1.0e-12;
        gen.PWB(1) = 0.9e5;
        gen.GTYPE(2).set("MASS ");
        gen.GKIND(2) = 1;
        gen.RATE(2) = -1.0e-3;
    }
    int eos_call() {
        return s.call([] { EOS(); });
    }
    // Dense copy of the stored Jacobian.
    static std::vector<double> dense(i64 N) {
        std::vector<double> J(size_t(N * N), 0.0);
        for (i64 i = 1; i <= lin.NZ; ++i) J[size_t((lin.IRN(i) - 1) * N + lin.ICN(i) - 1)] += lin.CO(i);
        return J;
    }
    // Largest deviation of a difference quotient from the stored entry.
    double check(const JacCase& c) {
        column(c);
        prm.KC = 0;
        prm.ITER = 0;
        EXPECT_EQ(eos_call(), -1) << s.report;
        prm.KC = 1;
        prm.KCYC = 1;
        prm.ITER = 1;
        EXPECT_EQ(multi(), -1) << s.report;
        const i64 NEQ = prm.NEQ, N = prm.NELA * NEQ;
        const std::vector<double> J = dense(N);
        std::vector<double> R0(static_cast<size_t>(N)), rowmax(static_cast<size_t>(N), 0.0);
        for (i64 j = 1; j <= N; ++j) R0[size_t(j - 1)] = lin.R(j);
        for (i64 i = 0; i < N; ++i)
            for (i64 j = 0; j < N; ++j) rowmax[size_t(i)] = std::max(rowmax[size_t(i)], std::fabs(J[size_t(i * N + j)]));
        std::vector<double> sg0(4);
        for (i64 n = 1; n <= 3; ++n) sg0[size_t(n)] = elm.SECPAR(sp_at(n, 1, 1));

        double worst = 0.0;
        for (i64 n = 1; n <= prm.NELA; ++n) {
            for (i64 L = 1; L <= NEQ; ++L) {
                const double delta = elm.XINC(ix_prim(n, L));
                const double keep = dx(n, L);
                dx(n, L) = keep + delta;
                prm.ITER = 2;
                EXPECT_EQ(eos_call(), -1) << s.report;
                EXPECT_EQ(prm.STEPFAIL, 0);
                EXPECT_EQ(multi(), -1) << s.report;
                for (i64 m = 1; m <= 3; ++m) {
                    const double sg = elm.SECPAR(sp_at(m, 1, 1));
                    EXPECT_EQ(sg == 0.0 || sg == 1.0, sg0[size_t(m)] == 0.0 || sg0[size_t(m)] == 1.0)
                        << c.name << ": the phase state changed";
                }
                const i64 col = ix_eq(n, L);
                for (i64 row = 1; row <= N; ++row) {
                    const double fd = -(lin.R(row) - R0[size_t(row - 1)]) / delta;
                    const double got = J[size_t((row - 1) * N + col - 1)];
                    // each entry to four digits, entries near the rounding
                    // noise of their row to a millionth of its largest entry
                    const double dev = std::fabs(fd - got) / (1.0e-4 * std::fabs(got) + 1.0e-6 * rowmax[size_t(row - 1)]);
                    worst = std::max(worst, dev);
                    EXPECT_LE(dev, 1.0) << c.name << ": row " << row << " column " << col << " stored " << got
                                           << " difference quotient " << fd;
                }
                dx(n, L) = keep;
            }
        }
        return worst;
    }
};

const JacCase kCases[] = {
    {"liquid isothermal", {St::liquid, St::liquid, St::liquid}, 5, 6, 0, 0.0},
    {"liquid with heat", {St::liquid, St::liquid, St::liquid}, 6, 6, 0, 0.0},
    {"liquid with heat, coupled diffusion", {St::liquid, St::liquid, St::liquid}, 6, 8, 0, 0.0},
    {"liquid, diffusion by saturation and porosity", {St::liquid, St::liquid, St::liquid}, 6, 8, 0, 0.0, 0, 0, 0.0, -1.0},
    {"two-phase isothermal", {St::two_phase, St::two_phase, St::two_phase}, 5, 6, 0, 0.0},
    {"two-phase with heat and radiation", {St::two_phase, St::two_phase, St::two_phase}, 6, 6, 0, 0.5},
    {"two-phase, coupled diffusion", {St::two_phase, St::two_phase, St::two_phase}, 6, 8, 0, 0.0},
    {"two-phase, diffusion per phase, enhanced vapour", {St::two_phase, St::two_phase, St::two_phase}, 6, 8, 1, 0.0, 0, 0, 1.5},
    {"two-phase, averaged mobility, interface density", {St::two_phase, St::two_phase, St::two_phase}, 6, 8, 0, 0.0, 1, 1},
    {"two-phase, harmonic permeability", {St::two_phase, St::two_phase, St::two_phase}, 6, 6, 0, 0.0, 2},
    {"two-phase, harmonic mobility", {St::two_phase, St::two_phase, St::two_phase}, 6, 6, 0, 0.0, 4},
    {"two-phase, time-centred decay", {St::two_phase, St::two_phase, St::two_phase}, 6, 6, 0, 0.0, 0, 0, 0.0, 1.0, -1.0e6},
    {"two-phase, permeability modifiers", {St::two_phase, St::two_phase, St::two_phase}, 6, 8, 0, 0.0, 0, 0, 0.0, 1.0, 1.0e10, 0.5},
    {"gas isothermal", {St::gas, St::gas, St::gas}, 5, 6, 0, 0.0},
    {"gas with heat, diffusion per phase, pure radiation", {St::gas, St::gas, St::gas}, 6, 8, 1, -1.0},
    {"gas with heat, coupled diffusion", {St::gas, St::gas, St::gas}, 6, 8, 0, 0.3},
    {"liquid above two-phase", {St::liquid, St::two_phase, St::two_phase}, 6, 8, 0, 0.0},
    {"liquid with wells", {St::liquid, St::liquid, St::liquid}, 6, 8, 0, 0.0, 0, 0, 0.0, 1.0, 1.0e10, 0.0, true},
    {"two-phase with wells", {St::two_phase, St::two_phase, St::two_phase}, 6, 8, 0, 0.0, 0, 0, 0.0, 1.0, 1.0e10, 0.0, true},
    {"gas with wells, isothermal", {St::gas, St::gas, St::gas}, 5, 6, 0, 0.0, 0, 0, 0.0, 1.0, 1.0e10, 0.0, true},
};

}  // namespace

TEST_F(MultiJacobian, StoredEntriesAreTheDerivativesOfTheResiduals) {
    for (const JacCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const double worst = check(c);
        RecordProperty(c.name, wr_text(Layout("(1P,E10.3)"), worst));
        reset_state();
        attach_memory_output(U_OUT, &s.report);
        s.report.clear();
        SetUp();
    }
}

// Without sinks and sources the flow terms cancel between the two active
// ends of every connection: the volume-weighted sum of the residuals is the
// volume-weighted change of the accumulation terms (the residuals assembled
// with no time for the flows).
TEST_F(MultiJacobian, FlowTermsCancelBetweenActiveElements) {
    const JacCase cases[] = {
        {"two-phase, diffusion, radiation", {St::two_phase, St::two_phase, St::two_phase}, 6, 8, 0, 0.5, 0, 0, 1.5},
        {"liquid above two-phase, diffusion per phase", {St::liquid, St::two_phase, St::two_phase}, 6, 8, 1, 0.0, 0, 0, 1.5},
        {"gas, harmonic mobility", {St::gas, St::gas, St::gas}, 6, 8, 0, -1.0, 4},
        {"two-phase with wells", {St::two_phase, St::two_phase, St::two_phase}, 6, 8, 0, 0.0, 0, 0, 0.0, 1.0, 1.0e10, 0.0, true},
    };
    for (const JacCase& c : cases) {
        SCOPED_TRACE(c.name);
        column(c);
        // all four elements active
        prm.NELA = 4;
        prm.KC = 0;
        prm.ITER = 0;
        ASSERT_EQ(eos_call(), -1) << s.report;
        prm.KC = 1;
        prm.KCYC = 1;
        prm.ITER = 1;
        ASSERT_EQ(multi(), -1) << s.report;
        // a later iterate of the step
        for (i64 n = 1; n <= 4; ++n) {
            dx(n, 1) = 500.0 * double(n);
            dx(n, 3) = 1.0e-6 * double(n);
            dx(n, 6) = 0.1 * double(5 - n);
        }
        prm.ITER = 2;
        ASSERT_EQ(eos_call(), -1) << s.report;
        const double dtfor = prm.DTFOR;
        prm.DTFOR = 0.0;
        ASSERT_EQ(multi(), -1) << s.report;
        std::vector<double> change(7, 0.0);
        for (i64 n = 1; n <= 4; ++n)
            for (i64 K = 1; K <= prm.NEQ; ++K) change[size_t(K)] += elm.VOLUME(n) * r(n, K);
        prm.DTFOR = dtfor;
        ASSERT_EQ(multi(), -1) << s.report;
        // the mass leaving through the sinks: -DTFOR times the rates, over all components
        double total = 0.0, total_change = 0.0, total_scale = 0.0;
        for (i64 K = 1; K <= prm.NK; ++K) {
            total_change += change[size_t(K)];
            for (i64 n = 1; n <= 4; ++n) {
                total += elm.VOLUME(n) * r(n, K);
                total_scale += std::fabs(elm.VOLUME(n) * r(n, K));
            }
        }
        double rates = 0.0;
        for (i64 g = 1; g <= prm.NOGN; ++g) rates += gen.RATEOUT(g);
        if (c.wells) {
            EXPECT_LT(rates, 0.0);
        }
        // (the rate reported for a well on deliverability is that of its
        // last secondary set, a few parts in 1e9 away from the applied one)
        EXPECT_NEAR(total - total_change, -prm.DTFOR * rates, 1.0e-10 * total_scale + 1.0e-7 * std::fabs(prm.DTFOR * rates));
        for (i64 K = 1; K <= prm.NEQ; ++K) {
            if (c.wells) continue;  // the sinks take each component in its own share
            double sum = 0.0, scale = 0.0;
            for (i64 n = 1; n <= 4; ++n) {
                sum += elm.VOLUME(n) * r(n, K);
                scale += std::fabs(elm.VOLUME(n) * r(n, K));
            }
            if (scale == 0.0 && change[size_t(K)] == 0.0) continue;  // no brine in the gas
            // the flows are not negligible ...
            EXPECT_GT(scale, 10.0 * std::fabs(change[size_t(K)])) << "equation " << K;
            // ... and cancel to rounding
            EXPECT_NEAR(sum, change[size_t(K)], 1.0e-10 * scale) << "equation " << K;
        }
        reset_state();
        attach_memory_output(U_OUT, &s.report);
        s.report.clear();
        SetUp();
    }
}
