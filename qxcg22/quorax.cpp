/*
 * Drives one simulation run from start to exit status. QUORAX takes the directory lock, writes the
 * report's opening pages, has the deck read, loads the model, runs the time cycle and closes the
 * report. On several processes the other ranks go through FOLLOW, whose calls mirror the
 * calculation part of QUORAX so that both sides meet in share_out_mesh and CYCIT. The two routines
 * communicate through shared state: NOSIM decides whether the cycle runs, and rend.HOW records the
 * ending that the last message and the status are based on.
 */
#include "qxcg22/quorax.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "qxcg22/flop.h"
#include "qxcg22/io.h"
#include "qxcg22/lineq.h"
#include "qxcg22/second.h"
#include "qxcg22/sinsub.h"
#include "domain/comm.h"
#include "domain/distribute.h"
#include "domain/gather.h"
#include "qxf/cycit.h"
#include "qxf/ending.h"
#include "qxf/indata.h"
#include "qxf/input.h"
#include "qxf/rfile.h"
#include "recordio/record.h"
#include "state/state.h"

namespace qx {

namespace {

// FORM_FEED goes into the A1 field that opens the layout, so the banner starts a new page; the
// option table and the summary of units use the same device.
void banner() {
    static const Layout L_BANNER(
        "(A1,/,/,"
        "20X,'   QQQQQ     UU    UU    OOOOO     RRRRRR       AAA     XX    XX',/,"
        "20X,'  QQ   QQ    UU    UU   OO   OO    RR   RR     AA AA     XX  XX ',/,"
        "20X,' QQ     QQ   UU    UU  OO     OO   RR   RR    AA   AA     XXXX  ',/,"
        "20X,' QQ     QQ   UU    UU  OO     OO   RRRRRR    AAAAAAAAA     XX   ',/,"
        "20X,' QQ   Q QQ   UU    UU  OO     OO   RR  RR    AA     AA    XXXX  ',/,"
        "20X,'  QQ   QQ     UU  UU    OO   OO    RR   RR   AA     AA   XX  XX ',/,"
        "20X,'   QQQQQ QQ    UUUU      OOOOO     RR    RR  AA     AA  XX    XX',/,/,"
        "20X,'QUORAX SIMULATES MULTIPHASE MULTICOMPONENT FLOW IN PERMEABLE MEDIA, INCLUDING HEAT FLOW',/,/,"
        "20X,72('*'),/,"
        "20X,'*',70X,'*',/,"
        "20X,'*',12X,'QUORAX VERSION 2.00 WITH EQUATION-OF-STATE MODULE RADEQ',3X,'*',/,"
        "20X,'*',12X,'LINEAR EQUATIONS: CONJUGATE GRADIENT PACKAGE QXCG2',8X,'*',/,"
        "20X,'*',70X,'*',/,"
        "20X,72('*'),/,/,"
        "20X,'NOTICE: THIS PROGRAM IS PROVIDED AS IS, WITHOUT WARRANTY OF ANY KIND.',/,"
        "20X,'RESULTS SHOULD BE CHECKED BY THE USER AGAINST INDEPENDENT ESTIMATES.',/)");
    wr(U_OUT, L_BANNER, FORM_FEED);
}

// The line after the mesh summary of a model larger than the default
// capacities: the capacities its arrays were given.
void sizing_line() {
    // Needs the counts of the loaded model, so it is called after RFILE. It prints nothing for a
    // model that fits the defaults, and at most one of its two lines otherwise.
    static const Layout L_SIZED("(' ARRAYS SIZED FOR',I8,' ELEMENTS,',I8,' CONNECTIONS')");
    static const Layout L_SIZED_GENER(
        "(' ARRAYS SIZED FOR',I8,' ELEMENTS,',I8,' CONNECTIONS,',I8,' SINKS/SOURCES,',I8,' TABLE POINTS')");
    // `d` holds the default capacities, used for the comparison only; the unqualified MNEL, MNCON,
    // MNOGN and MGTAB printed below are the capacities in force for this model.
    const Capacities& d = DEFAULT_CAP;
    // Connections are compared with the capacity less one, and the printed figure is reduced in
    // the same way. With a default MNCON of 101, a model of 100 connections prints nothing (100 >
    // 100 fails) and one of 101 gets the line.
    const bool mesh = prm.NEL > d.MNEL || prm.NCON > d.MNCON - 1;
    const bool items = prm.NOGN > d.MNOGN - 1 || gen.NGTAB > d.MGTAB;
    // Tested first because the longer line also carries the element and connection figures: a
    // model that exceeds both the mesh and the generation defaults is fully described by it.
    if (items)
        wr(U_OUT, L_SIZED_GENER, MNEL, MNCON - 1, MNOGN - 1, MGTAB);
    else if (mesh)
        wr(U_OUT, L_SIZED, MNEL, MNCON - 1);
}

// The capacity tables show the default capacities; a larger model is given
// larger arrays when it is loaded (sizing_line).
void capacity_tables() {
    static const Layout L_DIM(
        "(/,/,' PARAMETERS FOR FLEXIBLE DIMENSIONING OF MAJOR ARRAYS ','(MAIN PROGRAM) ARE AS FOLLOWS',/,/,"
        "' MNEL =',I7,'   MNCON =',I7,'   MNEQ =',I3,'   MNK =',I3,'   MNPH =',I3,'   MNB =',I3,"
        "'   MNOGN =',I5,'   MGTAB =',I6,/,' ',131('='))");
    static const Layout L_MAX1(
        "(/,' MAXIMUM NUMBER OF VOLUME ELEMENTS (GRID BLOCKS):',12X,'MNEL  =',I8,/,"
        "' MAXIMUM NUMBER OF CONNECTIONS (INTERFACES):',17X,'MNCON =',I8,/,"
        "' MAXIMUM LENGTH OF PRIMARY VARIABLE ARRAYS:',18X,'MPRIM =',I8,/,"
        "' MAXIMUM NUMBER OF GENERATION ITEMS (SINKS/SOURCES):',9X,'MNOGN =',I8)");
    static const Layout L_MAX2(
        "(' MAXIMUM NUMBER OF TABULAR (TIME-DEPENDENT) GENERATION DATA',': MGTAB =',I8,/,"
        "' LENGTH OF SECONDARY PARAMETER ARRAY:',24X,'MSEC  =',I8,/,"
        "' MAXIMUM NUMBER OF JACOBIAN MATRIX ELEMENTS:',17X,'MNZ   =',I8,/,/,"
        "' LARGE LINEAR EQUATION ARRAYS: LENGTH OF IRN IS',14X,'LIRN  =',I8,/,"
        "'                               LENGTH OF ICN AND CO IS',7X,'LICN  =',I8,/,/,' ',131('='))");
    static const Layout L_NOTE(
        "(/,' array dimensioning is made according to the needs of',' the conjugate gradient solvers',/,"
        "' when using MA28 or LUBAND, only a smaller-size problem can be',' accommodated',/,"
        "' restriction with MA28 is: ','{number of elements} + 2 * {number of connections} < {MNEL',"
        "' + 2* MNCON}/4',/,/,' ',131('='))");
    const Capacities& d = DEFAULT_CAP;
    // The arguments follow the order of the fields in the layout. Values taken from `d` are
    // defaults, while MNEQ, MNK, MNPH and MNB have no default counterpart here and are printed
    // directly.
    wr(U_OUT, L_DIM, d.MNEL, d.MNCON, MNEQ, MNK, MNPH, MNB, d.MNOGN, d.MGTAB);
    wr(U_OUT, L_MAX1, d.MNEL, d.MNCON, d.MPRIM, d.MNOGN);
    // MSEC comes from the run parameters, not from the defaults. QUORAX prints these tables before
    // INPUT reads the deck, so the value shown is the one held at that moment.
    wr(U_OUT, L_MAX2, d.MGTAB, prm.MSEC, d.MNZ, d.LIRN, d.LICN);
    wr(U_OUT, L_NOTE);
}

// The table of the option switches MOP with their current values.
void option_table() {
    static const Layout L_HEAD(
        "(A1,/,1X,131('*'),/,' *          ARRAY *MOP*',' ALLOWS TO GENERATE MORE PRINTOUT IN VARIOUS SUBROUTINES, AND',"
        "' TO MAKE SOME CALCULATIONAL CHOICES.           *',/,1X,131('*'),/)");
    static const Layout L_MOP1(
        "('   MOP(1)  =',I2,' *** ALLOWS TO GENERATE A SHORT PRINTOUT FOR EACH NEWTON-RAPHSON ITERATION',/,"
        "'                 = 0, 1, OR 2: GENERATE 0, 1, OR 2 LINES OF PRINTOUT',/,/,"
        "'                 MORE PRINTOUT IS GENERATED FOR MOP(I) > 0 IN THE FOLLOWING SUBROUTINES',"
        "' (THE LARGER MOP IS, THE MORE WILL BE PRINTED).',/)");
    static const Layout L_MOP2(
        "(' ','  MOP(2)  =',I2,' *** CYCIT    ','   MOP(3) =',I2,' *** MULTI    ','   MOP(4) =',I2,' *** QU    ',"
        "'   MOP(5) =',I2,' *** EOS    ','   MOP(6) =',I2,' *** LINEQ    ',/,'   MOP(8)  =',I2,' *** DISF (QXDM ONLY)',/)");
    static const Layout L_MOP7(
        "('   MOP(7)  =',I2,' *** IF UNEQUAL ZERO, WILL GENERATE A PRINTOUT OF INPUT DATA',/,/,/,"
        "' CALCULATIONAL CHOICES OFFERED BY MOP ARE AS FOLLOWS:',/)");
    static const Layout L_MOP9(
        "('   MOP(9)  =',I2,' *** CHOOSES FLUID COMPOSITION ON WITHDRAWAL (PRODUCTION).',/,"
        "'                 = 0: ACCORDING TO RELATIVE MOBILITIES.',/,"
        "'                 = 1: ACCORDING TO COMPOSITION IN PRODUCING ELEMENT.',/)");
    static const Layout L_MOP10(
        "('   MOP(10) =',I2,' *** CHOOSES INTERPOLATION FORMULA FOR DEPENDENCE OF THERMAL CONDUCTIVITY ON LIQUID',"
        "' SATURATION (SL).',/,"
        "'                 = 0: K = KDRY + SQRT(SL)*(KWET-KDRY)',/,"
        "'                 = 1: K = KDRY + SL*(KWET-KDRY)',/)");
    static const Layout L_MOP11(
        "('   MOP(11) =',I2,' *** CHOOSES EVALUATION OF MOBILITY AND ABSOLUTE PERMEABILITY AT INTERFACES.',/,"
        "'                 = 0: MOBILITIES ARE UPSTREAM WEIGHTED WITH WUP (DEFAULT IS WUP = 1.0);',"
        "' PERMEABILITY IS UPSTREAM WEIGHTED.',/,"
        "'                 = 1: MOBILITIES ARE AVERAGED BETWEEN ADJACENT ELEMENTS; PERMEABILITY IS UPSTREAM WEIGHTED.',/,"
        "'                 = 2: MOBILITIES ARE UPSTREAM WEIGHTED WITH WUP (DEFAULT IS WUP = 1.0);',"
        "' PERMEABILITY IS HARMONIC WEIGHTED.',/,"
        "'                 = 3: MOBILITIES ARE AVERAGED BETWEEN ADJACENT ELEMENTS; PERMEABILITY IS HARMONIC WEIGHTED.',/,"
        "'                 = 4: MOBILITY * PERMEABILITY PRODUCT IS HARMONIC WEIGHTED.',/)");
    static const Layout L_MOP12(
        "('   MOP(12) =',I2,' *** CHOOSES PROCEDURE FOR INTERPOLATING GENERATION RATES FROM A TIME TABLE.',/,"
        "'                 = 0: TRIPLE LINEAR INTERPOLATION.',/,"
        "'                 = 1: \"STEP FUNCTION\" OPTION.',/)");
    static const Layout L_MOP13(
        "('   MOP(13) =',I2,' *** QXDM ONLY.',' ASSIGNS VELOCITIES AND CONCENTRATION GRADIENTS AT BOUNDARY ELEMENTS.',/,"
        "'                 = 0: ZERO VELOCITY AND ZERO CONCENTRATION GRADIENT.',/,"
        "'                 = 1: NEAREST-NEIGHBOUR VELOCITY, ZERO CONCENTRATION GRADIENT.',/,"
        "'                 = 2: ZERO VELOCITY, NEAREST-NEIGHBOUR CONCENTRATION GRADIENT.',/,"
        "'                 = 3: NEAREST-NEIGHBOUR VELOCITY AND CONCENTRATION GRADIENT.',/)");
    static const Layout L_MOP14(
        "('   MOP(14) =',I2,' *** SPECIFIES THE HANDLING OF PIVOT FAILURES IN THE LINEAR EQUATION SOLUTION (MA28 only)',/,"
        "'                 = 0: PERFORM NEW MATRIX DECOMPOSITION AFTER A PIVOT FAILURE.',/,"
        "'                 > 0: IGNORE PIVOT FAILURE AND PROCEED.',/)");
    static const Layout L_MOP15(
        "('   MOP(15) =',I2,' *** ALLOWS TO SELECT A SEMI-ANALYTICAL HEAT EXCHANGE CALCULATION WITH CONFINING BEDS.',/,"
        "'                 = 0: NO SEMI-ANALYTICAL HEAT EXCHANGE.',/,"
        "'                 > 0: SEMI-ANALYTICAL HEAT EXCHANGE ENGAGED',"
        "' (WHEN A SPECIAL SUBROUTINE MODULE *QLOSS* IS PRESENT).',/)");
    static const Layout L_MOP16(
        "('   MOP(16) =',I2,' *** PERMITS TO CHOOSE TIME STEP SELECTION OPTION',/,"
        "'                 = 0: USE TIME STEPS EXPLICITLY PROVIDED AS INPUT.',/,"
        "'                 > 0: INCREASE TIME STEP BY AT LEAST A FACTOR 2, IF CONVERGENCE OCCURS IN .LE. MOP(16)',"
        "' ITERATIONS.',/)");
    static const Layout L_MOP17(
        "('   MOP(17) =',I2,' *** HANDLES SCALING OPTIONS.',/,"
        "'                 = 0: NO SCALING.',/,"
        "'                 = 7: SCALING.',/)");
    static const Layout L_MOP18(
        "('   MOP(18) =',I2,' *** ALLOWS TO SELECT HANDLING OF INTERFACE DENSITY.',/,"
        "'                 = 0: PERFORM UPSTREAM WEIGHTING FOR INTERFACE DENSITY.',/,"
        "'                 > 0: AVERAGE INTERFACE DENSITY BETWEEN THE TWO GRID BLOCKS; WHEN ONE OF THE TWO PHASE',"
        "' SATURATIONS IS ZERO,',/,'                      PERFORM UPSTREAM WEIGHTING.',/)");
    static const Layout L_MOP19(
        "('   MOP(19) =',I2,' *** is used in some EOS-modules for selecting different options',/,"
        "'   MOP(20) =',I2,' *** is used in some EOS-modules for selecting different options',/)");
    static const Layout L_MOP21(
        "('   MOP(21) =',I2,' *** PERMITS TO SELECT LINEAR EQUATION SOLVER',/,"
        "'                 = 0: DEFAULTS TO MOP(21) = 3',/,"
        "'                 = 1: DIRECT SOLVER - MA28',/,"
        "'                 = 2: DSLUBC, A BI-CONJUGATE GRADIENT SOLVER WITH INCOMPLETE LU PRECONDITIONING',/,"
        "'                 = 3: DSLUCS, A LANCZOS-TYPE BI-CONJUGATE GRADIENT SOLVER WITH INCOMPLETE LU',"
        "' PRECONDITIONING',/,"
        "'                 = 4: DSLUGM, A GENERALIZED MINIMUM RESIDUAL SOLVER WITH INCOMPLETE LU PRECONDITIONING',/,"
        "'                 = 5: DLUSTB, A STABILIZED BI-CONJUGATE GRADIENT SOLVER WITH INCOMPLETE LU PRECONDITIONING',/,"
        "'                 = 6: LUBAND, DIRECT BANDED LU SOLVER',/)");
    static const Layout L_MOP22(
        "('   MOP(22) =',I2,' *** QXDM ONLY.',' CHOOSES THE SUMMATION OF DUPLICATE JACOBIAN ENTRIES.',/,"
        "'                 = 0: SUMDUP2.',/,"
        "'                 = 1: SUMDUP.',/,"
        "'                 = 2: IF MATSLV = 1, USE MA28 INTERNAL SUMMATION.',/)");
    static const Layout L_MOP23(
        "('   MOP(23) =',I2,' *** QXDM ONLY.',' CHOOSES THE EFFECT OF NON-CONNECTED NEIGHBOUR BLOCKS ON DISPERSIVE FLUX.',/,"
        "'                 = 0: INCLUDE.',/,"
        "'                 = 1: NEGLECT.',/)");
    static const Layout L_MOP24(
        "('   MOP(24) =',I2,' *** PERMITS TO SELECT HANDLING OF MULTIPHASE DIFFUSIVE FLUXES AT INTERFACES',/,"
        "'                 = 0: HARMONIC WEIGHTING OF FULLY-COUPLED EFFECTIVE MULTIPHASE DIFFUSIVITY',/,"
        "'                 = 1: SEPARATE HARMONIC WEIGHTING OF GAS AND LIQUID PHASE DIFFUSIVITIES',/)");
    static const Layout L_END("(1X,131('*'))");
    // Read at the time of the call, after the deck and the model have been loaded. Values are
    // printed as they are held, with no check against the choices listed in the text.
    const auto& M = prm.MOP;
    wr(U_OUT, L_HEAD, FORM_FEED);
    wr(U_OUT, L_MOP1, M(1));
    // The six switches share one layout, so the order of arguments must match its fields. MOP(7)
    // is left out of the sequence because it has a layout of its own, which also introduces the
    // list of calculational choices.
    wr(U_OUT, L_MOP2, M(2), M(3), M(4), M(5), M(6), M(8));
    wr(U_OUT, L_MOP7, M(7));
    wr(U_OUT, L_MOP9, M(9));
    wr(U_OUT, L_MOP10, M(10));
    wr(U_OUT, L_MOP11, M(11));
    wr(U_OUT, L_MOP12, M(12));
    wr(U_OUT, L_MOP13, M(13));
    wr(U_OUT, L_MOP14, M(14));
    wr(U_OUT, L_MOP15, M(15));
    wr(U_OUT, L_MOP16, M(16));
    wr(U_OUT, L_MOP17, M(17));
    wr(U_OUT, L_MOP18, M(18));
    wr(U_OUT, L_MOP19, M(19), M(20));
    wr(U_OUT, L_MOP21, M(21));
    wr(U_OUT, L_MOP22, M(22));
    wr(U_OUT, L_MOP23, M(23));
    wr(U_OUT, L_MOP24, M(24));
    wr(U_OUT, L_END);
}

// The signal handlers and the hooks of the stop path for one run; a caller
// that runs several decks in one process (tests, fuzzing) gets its own back.
struct RunHooks {
    // As a member it is constructed before the constructor body and destroyed after the destructor
    // body, so the hooks are set and cleared while the signal handling object exists.
    StopSignals signals;
    RunHooks() {
        set_interrupt_hook(stop_if_interrupted);
        set_closing_hook(tell_fatal_ending);
    }
    // Clears both hooks instead of restoring earlier ones, so two objects of this type must not
    // overlap: the end of the inner one would leave the outer run without hooks.
    ~RunHooks() {
        set_interrupt_hook(nullptr);
        set_closing_hook(nullptr);
    }
    // A copy would clear the hooks in its own destructor while the run that set them was still
    // going on, so copying is ruled out.
    RunHooks(const RunHooks&) = delete;
    RunHooks& operator=(const RunHooks&) = delete;
};

// One run at a time in a working directory: a second one stops at once,
// before it has touched any file.
void lock_directory() {
    // The result is an error number, 0 when the lock was obtained. It is kept in a local variable,
    // so a failing getcwd below, which sets errno, cannot change the reason that is reported.
    const int err = lock_working_directory();
    if (err == 0) return;
    char cwd[PATH_MAX];
    // getcwd returns null when it fails, for example when the path is longer than the buffer; the
    // message then names the directory as \".\" so that the real error is still reported.
    const std::string dir = ::getcwd(cwd, sizeof cwd) ? cwd : ".";
    // EWOULDBLOCK means the lock is held elsewhere and gets a message the user can act on; other
    // errors are reported below with the system's own text.
    if (err == EWOULDBLOCK)
        fatal_error(" ***** THE WORKING DIRECTORY " + dir + " IS IN USE BY ANOTHER RUN (IT HOLDS THE LOCK ON FILE *" +
                    kLockFile + "*) --- STOP EXECUTION *****");
    fatal_error(" ***** CANNOT LOCK THE WORKING DIRECTORY " + dir + " (FILE *" + kLockFile + "*): " + std::strerror(err) +
                " --- STOP EXECUTION *****");
}

}  // namespace

// Copies the records collected on U_VERS into the report. It belongs after the calculation, since
// a routine that adds its record later would be missing from the list.
void summary_of_units() {
    static const Layout L_HEAD(
        "(A1,/,' ',131('*'),/,' *',129X,'*',/,' *',49X,'SUMMARY OF PROGRAM UNITS',' USED',51X,'*',/,' *',129X,'*',/,"
        "' ',131('*'),/,/,'       UNIT    VERSION     DATE                 COMMENTS',/,1X,131('_'),/)");
    static const Layout L_WORDS("(26A5)");
    static const Layout L_END("(/,/,1X,131('*'))");
    wr(U_OUT, L_HEAD, FORM_FEED);
    // The end mark goes behind the last record written, and the rewind then puts the unit at its
    // start. The order matters: an end mark written after the rewind would cut off the records
    // that are to be listed.
    endfile_unit(U_VERS);
    rewind_unit(U_VERS);
    Arr1<Text<5>, 26> words;
    for (;;) {
        // Blanked before each read so that a short record cannot leave words of the previous line
        // in the output. One line holds 26 words of 5 characters, 130 columns.
        words.fill(Text<5>());
        // The end test stands between reading and writing, so reaching the end prints no extra
        // line, and an empty unit gives only the heading and the closing rule.
        if (rd_eof(U_VERS, L_WORDS, run(words, 1, 26))) break;
        wr(U_OUT, L_WORDS, run(words, 1, 26));
    }
    wr(U_OUT, L_END);
}

// The run as seen by a rank other than 0. It reads no deck and writes no summary; it waits for
// rank 0, takes part in the cycle and returns 0 however the cycle ended, since the ending status
// is worked out in QUORAX.
int FOLLOW() {
    const RunHooks hooks;
    // nothing of this rank reaches a file; what the equation of state and
    // the assembly write for its elements goes to rank 0's report
    for (int u : {U_INCON, U_GENER, U_MESH, U_SAVE, U_TABLE, U_WFTAB, U_MINC, U_VERS, U_FOFT, U_GOFT, U_COFT, U_LINEQ})
        attach_memory_output(u, nullptr);
    keep_messages();
    report_as_usual();
    // Waits for rank 0's processes_release. When the answer is false there is no cycle to join,
    // and the rank leaves before share_out_mesh, which it would otherwise enter without its
    // partner.
    if (!processes_await()) return 0;
    // From here the calls must keep the order they have in QUORAX after the release: mesh, cycle,
    // end of the linear solver. A step added on one side only would put the ranks out of step.
    share_out_mesh();
    CYCIT();
    LINEQ_END();
    return 0;
}

// The run as seen by rank 0, or by the only process. The steps depend on each other through shared
// state, so their order is part of the logic; the return value is the ending status.
int QUORAX() {
    static const Layout L_MAIN_VERS(
        "(/,'      QUORAX   2.00      8 June      1999',6X,'MAIN PROGRAM',/,"
        "47X,'special version for conjugate gradient package QXCG2',/,"
        "47X,'includes definition of coordinate arrays',' and radiative heat transfer capability')");
    static const Layout L_TITLE_IN("(A80)");
    static const Layout L_TITLE_OUT("(/,1X,131('='),/,/,5X,'PROBLEM TITLE:  ',A80,/,/)");
    static const Layout L_MESH(
        "(/,' MESH HAS',I7,' ELEMENTS (',I7,' ACTIVE) AND',I7,' CONNECTIONS (INTERFACES)',' BETWEEN THEM',/,"
        "' GENER HAS',I6,' SINKS/SOURCES')");
    static const Layout L_PMOD("(' BLOCK-BY-BLOCK PERMEABILITY MODIFICATION IS IN EFFECT')");
    static const Layout L_TINPUT("(/,/,' END OF QUORAX INPUT JOB --- ELAPSED TIME = ',F8.4,' SECONDS',/)");
    static const Layout L_FINAL(
        "(/,/,' END OF QUORAX SIMULATION RUN --- ELAPSED TIME = ',F9.3,' SEC-- CALCULATION TIME = ',F9.3,"
        "' SEC-- DATA INPUT TIME = ',F8.3,' SEC',/,' WALL-CLOCK TIME OF THE RUN = ',F9.3,' SEC --- PROCESSES =',I4)");
    // where the calculation time of the Newton iterations went (on several
    // processes, rank 0's, as the calculation time above)
    static const Layout L_PHASES(
        "(' CPU SECONDS OF THE NEWTON ITERATIONS --- EOS = ',F9.3,' SEC-- MULTI = ',F9.3,' SEC-- LINEQ = ',F9.3,' SEC')");
    static const Layout L_EJECT("(A1)");

    // a signal stops the run cleanly from its start, also while the deck
    // is awaited on standard input; every stop tells how the run ended
    const RunHooks hooks;
    // Taken before the lock and the banner, whereas T0 is taken only after IO. The wall-clock
    // figure at the end therefore covers slightly more of the run than the elapsed time beside it.
    const double wall0 = wall_seconds();
    lock_directory();

    banner();
    capacity_tables();
    IO();
    // Zero point for TINPUT and for the elapsed time on the final line; both are differences from
    // T0.
    SECOND(prm.T0);
    // The main program's own record for the list that summary_of_units prints.
    wr(U_VERS, L_MAIN_VERS);
    enter(Routine::MAIN);

    // The title is read here, ahead of INPUT, which carries on with the deck from the record after
    // it.
    rd(U_IN, L_TITLE_IN, prm.TITLE);
    wr(U_OUT, L_TITLE_OUT, prm.TITLE);

    INPUT();
    // Interrupts are acted on at such points between stages, so a signal that arrives during input
    // takes effect once the stage is complete.
    stop_if_interrupted();
    FLOP();

    // Remembers that the loading branch was entered and TINPUT was set. NOSIM cannot tell this at
    // the end, because it may become nonzero during loading.
    bool loaded = false;
    if (prm.NOSIM == 0) {
        loaded = true;
        RFILE();
        stop_if_interrupted();
        wr(U_OUT, L_MESH, prm.NEL, prm.NELA, prm.NCON, prm.NOGN);
        sizing_line();
        if (prm.PMOPT != 0) wr(U_OUT, L_PMOD);
        SINSUB();
        if (prm.MOP(7) != 0) INDATA();
        double t;
        SECOND(t);
        // Input time runs from T0 to this point, so it includes loading the mesh and the optional
        // printout of input data.
        prm.TINPUT = t - prm.T0;
        wr(U_OUT, L_TINPUT, prm.TINPUT);
        option_table();
        stop_if_interrupted();
        // Tested a second time because loading may have set NOSIM. The mesh lines and the option
        // table are then still printed, but the cycle is left out.
        if (prm.NOSIM == 0) {
            // on several processes the mesh is shared out here and every
            // rank takes part in the cycle
            if (dom.NPROC > 1) {
                // The release comes first: the other ranks are held in processes_await and reach
                // their own share_out_mesh only after it.
                processes_release(true);
                share_out_mesh();
            }
            CYCIT();
        }
        // Outside the inner test, so it is also called when the model was loaded but the cycle was
        // left out.
        LINEQ_END();
    }
    // the deck asked for no simulation (ENDFI), or the loader could not
    // start one
    if (prm.NOSIM != 0 && rend.HOW != Ending::bypassed) rend.HOW = Ending::skipped;

    if (prm.VERSUM != 0) summary_of_units();

    double t;
    SECOND(t);
    const double total = t - prm.T0;
    // Without loading, the whole run counts as input. A total of 0.5 seconds then gives 0.5 for
    // input and 0.0 for calculation.
    if (!loaded) prm.TINPUT = total;
    // Calculation time is what remains after input: a total of 12.0 with TINPUT 2.0 prints 10.0.
    // It thus includes the option table and the summary of units as well as the cycle.
    wr(U_OUT, L_FINAL, total, total - prm.TINPUT, prm.TINPUT, wall_seconds() - wall0, i64(dom.NPROC));
    if (cyc.RUNNING != 0) wr(U_OUT, L_PHASES, cyc.TEOS, cyc.TMULTI, cyc.TLINEQ);
    wr(U_OUT, L_EJECT, FORM_FEED);
    finish_units();
    // a signal after the files were written still makes the run end as
    // interrupted
    if (cyc.SIGNAL != 0) rend.HOW = Ending::interrupted;
    // Called once rend.HOW has its final value, since a late signal overrides even a skipped or
    // bypassed ending; the status returned next is taken after the same point.
    tell_ending();
    return ending_status();
}

}  // namespace qx
