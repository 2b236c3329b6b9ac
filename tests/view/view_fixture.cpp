// Writes a run folder for the view tests with the program's own output
// routines: the deck (mesh maker, sinks/sources, time-series lists) is read
// and loaded as in a run, then a smooth made-up state is printed by OUT at
// three print times, FGTAB appends a record after every step, the step
// lines are written in the cycle's layout, and WRIFI writes SAVE.
//
//   view_fixture DECK OUTDIR
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "qxcg22/io.h"
#include "qxf/input.h"
#include "qxf/rfile.h"
#include "qxf/wrifi.h"
#include "radeq/fgtab.h"
#include "radeq/out.h"
#include "recordio/record.h"
#include "recordio/units.h"
#include "state/indices.h"
#include "state/secpar_positions.h"
#include "state/state.h"
#include "support/qxtest.h"

using namespace qx;
namespace fs = std::filesystem;

namespace {

// The made-up state at time t: a pressure that falls with depth and away
// from the injection corner, a warm plume, gas near the top, and the two
// radionuclides spreading from element 1.
void fill_state(double t) {
    const double s = t / 3.0e7;
    for (i64 n = 1; n <= prm.NEL; ++n) {
        const double x = elm.XCOORD(n), z = elm.ZCOORD(n);
        const double r = std::sqrt(x * x + z * z);
        const double p = 1.0e5 - 9.81e3 * z + 2.0e4 * s * std::exp(-r / 30.0);
        const double temp = 20.0 + 15.0 * s * std::exp(-r / 20.0);
        const double sg = std::max(0.0, 0.4 * s * (1.0 + z / 10.0));
        const double rn1 = 1.0e-6 * s * std::exp(-r / (5.0 + 20.0 * s));
        const double rn2 = 0.1 * rn1 * s;
        elm.X(ix_prim(n, 1)) = p;
        elm.X(ix_prim(n, C_BRINE)) = 0.01 * s;
        elm.X(ix_prim(n, C_RN1)) = rn1;
        elm.X(ix_prim(n, C_RN2)) = rn2;
        elm.X(ix_prim(n, C_AIR)) = sg > 0 ? 10.0 + sg : 0.0;
        elm.X(ix_prim(n, prm.NK1)) = temp;
        for (i64 k = 1; k <= prm.NK1; ++k) elm.DX(ix_prim(n, k)) = 1.0e-3 * elm.X(ix_prim(n, k));
        for (i64 ph = 1; ph <= 2; ++ph) {
            const bool gas = ph == PH_GAS;
            elm.SECPAR(sp_phase(n, 1, ph, PB_S)) = gas ? sg : 1.0 - sg;
            elm.SECPAR(sp_phase(n, 1, ph, PB_KR)) = gas ? sg * sg : (1.0 - sg) * (1.0 - sg);
            elm.SECPAR(sp_phase(n, 1, ph, PB_VIS)) = gas ? 1.8e-5 : 1.0e-3;
            elm.SECPAR(sp_phase(n, 1, ph, PB_RHO)) = gas ? 1.2 : 998.0 + 1.0e-6 * p;
            elm.SECPAR(sp_phase(n, 1, ph, PB_PC)) = gas ? 0.0 : -1.0e3 * sg;
            elm.SECPAR(sp_frac(n, 1, ph, C_BRINE)) = 0.01 * s;
            elm.SECPAR(sp_frac(n, 1, ph, C_RN1)) = gas ? 1.0e-3 * rn1 : rn1;
            elm.SECPAR(sp_frac(n, 1, ph, C_RN2)) = gas ? 1.0e-3 * rn2 : rn2;
            elm.SECPAR(sp_frac(n, 1, ph, C_AIR)) = gas ? 0.9 : 1.0e-5;
        }
        elm.SECPAR(sp_temp(n, 1)) = temp;
    }
    for (i64 c = 1; c <= prm.NCON; ++c) {
        const i64 a = con.CONEL1(c), b = con.CONEL2(c);
        if (a == 0 || b == 0) continue;
        // flow down the pressure difference: positive from element 2 into element 1
        const double dp = elm.X(ix_prim(b, 1)) - elm.X(ix_prim(a, 1)) - 9.81e3 * (elm.ZCOORD(a) - elm.ZCOORD(b));
        con.FLOPH(PH_LIQ, c) = 1.0e-7 * dp;
        con.FLOPH(PH_GAS, c) = 1.0e-9 * dp;
        con.FLOHEAT(c) = 4.2e5 * con.FLOPH(PH_LIQ, c);
        con.VELPH(PH_LIQ, c) = 1.0e-10 * dp;
        con.VELPH(PH_GAS, c) = 1.0e-12 * dp;
        for (i64 ph = 1; ph <= 2; ++ph)
            for (i64 k = 1; k <= 5; ++k) con.FLODIF(k, ph, c) = 1.0e-12 * double(k + 5 * ph) * s;
    }
    for (i64 g = 1; g <= prm.NOGN; ++g) {
        gen.RATEOUT(g) = gen.RATE(g) * (1.0 + 0.1 * s);
        gen.ENTHALPY(g) = 1.0e5 + 1.0e4 * s;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: view_fixture DECK OUTDIR\n", stderr);
        return 2;
    }
    const std::string deck = qxtest::read_file(argv[1]);
    const fs::path out = fs::absolute(argv[2]);
    fs::create_directories(out);
    int status;
    std::string report;
    {
        qxtest::Session s("view-fixture");
        s.deck(deck);
        static const Layout L_TITLE("(A80)");
        static const Layout L_STEP(
            "(1X,A5,'(',I4,',',I3,')',' ST = ',E12.6,' DT = ',E12.6,' DX1= ',E12.6,' DX2= ',E12.6,' T = ',F7.3,"
            "' P = ',F9.0,' S = ',E12.6)");
        status = s.call([] {
            rd(U_IN, L_TITLE, prm.TITLE);
            IO();
            INPUT();
            RFILE();
            const double prints[3] = {1.0e6, 1.0e7, 3.0e7};
            double t = 0.0, dt = 1.0e4;
            int q = 0;
            while (q < 3) {
                if (t + dt >= prints[q]) dt = prints[q] - t;
                t += dt;
                prm.KCYC += 1;
                prm.ITER = 1 + prm.KCYC % 4;
                prm.ITERC += prm.ITER;
                prm.SUMTIM = t;
                prm.DELTEX = dt;
                prm.KON = 2;
                fill_state(t);
                const i64 n = prm.ELSTN > 0 ? prm.ELSTN : 1;
                wr(U_OUT, L_STEP, elm.ELEM(n), prm.KCYC, prm.ITER, prm.SUMTIM, prm.DELTEX, elm.DX(ix_prim(n, 1)),
                   elm.DX(ix_prim(n, 2)), elm.SECPAR(sp_temp(n, 1)), elm.X(ix_prim(n, 1)), elm.SECPAR(sp_phase(n, 1, PH_GAS, PB_S)));
                FGTAB();
                if (t == prints[q]) {
                    OUT();
                    ++q;
                }
                dt *= 2.0;
            }
            prm.KCYC += 1;  // the cycle counts the step it does not take
            WRIFI();
            // the closing line of the main program
            static const Layout L_FINAL(
                "(/,/,' END OF QUORAX SIMULATION RUN --- ELAPSED TIME = ',F9.3,' SEC-- CALCULATION TIME = ',F9.3,"
                "' SEC-- DATA INPUT TIME = ',F8.3,' SEC',/,A1)");
            wr(U_OUT, L_FINAL, 0.0, 0.0, 0.0, FORM_FEED);
        });
        flush_all();
        report = s.report;
        for (const char* f : {"MESH", "MINC", "GENER", "SAVE", "FOFT", "COFT", "GOFT"})
            if (fs::exists(s.dir + "/" + f)) fs::copy_file(s.dir + "/" + f, out / f, fs::copy_options::overwrite_existing);
    }
    qxtest::write_file((out / "report.out").string(), report);
    if (status != -1) {
        std::fputs("view_fixture: the run stopped before its end\n", stderr);
        return 1;
    }
    return 0;
}
