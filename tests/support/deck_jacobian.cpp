#include "support/deck_jacobian.h"

#include <gtest/gtest.h>

#include "petscsolv/session.h"
#include "qxcg22/quorax.h"
#include "qxf/multi.h"
#include "radeq/eos.h"
#include "state/state.h"
#include "support/qxtest.h"

namespace qxtest {

using namespace qx;

// Runs the deck in this process for a step and assembles once more at the
// state it reached: a Jacobian of the deck in the middle of a run.
qxgrid::System deck_jacobian(const std::string& name, const std::string& path) {
    qxgrid::System s;
    Session run(name);
    run.deck(with_steps(read_file(path), 1));
    int status = -1;
    const int stop = run.call([&] { status = QUORAX(); });
    EXPECT_EQ(stop, -1) << run.report;
    EXPECT_EQ(status, 0) << run.report;
    EXPECT_FALSE(petsc_running()) << "the run ends the PETSc session";
    for (i64 i = 1; i <= prm.NEL * prm.NK1; ++i) elm.DX(i) = 0.0;
    prm.ITER = 0;
    prm.KON = 1;
    EXPECT_EQ(run.call([] { EOS(); }), -1);
    prm.ITER = 1;
    prm.DTFOR = prm.DELTEX * prm.FOR;
    EXPECT_EQ(run.call([] { MULTI(); }), -1);
    s.neq = prm.NEQ;
    s.nela = prm.NELA;
    s.nel = prm.NEL;
    s.irn.assign(lin.IRN.at(1), lin.IRN.at(1) + lin.NZ);
    s.icn.assign(lin.ICN.at(1), lin.ICN.at(1) + lin.NZ);
    s.co.assign(lin.CO.at(1), lin.CO.at(1) + lin.NZ);
    s.rhs.assign(lin.R.at(1), lin.R.at(1) + s.n());
    return s;
}

}  // namespace qxtest
