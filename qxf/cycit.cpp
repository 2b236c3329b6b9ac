#include "qxf/cycit.h"

#include <cmath>
#include <csignal>
#include <limits>
#include <string>
#include <type_traits>

#include "qxcg22/lineq.h"
#include "qxcg22/second.h"
#include "domain/comm.h"
#include "domain/gather.h"
#include "qxf/ending.h"
#include "qxf/interrupt.h"
#include "qxf/multi.h"
#include "qxf/progress.h"
#include "qxf/wrifi.h"
#include "qxsolv/watch.h"
#include "radeq/balla.h"
#include "radeq/eos.h"
#include "radeq/fgtab.h"
#include "radeq/out.h"
#include "recordio/record.h"
#include "state/state.h"
#include "state/stop.h"

namespace qx {

namespace {

// Reductions of one time step that are tried before the run stops.
constexpr i64 kMaxReductions = 25;

// --- interruption by the user

static_assert(std::is_same_v<std::sig_atomic_t, int>, "the stop flag is written by a signal handler");

extern "C" void on_stop_signal(int sig) { note_stop_signal(sig); }

// --- element shown in the iteration and step lines

// Elements of the whole mesh: on several processes the element numbers of
// ELSTN and NER are those of the whole mesh.
i64 mesh_elements() { return dom.NPROC > 1 ? dom.NELG : prm.NEL; }

// ELST when the deck names one, else the element of the largest residual.
i64 shown_element() {
    if (prm.ELSTN > 0) return prm.ELSTN;
    if (prm.NER >= 1 && prm.NER <= mesh_elements()) return prm.NER;
    return mesh_elements() >= 1 ? 1 : 0;
}

// The step-failure code of every rank: the worst of them.
void agree_on_failure() { prm.STEPFAIL = max_over_ranks(prm.STEPFAIL); }

// The property update of the equation of state, its messages in the
// report and its failure agreed by every rank.
void update_properties() {
    begin_messages();
    EOS();
    forward_messages();
    agree_on_failure();
    // what the equation of state prints after its elements on one process
    // (nothing after a failure): the count of all ranks, then the table of
    // the secondary parameters in the order of the whole mesh
    if (dom.NPROC <= 1 || prm.STEPFAIL != SF_NONE) return;
    if (prm.MOP(5) >= 1) {
        const i64 negwat = sum_over_ranks(eos.NEGWAT);
        if (dom.RANK == 0) negative_water_line(negwat);
    }
    if (prm.MOP(5) >= 8) {
        begin_messages();
        print_secondary_parameters();
        forward_messages();
    }
}

void assemble() {
    begin_messages();
    MULTI();
    forward_messages();
}

// The writers of the report and of the files, on the whole mesh.
void out_and_balla() {
    OUT();
    BALLA();
}

// A step of the regular printout, every MCYPR steps (the deck reader makes
// MCYPR at least 1).
bool print_step() { return prm.MCYPR <= 1 || prm.KCYC % prm.MCYPR == 0; }

bool any_time_series() { return prm.FOFTCOUNT != 0 || prm.COFTCOUNT != 0 || prm.GOFTCOUNT != 0; }

// Heat-exchange coefficients of the semi-analytical heat loss, one per
// active element; nothing in this build computes them, so they are zero.
void heat_exchange_table() {
    static const Layout L_MSG("(' WRITE COEFFICIENTS FOR SEMI-ANALYTICAL HEAT LOSS CALCULATION ONTO FILE *TABLE*')");
    static const Layout L_COEF("(4E20.13)");
    rewind_unit(U_TABLE);
    wr(U_OUT, L_MSG);
    if (prm.NELA > 0) {
        Writer w(U_TABLE, L_COEF);
        for (i64 n = 1; n <= prm.NELA; ++n) w << 0.0;
    }
    // an older, longer table ends here
    endfile_unit(U_TABLE);
}

// The files of a run that ends: restart file and heat-exchange table.
void write_final_files() {
    WRIFI();
    if (prm.MOP(15) != 0) heat_exchange_table();
}
void final_files() { on_whole_mesh(Gather::all, write_final_files); }
// A run that stops after a failed step: the final printout, then the
// files, from one gather of the whole mesh.
void write_final_printout_and_files() {
    OUT();
    write_final_files();
}
void final_printout_and_files() { on_whole_mesh(Gather::all, write_final_printout_and_files); }

// A stop message of the report, also on the standard error stream.
template <class... A>
void stop_message(const Layout& L, A... a) {
    wr(U_OUT, L, a...);
    std::string text;
    Writer w(text, L);
    (void)(w << ... << a);
    w.finish();
    if (dom.RANK != 0) return;
    // without the blank records before the message
    std::size_t b = text.find_first_not_of('\n');
    if (b == std::string::npos) b = text.size();
    echo_on_stderr(std::string_view(text).substr(b));
}

// The user asked the run to stop: the attempt in progress is abandoned,
// SAVE receives the last converged state, and the run ends with a nonzero
// status (128 + the signal number, as a shell reports a signal).
[[noreturn]] void interrupted_stop() {
    static const Layout L_MSG(
        "(/,' +++++++++ RUN INTERRUPTED BY SIGNAL',I3,' AT (',I4,',',I3,') --- WRITE THE LAST CONVERGED STATE',"
        "' (TIME ',E12.6,' SECONDS) AND STOP EXECUTION')");
    const i64 sig = cyc.SIGNAL;
    // stopped before the first step of the run was counted: WRIFI takes
    // the last step counted as one that never ran
    if (prm.KC == 0) prm.KCYC += 1;
    progress_end();
    stop_message(L_MSG, sig, prm.KCYC, prm.ITER, prm.SUMTIM);
    final_files();
    rend.HOW = Ending::interrupted;
    tell_ending();
    processes_all_stop();
    stop_run(int(128 + sig));
}

// The signal that stops the run, 0 for none.  On several processes a
// signal reaches the ranks at different times, and may arrive on one of
// them while the others have already looked: the ranks decide on the
// largest signal over all ranks at this point alone, never on their own
// flag, so that they stop together or go on together.
i64 taken_signal(i64 sig) {
    if (sig != 0 && cyc.SIGNAL == 0) cyc.SIGNAL = int(sig);
    return sig;
}
i64 agreed_signal() {
    if (dom.NPROC <= 1) return cyc.SIGNAL;
    return taken_signal(max_over_ranks(i64(cyc.SIGNAL)));
}

// Ends the run when a signal has asked it to stop.  Called after every
// assembly, linear solve and equation-of-state call, before their STEPFAIL
// is looked at: a routine that gave up for the stop request (STEPFAIL =
// SF_INTERRUPTED) left nothing that may be taken as converged or failed.
void honour_stop() {
    if (agreed_signal() != 0) interrupted_stop();
}

// honour_stop, then the step-failure code of every rank agreed as the
// worst of them (agree_on_failure): both in one reduction.
void honour_stop_and_agree_on_failure() {
    if (dom.NPROC <= 1) {
        honour_stop();
        return;
    }
    i64 v[2] = {i64(cyc.SIGNAL), prm.STEPFAIL};
    max_over_ranks(v, 2);
    if (taken_signal(v[0]) != 0) interrupted_stop();
    prm.STEPFAIL = v[1];
}

// The assembly as the direct solver calls it to reassemble.
void assemble_for_solver() {
    MULTI();
    honour_stop();
}

// Snaps a time that ended within rounding of a target onto it, so that
// the end of the step lands exactly on a printout time or on TIMAX.  True
// when the step, which started at `from`, ends on the target.
bool land_on(double target, double from) {
    const double tol = 8.0 * std::numeric_limits<double>::epsilon() * std::fabs(target);
    if (std::fabs(prm.SUMTIM - target) <= tol) prm.SUMTIM = target;
    return prm.SUMTIM == target && from < target;
}

// --- one Newton iteration loop

enum class Outcome { converged, failed };

// Converged step: accept it, report it, ask for the printout when due.
void converged(bool& print) {
    static const Layout L_TEN(
        "(' +++++++++ FOR 10 CONSECUTIVE TIME STEPS HAVE',' CONVERGENCE ON ITER = 1',/,"
        "'           WRITE OUT CURRENT DATA, THEN STOP EXECUTION')");
    static const Layout L_STEP(
        "(1X,A5,'(',I4,',',I3,')',' ST = ',E12.6,' DT = ',E12.6,' DX1= ',E12.6,' DX2= ',E12.6,' T = ',F7.3,"
        "' P = ',F9.0,' S = ',E12.6)");
    prm.KON = 2;
    if (prm.MOP(15) > 0) QLOSS();
    CONVER();
    if (prm.ITER > 1) cyc.CONV1 = 0;
    if (prm.ITER == 1) cyc.CONV1 += 1;
    if (cyc.CONV1 >= 10) {
        wr(U_OUT, L_TEN);
        cyc.STOPNEXT = 1;
        // a convergence failure that raised the stop first is what ends the run
        if (rend.HOW != Ending::failure) rend.HOW = Ending::steady;
    }
    const i64 n = shown_element();
    if (n > 0) {
        const ShownValues v = shown_values(n);
        wr(U_OUT, L_STEP, v.name, prm.KCYC, prm.ITER, prm.SUMTIM, prm.DELTEX, v.dx1, v.dx2, v.t, v.x1, v.s);
    }
    if (any_time_series()) on_whole_mesh(Gather::series, FGTAB);
    if (cyc.STOPNEXT != 0 || cyc.PRTFLAG == 1 || print_step()) print = true;
}

// Iterations of one attempt at the step DELTEX.
Outcome iterate() {
    static const Layout L_ITER(
        "(' ...ITERATING...  AT [',I4,',',I3,'] --- DELTEX = ',E12.6,'   MAX. RES. = ',E12.6,'  AT ELEMENT ',A5,"
        "'  EQUATION ',I3)");
    static const Layout L_ITER2(
        "(31X,'     AT *',A5,'* ...   DX1= ',E12.6,' DX2= ',E12.6,' T = ',F7.3,' P = ',F9.0,' S = ',E12.6)");
    bool print = false;
    for (;;) {
        honour_stop();
        if (prm.ITER == 0) {
            if (cyc.KEEPDX == 0)
                for (i64 i = 1; i <= prm.NEL * prm.NK1; ++i) elm.DX(i) = 0.0;
            cyc.KEEPDX = 0;
        }
        prm.ITER += 1;
        prm.ITERC += 1;
        prm.DTFOR = prm.DELTEX * prm.FOR;
        double t0 = 0, t1 = 0, t2 = 0;
        SECOND(t0);
        assemble();
        SECOND(t1);
        cyc.TMULTI += t1 - t0;
        honour_stop_and_agree_on_failure();
        // a sink or source, or a property evaluation inside the assembly, failed
        if (prm.STEPFAIL != SF_NONE) return Outcome::failed;
        reduce_convergence();

        if (prm.RESMAX > prm.RE1) {
            if (prm.MOP(1) >= 1) {
                const i64 ner = prm.NER >= 1 && prm.NER <= mesh_elements() ? prm.NER : shown_element();
                if (ner > 0)
                    wr(U_OUT, L_ITER, prm.KCYC, prm.ITER, prm.DELTEX, prm.RESMAX, shown_values(ner).name, prm.KER);
            }
            if (prm.MOP(1) >= 2) {
                const i64 n = shown_element();
                if (n > 0) {
                    const ShownValues v = shown_values(n);
                    wr(U_OUT, L_ITER2, v.name, v.dx1, v.dx2, v.t, v.x1 + v.dx1, v.s);
                }
            }
            if (prm.ITER > prm.NOITE) return Outcome::failed;
            SECOND(t0);
            LINEQ();
            SECOND(t1);
            cyc.TLINEQ += t1 - t0;
            cyc.NEWTON += 1;
            honour_stop_and_agree_on_failure();
            if (prm.STEPFAIL != SF_NONE) return Outcome::failed;
            update_properties();
            SECOND(t2);
            cyc.TEOS += t2 - t1;
            honour_stop();
            if (prm.STEPFAIL != SF_NONE) return Outcome::failed;
        } else {
            converged(print);
        }

        if (prm.KDATA >= 10 && print_step()) print = true;
        if (print) on_whole_mesh(Gather::all, prm.KON == 2 ? out_and_balla : OUT);
        progress_update();
        if (prm.KON == 2) return Outcome::converged;
    }
}

// A failed attempt with a reduction factor that cannot shrink the step:
// the retries would never end, so the run stops as after too many
// reductions (final printout, restart file of the last converged state).
[[noreturn]] void reduction_impossible() {
    static const Layout L_STOP(
        "(/,/,' TIME STEP ',E12.6,' SECONDS AT (',I4,',',I3,') FAILED, AND REDLT = ',E12.6,' CANNOT REDUCE IT',"
        "' (REDLT MUST EXCEED 1)',/,/,' !!!!!!!!!! STOP EXECUTION !!!!!!!!!!')");
    progress_end();
    stop_message(L_STOP, prm.DELTEX, prm.KCYC, prm.ITER, prm.REDLT);
    final_printout_and_files();
    processes_all_stop();
    stop_run(1);
}

// A failed attempt: the next one uses DELTEX/REDLT.
void reduce() {
    static const Layout L_MOP16(
        "(/,' +++++++++ CONVERGENCE FAILURE ON TIME STEP #',I4,' WITH DT = ',E12.6,' SECONDS, FOLLOWING TWO STEPS',"
        "' THAT CONVERGED ON ITER = 1',/,'           STOP EXECUTION AFTER NEXT TIME STEP')");
    static const Layout L_REDUCE("(' +++++++++ REDUCE TIME STEP AT (',I4,',',I3,') ++++++++++++++++   NEW DELT = ',E12.6)");
    if (!(prm.REDLT > 1.0)) reduction_impossible();
    prm.DELT = prm.DELTEX / prm.REDLT;
    prm.STEPFAIL = SF_NONE;
    if (cyc.CONV1 >= 2 && prm.MOP(16) != 0) {
        wr(U_OUT, L_MOP16, prm.KCYC, prm.DELTEX);
        cyc.STOPNEXT = 1;
        rend.HOW = Ending::failure;
    }
    wr(U_OUT, L_REDUCE, prm.KCYC, prm.ITER, prm.DELT);
    cyc.NRED += 1;
}

// The 26th failure of one step: final printout, restart file, stop.
[[noreturn]] void too_many_reductions() {
    static const Layout L_STOP(
        "(/,/,' NO CONVERGENCE AFTER 25 REDUCTIONS OF TIME STEP SIZE',/,' LAST TIME STEP WAS ',E12.6,' SECONDS ',/,/,"
        "' !!!!!!!!!! STOP EXECUTION !!!!!!!!!!')");
    progress_end();
    stop_message(L_STOP, prm.DELTEX);
    tell_range_failure();
    final_printout_and_files();
    rend.HOW = Ending::reductions;
    tell_ending();
    processes_all_stop();
    stop_run(1);
}

// One time step: attempts until one converges.
void time_step() {
    cyc.NRED = 0;
    for (;;) {
        prm.ITER = 0;
        cyc.PRTFLAG = 0;
        if (prm.NPRTIM != 0) TSTEP();
        // a first step longer than the time left ends on TIMAX
        if (prm.TIMAX != 0 && prm.TIMAX - prm.SUMTIM < prm.DELT) prm.DELT = prm.TIMAX - prm.SUMTIM;
        prm.DELTEX = prm.DELT;
        prm.KON = 1;
        // a re-evaluation that failed leaves nothing to iterate from
        if (prm.STEPFAIL == SF_NONE && iterate() == Outcome::converged) return;
        reduce();
        if (cyc.NRED > kMaxReductions) too_many_reductions();
        restore_step_start();
        honour_stop();
        progress_update();
    }
}

// End conditions at the top of a step, in their order; each records the
// ending for the closing line (a stop after the next step has recorded
// its own).
bool run_ends() {
    const bool at_end = prm.TIMAX != 0 && prm.SUMTIM >= prm.TIMAX;
    if (cyc.STOPNEXT != 0) {
        // a steady state found on the last step is a run that reached its end
        if (at_end && rend.HOW == Ending::steady) rend.HOW = Ending::timax;
        return true;
    }
    if (at_end) {
        rend.HOW = Ending::timax;
        return true;
    }
    if (prm.KC > prm.MCYC) {
        rend.HOW = Ending::mcyc;
        return true;
    }
    if (prm.MSEC != 0) {
        double t = 0;
        SECOND(t);
        // rank 0's clock decides
        if (from_rank0(i64(t - prm.T0 > double(prm.MSEC) ? 1 : 0)) != 0) {
            rend.HOW = Ending::cpu;
            return true;
        }
    }
    return false;
}

}  // namespace

namespace {

void install_stop_handler(struct sigaction* old_int, struct sigaction* old_term) {
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    // a write to a pipe or terminal that the signal interrupts goes on
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, old_int);
    sigaction(SIGTERM, &sa, old_term);
}

}  // namespace

StopSignals::StopSignals() { install_stop_handler(&old_int_, &old_term_); }

void hold_stop_signals() { install_stop_handler(nullptr, nullptr); }

StopSignals::~StopSignals() {
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGTERM, &old_term_, nullptr);
}

void stop_if_interrupted() {
    if (!stop_requested()) return;
    if (cyc.RUNNING != 0) interrupted_stop();
    stop_before_cycle();
}

void restore_step_start() {
    prm.ITER = 0;
    // what the re-evaluation writes into DX (phase changes, clamped
    // fractions) belongs to the retried attempt, which starts from X + DX
    for (i64 i = 1; i <= prm.NEL * prm.NK1; ++i) elm.DX(i) = 0.0;
    prm.REEVAL = 1;
    update_properties();
    prm.REEVAL = 0;
    cyc.KEEPDX = 1;
}

void TSTEP() {
    static const Layout L_VERS(
        "(6X,'TSTEP    1.0       4 MARCH     1991',6X,'ADJUST TIME STEPS TO COINCIDE WITH USER-DEFINED TARGET',' TIMES')");
    announce(Routine::TSTEP, L_VERS);
    const i64 np = prm.NPRTIM;
    if (np <= 0 || prm.SUMTIM >= prm.PRTIME(np)) return;
    i64 i = 1;
    for (; i <= np; ++i) {
        const double t = prm.PRTIME(i);
        if (prm.SUMTIM == t) {
            // the previous step ended on this printout time
            if (prm.DTAFTER > 0 && prm.DTAFTER <= prm.DELT) prm.DELT = prm.DTAFTER;
            // the next printout time beyond it (a list out of order has
            // entries that are not)
            i64 j = i + 1;
            while (j <= np && prm.PRTIME(j) <= t) ++j;
            if (j > np) return;
            const double next = prm.PRTIME(j);
            if (prm.DELT + t < next) return;
            if (next - t <= prm.DELT) prm.DELT = next - t;
            cyc.PRTFLAG = 1;
            return;
        }
        if (prm.SUMTIM < t) break;
    }
    if (i > np) return;
    if (prm.PRTIME(i) <= prm.SUMTIM + prm.DELT) {
        prm.DELT = prm.PRTIME(i) - prm.SUMTIM;
        cyc.PRTFLAG = 1;
    }
}

void CONVER() {
    static const Layout L_VERS(
        "(/,6X,'CONVER   1.0       4 MARCH     1991',6X,'UPDATE PRIMARY VARIABLES AFTER CONVERGENCE IS ACHIEVED')");
    announce(Routine::CONVER, L_VERS);
    for (i64 n = 1; n <= prm.NELA; ++n) {
        const i64 m = elm.MATERIAL(n);
        const double T = elm.SECPAR(sp_temp(n, 1));
        const double dp = elm.DX(ix_prim(n, 1));
        elm.POROSITY(n) *= 1.0 + (T - elm.TLAST(n)) * mat.EXPAN(m) + dp * mat.COMPR(m);
        elm.PLAST(n) = elm.X(ix_prim(n, 1)) + dp;
        elm.TLAST(n) = T;
        for (i64 k = 1; k <= prm.NEQ; ++k) elm.X(ix_prim(n, k)) += elm.DX(ix_prim(n, k));
    }

    const double from = prm.SUMTIM;
    prm.SUMTIM += prm.DELTEX;
    // a step shortened to end on a printout time or on TIMAX ends there
    // exactly, not one rounding away; a step that reaches a printout time
    // only within rounding (its length not shortened) prints there as well
    for (i64 i = 1; i <= prm.NPRTIM; ++i)
        if (land_on(prm.PRTIME(i), from)) cyc.PRTFLAG = 1;
    if (prm.TIMAX != 0) land_on(prm.TIMAX, from);
    if (prm.TIMAX != 0 && prm.SUMTIM == prm.TIMAX) cyc.PRTFLAG = 1;

    const i64 next = prm.KC + 1;
    if (prm.NSTEPREC != 0 && next <= 8 * prm.NSTEPREC && next <= MAXSTEP && prm.STEPLIST(next) != 0) {
        prm.DELT = prm.STEPLIST(next);
    } else {
        prm.DELT = prm.DELTEX;
        if (prm.ITER <= prm.MOP(16)) prm.DELT = 2.0 * prm.DELTEX;
    }
    if (prm.TIMAX != 0 && prm.TIMAX - prm.SUMTIM <= prm.DELT) prm.DELT = prm.TIMAX - prm.SUMTIM;
    if (prm.DELTMX != 0 && prm.DELTMX <= prm.DELT) prm.DELT = prm.DELTMX;
}

void CYCIT() {
    static const Layout L_VERS("(/,6X,'CYCIT    1.01     28 May       1998',6X,'EXECUTIVE ROUTINE FOR MARCHING IN TIME')");
    static const Layout L_TOP("(/,' CYCIT ..........  KC =',I4,'  KCYC =',I4,'  DELT = ',E12.6,'  SUMTIM = ',E12.6,/)");
    announce(Routine::CYCIT, L_VERS);
    StopSignals signals;
    cyc.RUNNING = 1;
    // the direct solver reassembles through this before a fresh analysis
    lin.ASSEMBLE = assemble_for_solver;
    // a long linear solve shows its iterations on the progress line
    set_solve_show(progress_solve);

    prm.KC = 0;
    prm.SUMTIM = prm.TSTART0;
    prm.KON = 1;
    prm.DELT = prm.DELTEN;
    // the direct solver analyses afresh and counts from zero
    lin.IREUSE = 0;
    lin.MA = 0;
    lin.IPIV = 0;
    prm.STEPFAIL = SF_NONE;
    prm.ITER = 0;
    cyc.CONV1 = 0;
    cyc.STOPNEXT = 0;
    cyc.NRED = 0;
    cyc.KEEPDX = 0;
    update_properties();
    honour_stop();
    on_whole_mesh(Gather::all, BALLA);
    progress_start();

    for (;;) {
        prm.KCYC += 1;
        prm.KC += 1;
        if (prm.MOP(2) != 0) wr(U_OUT, L_TOP, prm.KC, prm.KCYC, prm.DELT, prm.SUMTIM);
        if (run_ends()) break;
        honour_stop();
        time_step();
        // on several processes the report passes through mpiexec: each
        // step reaches it at once (and is not lost if mpiexec is stopped)
        if (dom.NPROC > 1 && dom.RANK == 0) flush_all();
    }

    final_files();
    // after SAVE: the line shows the completed steps
    progress_end();
    // a signal during the final writes is honoured once SAVE is complete
    // (by every rank, once any of them has it)
    if (const i64 sig = agreed_signal(); sig != 0) {
        static const Layout L_LATE(
            "(/,' +++++++++ RUN INTERRUPTED BY SIGNAL',I3,' WHILE WRITING ITS FINAL FILES --- SAVE IS COMPLETE;',"
            "' STOP EXECUTION')");
        stop_message(L_LATE, sig);
        rend.HOW = Ending::interrupted;
        tell_ending();
        processes_all_stop();
        stop_run(int(128 + sig));
    }
}

}  // namespace qx
