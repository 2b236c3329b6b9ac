// Common set-up of the assembly tests: radionuclide constants, run
// parameters, materials, elements and connections written directly into
// the state.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "qxf/multi.h"
#include "recordio/units.h"
#include "state/state.h"
#include "support/qxtest.h"
#include "radeq_defaults.h"

// Builds a small problem directly in the global state and assembles it with MULTI, without reading
// a deck. SetUp fixes the run parameters and two materials; a test then adds elements, connections
// and primary variables before it calls multi(). Elements must exist before they are connected,
// because connect copies their names. The accessors at the end go through index functions into the
// same global arrays, so a test can change a variable, assemble again and compare residuals and
// matrix entries.
class MultiFixture : public ::testing::Test {
protected:
    qxtest::Session s{"multi"};
    std::string vers, save;

    void SetUp() override {
        using namespace qx;
        attach_memory_output(U_VERS, &vers);
        attach_memory_output(U_SAVE, &save);
        qxfix::radeq_defaults();
        prm.GF = 0.0;
        prm.WUP = 1.0;
        prm.FOR = 1.0;
        prm.RE2 = 1.0;
        prm.DELTEX = prm.DELT = 1.0e5;
        // DTFOR is stored, not derived on use: a test that changes DELTEX or FOR has to set it
        // again. Here it is 1.0e5 * 1.0 = 1.0e5.
        prm.DTFOR = prm.DELTEX * prm.FOR;
        // the first iteration of the first time step
        prm.KC = 1;
        prm.KCYC = 1;
        prm.ITER = 1;
        sizes(5, 5, 6);
        prm.NM = 2;
        material(1, "ROCK1", 1.0e-12, 2.0);
        material(2, "ROCK2", 4.0e-12, 3.0);
    }
    void sizes(qx::i64 nk, qx::i64 neq, qx::i64 nb) { qxfix::radeq_sizes(nk, neq, nb); }
    void material(qx::i64 m, const char* name, double per, double kwet, double kdry = 1.0) {
        using namespace qx;
        mat.MAT(m).set(name);
        mat.DROK(m) = 2600.0;
        mat.POR(m) = 0.3;
        for (i64 i = 1; i <= 3; ++i) mat.PER(i, m) = per;
        mat.KWET(m) = kwet;
        mat.KDRY(m) = kdry;
        mat.SPHEAT(m) = 1000.0;
    }
    // Element n; active unless `inactive` (inactive elements follow the active ones).
    void element(qx::i64 n, const char* name, qx::i64 m = 1, double phi = 0.3, double vol = 10.0, bool inactive = false) {
        using namespace qx;
        elm.ELEM(n).set(name);
        elm.MATERIAL(n) = m;
        elm.POROSITY(n) = phi;
        elm.VOLUME(n) = vol;
        // Both counts only grow, to the highest index seen: active elements 1 and 2 and inactive 3
        // give NEL = 3, NELA = 2. An active element numbered after an inactive one would make NELA
        // cover both.
        if (n > prm.NEL) prm.NEL = n;
        if (!inactive && n > prm.NELA) prm.NELA = n;
    }
    qx::i64 connect(qx::i64 i1, qx::i64 i2, double d1, double d2, double area = 1.0, double beta = 0.0,
                    qx::i64 isot = 1) {
        using namespace qx;
        const i64 c = ++prm.NCON;
        con.CONEL1(c) = i1;
        con.CONEL2(c) = i2;
        con.CNAME1(c) = elm.ELEM(i1);
        con.CNAME2(c) = elm.ELEM(i2);
        con.DEL1(c) = d1;
        con.DEL2(c) = d2;
        con.AREA(c) = area;
        con.BETA(c) = beta;
        con.ISOT(c) = isot;
        return c;
    }
    // Gives -1 when MULTI returns normally, otherwise the status of the stop.
    int multi() {
        return s.call([] { qx::MULTI(); });
    }
    double& x(qx::i64 n, qx::i64 k) { return qx::elm.X(qx::ix_prim(n, k)); }
    double& dx(qx::i64 n, qx::i64 k) { return qx::elm.DX(qx::ix_prim(n, k)); }
    double r(qx::i64 n, qx::i64 K) const { return qx::lin.R(qx::ix_eq(n, K)); }
    double diag(qx::i64 n, qx::i64 K, qx::i64 L) const { return qx::lin.CO(qx::ix_diag(n, K, L)); }
    bool has(const std::string& text) const { return s.report.find(text) != std::string::npos; }
};
