/*
 * Turns an item's table of rates and enthalpies against time into one rate and one enthalpy for
 * the current step. TTAB has FINDL bisect the table for the start and then the end of the step,
 * and combines what it finds by the rule of MOP(12), through QINTER and HINTER when interpolating.
 * The routines pass their data through gen.TLOOK, NLOOK, ILOOK and FOUND, so a result must be used
 * or saved before the next FINDL. Table times must not decrease, because the bisection relies on
 * their order.
 */
#include "qxf/ttab.h"

#include "recordio/record.h"
#include "recordio/units.h"
#include "state/generation.h"
#include "state/indices.h"
#include "state/params.h"
#include "state/registry.h"

namespace qx {

namespace {

// Value of `table` at TLOOK between the points ILOOK and ILOOK+1.  Two
// points at one time (a jump) give the value of the point found.
double interpolate(const Arr1<double>& table, i64 off) {
    const i64 i = gen.ILOOK;
    const double t0 = gen.GTIME(off + i), t1 = gen.GTIME(off + i + 1);
    const double v0 = table(off + i);
    if (t1 == t0) return v0;
    return v0 + (table(off + i + 1) - v0) * (gen.TLOOK - t0) / (t1 - t0);
}

}  // namespace

void FINDL(i64 off) {
    static const Layout L_VERS(
        "(6X,'FINDL    1.0      22 JANUARY   1990',6X,'INTERPOLATE FROM A TABLE OF TIME-DEPENDENT DATA')");
    static const Layout L_OUTSIDE("(1X,E12.6,' IS OUTSIDE THE RANGE  (',E11.4,',',E11.4,')')");
    announce(Routine::FINDL, L_VERS);
    const double tl = gen.TLOOK;
    const double first = gen.GTIME(off + 1), last = gen.GTIME(off + gen.NLOOK);
    if (!(tl >= first && tl <= last)) {
        wr(U_OUT, L_OUTSIDE, tl, first, last);
        gen.FOUND = 0;
        return;
    }
    // mid rounds down and so stays below hi while lo < hi; a time equal to the last one thus ends
    // in the last interval. With times 0, 10, 20, 30 and TLOOK 12, mid goes 2, 3, 2 and the search
    // stops with ILOOK = 2.
    i64 lo = 1, hi = gen.NLOOK;
    for (;;) {
        const i64 mid = (lo + hi) / 2;
        gen.ILOOK = mid;
        const double d = tl - gen.GTIME(off + mid);
        if (d > 0) {
            lo = mid;
            if (hi - lo < 2) break;
        } else if (d == 0) {
            break;
        } else {
            hi = mid;
            if (mid < 2) break;
        }
    }
}

void QINTER(double& value, i64 off) {
    static const Layout L_VERS("(6X,'QINTER   1.0      22 JANUARY   1990',6X,'PERFORM LINEAR INTERPOLATION')");
    announce(Routine::QINTER, L_VERS);
    value = interpolate(gen.GRATE, off);
}

void HINTER(double& value, i64 off) {
    static const Layout L_VERS("(6X,'HINTER   1.0      22 JANUARY   1990',6X,'PERFORM LINEAR INTERPOLATION')");
    announce(Routine::HINTER, L_VERS);
    value = interpolate(gen.GENTH, off);
}

void TTAB(i64 g, i64 L, char TF, double& GX, double& EX, i64 /*unused*/) {
    static const Layout L_VERS(
        "(6X,'TTAB     1.0       5 November  1997',6X,'Interpolate sink/source rates and enthalpies from tables.')");
    static const Layout L_FAIL(
        "(' AT KCYC = ',I4,' EXCEED GENERATION TIME TABLE AT ELEMENT ',A5,' (SOURCE ',A5,') -- WILL REDUCE DELTE')");
    announce(Routine::TTAB, L_VERS);

    const i64 off = gen.GTABOFF(g);
    const bool with_h = TF != ' ';
    // 1 step function, 2 integral of the step function, otherwise linear
    const i64 rule = prm.MOP(12);
    // A failed lookup returns before GX and EX are written, so both keep the caller's values.
    auto fail = [&] {
        prm.STEPFAIL = SF_TABLE;
        wr(U_OUT, L_FAIL, prm.KCYC, gen.GNAME(g), gen.SOURCE(g));
    };
    // rate and enthalpy at the time last located
    auto at_point = [&](double& q, double& h) {
        if (rule == 1) {
            q = gen.GRATE(off + gen.ILOOK);
            if (with_h) h = gen.GENTH(off + gen.ILOOK);
        } else {
            QINTER(q, off);
            if (with_h) HINTER(h, off);
        }
    };

    const double tbeg = prm.SUMTIM, tfin = prm.SUMTIM + prm.DELTEX;
    // FINDL stores only 0, on failure, and never a sign of success, so a nonzero value has to be
    // in place before it is called.
    gen.FOUND = 16;
    gen.NLOOK = L;
    gen.TLOOK = tbeg;
    FINDL(off);
    if (gen.FOUND == 0) return fail();
    i64 i0 = 0;
    double g0 = 0, h0 = 0;
    if (rule == 2)
        i0 = gen.ILOOK;
    else
        at_point(g0, h0);

    gen.TLOOK = tfin;
    gen.NLOOK = L;
    FINDL(off);
    if (gen.FOUND == 0) return fail();

    if (rule != 2) {
        double g1 = 0, h1 = 0;
        at_point(g1, h1);
        GX = 0.5 * (g0 + g1);
        if (with_h) EX = 0.5 * (h0 + h1);
        return;
    }
    const i64 i1 = gen.ILOOK;
    auto time = [&](i64 i) { return gen.GTIME(off + i); };
    auto rate = [&](i64 i) { return gen.GRATE(off + i); };
    auto enth = [&](i64 i) { return with_h ? gen.GENTH(off + i) : 0.0; };
    if (i1 == i0) {
        GX = rate(i0);
        if (with_h) EX = enth(i0);
        return;
    }
    // partial first and last intervals, full intervals between them
    double q = (tfin - time(i1)) * rate(i1) + (time(i0 + 1) - tbeg) * rate(i0);
    // Rate times duration is an amount, and that times enthalpy an energy. With times 0, 10, 20,
    // rates 2 and 4 and a step from 5 to 15, q = 5*4 + 5*2 = 30 and GX = 30/10 = 3.
    double e = (tfin - time(i1)) * rate(i1) * enth(i1) + (time(i0 + 1) - tbeg) * rate(i0) * enth(i0);
    for (i64 j = i0 + 1; j <= i1 - 1; ++j) {
        const double dq = (time(j + 1) - time(j)) * rate(j);
        q += dq;
        e += dq * enth(j);
    }
    GX = q / prm.DELTEX;
    EX = 0;
    // The enthalpy is weighted by the amount; when the amounts sum to zero it stays 0 instead of
    // dividing by zero.
    if (with_h && q != 0) EX = e / q;
}

}  // namespace qx
