/*
 * Reads the input deck block by block into the shared state until ENDCY or ENDFI. INPUT sets
 * defaults, then takes one record at a time, looks its first five columns up in kDeckKeywords and
 * hands over to the block's reader, which must consume exactly its own records so that the next
 * one read is a keyword again. Records without a keyword are kept as comments and echoed at the
 * end. Blocks may depend on earlier ones: PARAM, INDOM and DIFFU read as many values as the sizes
 * in force at that moment, so a MULTI block that changes those sizes has to come before them.
 */
#include "qxf/input.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "meshm/meshm.h"
#include "qxf/deckblocks.h"
#include "qxf/ending.h"
#include "qxf/formats.h"
#include "recordio/record.h"
#include "state/state.h"

namespace qx {

namespace {

// Opens a time-series file as it stands (or new) and rewinds it.
void open_series(int n, const char* name) {
    if (file_exists(name))
        open_old(n, name);
    else
        open_new(n, name);
    rewind_unit(n);
}

void read_param() {
    static const Layout L_REC1("(2I2,3I4,24I1,4E10.4)");
    static const Layout L_REC2("(4E10.4,A5,5X,3E10.4)");
    static const Layout L_STEPS("(8E10.4)");
    static const Layout L_REC3("(8E10.4)");
    static const Layout L_DEP("(4E20.13)");
    rd(U_IN, L_REC1, prm.NOITE, prm.KDATA, prm.MCYC, prm.MSEC, prm.MCYPR, run(prm.MOP, 1, 24), prm.DIFF0, prm.TEXP, prm.BE);
    rd(U_IN, L_REC2, prm.TSTART, prm.TIMAX, prm.DELTEN, prm.DELTMX, prm.ELST, prm.GF, prm.REDLT, prm.SCALE);
    if (prm.DELTMX < 0)
        fatal_input(U_IN, "DELTMX (COLUMNS 31-40) IS " + number_text(prm.DELTMX) +
                              ": THE LARGEST TIME STEP MAY NOT BE NEGATIVE (0 OR BLANK: NO LIMIT)");

    prm.NSTEPREC = 0;
    // A negative DELTEN is a record count, not a step. For example -3 makes NSTEPREC 3, reads 24
    // steps in three records and then replaces DELTEN by the first of them.
    if (prm.DELTEN < 0) {
        // a list of at most 100 steps: 12 records of 8
        if (-prm.DELTEN >= double(MAXSTEP / 8 + 1))
            fatal_input(U_IN, "THE TIME-STEP LIST OF BLOCK *PARAM* MAY HOLD AT MOST 12 RECORDS (100 TIME STEPS)");
        prm.NSTEPREC = i64(-prm.DELTEN);
        for (i64 i = 1; i <= prm.NSTEPREC; ++i) {
            i64 first = 8 * (i - 1) + 1;
            // Record i starts at entry 8 * (i - 1) + 1, so record 3 fills 17 to 24; the count is
            // clipped so that a record cannot run past MAXSTEP.
            i64 count = first + 7 <= MAXSTEP ? 8 : MAXSTEP - first + 1;
            rd(U_IN, L_STEPS, run(prm.STEPLIST, first, count));
        }
        // a negative value never stands as the first time step
        prm.DELTEN = prm.STEPLIST(1);
    }

    rd(U_IN, L_REC3, prm.RE1, prm.RE2, prm.U, prm.WUP, prm.WNR, prm.DFAC, prm.FOR);
    // From here a zero counts as "not given" and takes the default, so an actual zero cannot be
    // asked for in these fields. Negative values stay, except in WUP; RE2 < 0, for one, has a
    // meaning in the convergence test of MULTI.
    if (prm.NOITE == 0) prm.NOITE = 8;
    if (prm.KDATA == 0) prm.KDATA = 1;
    if (prm.MCYPR == 0) prm.MCYPR = 1;
    if (prm.REDLT == 0) prm.REDLT = 4.0;
    if (prm.SCALE == 0) prm.SCALE = 1.0;
    if (prm.RE1 == 0) prm.RE1 = 1.0e-5;
    if (prm.RE2 == 0) prm.RE2 = 1.0;
    if (prm.FOR == 0) prm.FOR = 1.0;
    // WUP = 1 gives the upstream element the whole weight in the flow terms: for flow from element
    // 2 into element 1, W1 = 1 - WUP = 0.
    if (prm.WUP <= 0) prm.WUP = 1.0;
    if (prm.WNR == 0) prm.WNR = 1.0;
    if (prm.U == 0) prm.U = 0.1;

    prm.KCYC = 0;
    prm.ITER = 0;
    prm.ITERC = 0;
    prm.TSTART0 = prm.TSTART;
    // The number of values depends on NKIN1 at this point, which is the default unless a MULTI
    // block has already been read.
    rd(U_IN, L_DEP, run(prm.DEP, 1, prm.NKIN1));
}

void read_multi() {
    static const Layout L_MULTI("(16I5)");
    i64 nk = 0, neq = 0, nph = 0, nb = 0, nkin = 0;
    // Read into locals first, so that the sizes in the state change only after the limits have
    // been checked.
    rd(U_IN, L_MULTI, nk, neq, nph, nb, nkin);
    // The state stores at most MNK components, MNEQ equations, MNPH
    // phases and MNB parameters per phase; which combinations the equation
    // of state accepts is its own check.
    if (nk < 1 || nk > MNK || neq < 1 || neq > MNEQ || nph < 1 || nph > MNPH || nb < 1 || nb > MNB || nkin < 0 || nkin > nk)
        fatal_input(U_IN, "BLOCK *MULTI* EXCEEDS THE CAPACITY OF THIS PROGRAM (NK 1..5, NEQ 1..6, NPH 1..2, NB 1..8, NKIN 0..NK)");
    prm.NK = nk;
    prm.NEQ = neq;
    prm.NPH = nph;
    prm.NB = nb;
    derive_sizes();
    // A zero NKIN means as many values as components. NK = 2 with NKIN = 0 gives NKIN = 2 and
    // NKIN1 = 3, the number of initial values read per element or domain.
    prm.NKIN = nkin == 0 ? prm.NK : nkin;
    prm.NKIN1 = prm.NKIN + 1;
}

void read_times() {
    static const Layout L_TIMES1("(2I5,3E10.4)");
    static const Layout L_TIMES("(8E10.4)");
    i64 nprtot = 0;
    double dtprint = 0;
    rd(U_IN, L_TIMES1, prm.NPRTIM, nprtot, prm.DTAFTER, dtprint);
    // The limits are checked before the list is read, since the count decides how many entries of
    // PRTIME are written.
    if (prm.NPRTIM > MAXPRT) fatal_input(U_IN, "BLOCK *TIMES* MAY GIVE AT MOST 100 PRINTOUT TIMES");
    if (prm.NPRTIM < 0) fatal_input(U_IN, "BLOCK *TIMES* GIVES A NEGATIVE NUMBER OF PRINTOUT TIMES");
    if (prm.NPRTIM > 0) rd(U_IN, L_TIMES, run(prm.PRTIME, 1, prm.NPRTIM));
    // Extends the list at equal intervals. Times 10 and 20 with nprtot = 4 and dtprint = 5 become
    // 10, 20, 25, 30. Without a positive interval, or with a total no larger than the list, the
    // times stay as read.
    if (nprtot > prm.NPRTIM && dtprint > 0) {
        if (nprtot > MAXPRT) fatal_input(U_IN, "BLOCK *TIMES* MAY ASK FOR AT MOST 100 PRINTOUT TIMES");
        // an extension of an empty list starts from time zero
        for (i64 i = prm.NPRTIM + 1; i <= nprtot; ++i) prm.PRTIME(i) = (i > 1 ? prm.PRTIME(i - 1) : 0.0) + dtprint;
        prm.NPRTIM = nprtot;
    }
}

void read_selec() {
    static const Layout L_IE("(16I5)");
    static const Layout L_FE("(8E10.4)");
    static const Layout L_WARN(
        "(' WWWWW WARNING WWWWW:',' IE(1) =',I5,' IN BLOCK *SELEC* IS TOO LARGE; CAN READ AT MOST',' 64 RECORDS',/)");
    rd(U_IN, L_IE, run(prm.IE, 1, 16));
    // IE(1) is the number of records of FE values, and one record is read even if it is 0 or
    // negative. FE(41), which MULTI needs for RADEQ, is the first value of record 6 (5 * 8 + 1),
    // so IE(1) must be at least 6 there.
    i64 nrec = prm.IE(1) > 1 ? prm.IE(1) : 1;
    if (nrec > 64) wr(U_OUT, L_WARN, nrec);
    // At most 64 * 8 = 512 values are read. Records beyond the 64th stay in the deck and reach the
    // keyword loop of INPUT.
    i64 nval = nrec >= 64 ? 512 : 8 * nrec;
    rd(U_IN, L_FE, run(prm.FE, 1, nval));
}

// Reads names of time-series selections until a blank one or the 100th.
template <int N>
i64 read_names(Arr1<Text<N>, MAXTSER>& names) {
    static const Layout L_NAME5("(A5)");
    static const Layout L_NAME10("(A10)");
    const Layout& f = N == 5 ? L_NAME5 : L_NAME10;
    i64 count = 0;
    // The limit is tested before reading, so a full list ends without a blank record; a blank that
    // follows it is then taken by INPUT as a comment.
    while (count < MAXTSER) {
        Text<N> name;
        rd(U_IN, f, name);
        if (name.is_blank()) break;
        names(++count) = name;
    }
    return count;
}

void read_chemp() {
    static const Layout L_CHEMP("(8E10.4)");
    // Values on each of the seven records, 32 in all. Record j fills column j of CHEMP from row 1,
    // and rows beyond its count are left untouched.
    static const i64 kCount[7] = {5, 5, 5, 5, 5, 4, 3};
    for (i64 j = 1; j <= 7; ++j) rd(U_IN, L_CHEMP, run(prm.CHEMP, 1, j, kCount[j - 1]));
}

void read_solvr() {
    static const Layout L_SOLVR("(I1,2X,A2,3X,A2,2(E10.4))");
    prm.SOLVRSET = 1;
    rd(U_IN, L_SOLVR, prm.MATSLV, prm.ZPROCS, prm.OPROCS, prm.RITMAX, prm.CLOSUR);
}

void echo_comments() {
    static const Layout L_HEAD(
        "(A1,/,23X,86('*'),/,23X,'*',84X,'*',/,23X,'*',5X,'Comments in Input Data (have ','encountered',I4,"
        "' records with unknown keywords)',4X,'*',/,23X,'*',30X,'(print up to 50 of them)',30X,'*',/,23X,'*',84X,'*',/,"
        "23X,86('*'),/,23X,'*',84X,'*')");
    static const Layout L_LINE("(23X,'*  ',A80,'  *')");
    static const Layout L_END("(23X,'*',84X,'*',/,23X,86('*'))");
    if (prm.NCOMM <= 0) return;
    wr(U_OUT, L_HEAD, FORM_FEED, prm.NCOMM);
    // NCOMM counts comments beyond the storage too, so the heading can name a larger number than
    // the lines that follow; the second condition keeps the loop within COMM.
    for (i64 i = 1; i <= prm.NCOMM && i <= MAXCOMM; ++i) wr(U_OUT, L_LINE, prm.COMM(i));
    wr(U_OUT, L_END);
}

// The deck ends here: the files written from its blocks and by the mesh
// maker take the place of the earlier ones.
void end_of_deck(bool bypass) {
    static const Layout L_ENDFI(
        "(/,' HAVE READ KEYWORD *ENDFI* IN FILE INPUT ---',' BYPASS FLOW SIMULATION   ',62('*'),/,"
        "' OPTIONAL  PRINTOUT OF INPUT DATA (FOR MOP(7).NE.0) IS',' AVAILABLE')");
    commit_unit_file(U_MESH);
    commit_unit_file(U_MINC);
    commit_unit_file(U_GENER);
    commit_unit_file(U_INCON);
    if (bypass) {
        wr(U_OUT, L_ENDFI);
        prm.NOSIM += 1;
        rend.HOW = Ending::bypassed;
    }
    echo_comments();
    // Left until the deck is complete because INDOM may stand before ROCKS, and its names can be
    // matched only once the domains are known.
    distribute_indom();
}

void read_foft() {
    prm.FOFTCOUNT = read_names(prm.FOFTNAME);
    if (prm.FOFTCOUNT > 0) open_series(U_FOFT, "FOFT");
}

void read_goft() {
    open_series(U_GOFT, "GOFT");
    prm.GOFTCOUNT = read_names(prm.GOFTNAME);
    // Tells a GOFT block without names (-1) from a deck without the block (0, set by INPUT).
    if (prm.GOFTCOUNT == 0) prm.GOFTCOUNT = -1;
}

void read_coft() {
    prm.COFTCOUNT = read_names(prm.COFTNAME);
    if (prm.COFTCOUNT > 0) open_series(U_COFT, "COFT");
}

// The keywords of the deck in the order they are compared; ENDCY and ENDFI
// end the deck and have no reader.
constexpr DeckKeyword kDeckKeywords[] = {
    {"PARAM", read_param},
    {"ELEME", read_eleme},
    {"CONNE", read_conne},
    {"GENER", read_gener},
    {"INCON", read_incon},
    {"START", [] { prm.STARTSET = 1; }},
    {"RESTA", [] {}},  // no effect
    {"ENDCY", nullptr},
    {"ENDFI", nullptr},
    {"ROCKS", read_rocks},
    {"MULTI", read_multi},
    {"TIMES", read_times},
    {"SELEC", read_selec},
    {"RPCAP", read_rpcap},
    {"MESHM", MESHM},
    {"INDOM", read_indom},
    {"NOVER", [] { prm.VERSUM = 0; }},
    {"FOFT ", read_foft},
    {"GOFT ", read_goft},
    {"DIFFU", read_diffu},
    {"COFT ", read_coft},
    {"CHEMP", read_chemp},
    {"SOLVR", read_solvr},
};

// Edits (a letter changed, added, dropped, or two neighbours swapped)
// that turn a into b, counted up to 2.
int edits(std::string_view a, std::string_view b) {
    // Both words may have at most 5 characters, or the 6 by 6 table overflows. Entry d[i][j] is
    // the number of edits that turn the first i letters of a into the first j of b.
    const std::size_t n = a.size(), m = b.size();
    int d[6][6] = {};
    for (std::size_t i = 0; i <= n; ++i) d[i][0] = int(i);
    for (std::size_t j = 0; j <= m; ++j) d[0][j] = int(j);
    for (std::size_t i = 1; i <= n; ++i)
        for (std::size_t j = 1; j <= m; ++j) {
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // Counts a swap of neighbours as one edit. GENRE against GENER would otherwise cost
            // two changed letters and not pass as a near miss.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return std::min(d[n][m], 2);
}

// A record without a keyword is a comment; one whose first columns come
// within one slip of a keyword (a misspelled GENER or TIMES silently
// changes the physics) is also told on the standard error stream.
void tell_near_keyword(const Text<5>& key) {
    std::string word(key.view());
    word.erase(word.find_last_not_of(' ') + 1);
    // Blank records and those that start with a blank, digit or sign are ordinary comments and
    // give no warning.
    if (word.empty() || !((word[0] >= 'A' && word[0] <= 'Z') || (word[0] >= 'a' && word[0] <= 'z'))) return;
    for (char& c : word)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    for (const DeckKeyword& kw : kDeckKeywords) {
        std::string_view k = kw.word;
        k = k.substr(0, k.find_last_not_of(' ') + 1);
        // Zero edits are possible here: INPUT compares the case as typed, so "gener" is no keyword
        // but equals GENER once in capitals.
        if (edits(word, k) > 1) continue;
        warn(Warning::keyword, "record " + std::to_string(unit(U_IN).recno) + " of the deck begins with \"" +
                                   printable(key.view()) + "\", which is no keyword (" + std::string(k) +
                                   "?): taken as a comment");
        // One warning per record, for the first match in table order: "DOFT" is one letter from
        // FOFT, GOFT and COFT, and FOFT is named.
        return;
    }
}

}  // namespace

void INPUT() {
    static const Layout L_VERS("(/,6X,'INPUT    1.50     25 May       2000',6X,'READ ALL DATA PROVIDED THROUGH FILE *INPUT*')");
    static const Layout L_KEY("(A5,A75)");
    announce(Routine::INPUT, L_VERS);

    // These counts and flags stay 0 for a block that is missing from the deck.
    prm.FOFTCOUNT = prm.GOFTCOUNT = prm.COFTCOUNT = 0;
    prm.STARTSET = 0;
    prm.DELTMX = 0;
    prm.NPRTIM = 0;
    mat.NINDOM = 0;
    prm.NOSIM = 0;
    prm.SOLVRSET = 0;
    prm.DIFFUSET = 0;
    prm.DEP.fill(0.0);
    prm.INCONBUF.fill(0.0);

    // Curve defaults that hold unless an RPCAP block replaces them.
    prm.IRPDEF = 5;
    prm.ICPDEF = 1;
    prm.CPDEF(1) = 0.0;
    prm.CPDEF(2) = 0.0;
    prm.CPDEF(3) = 1.0;

    // Gives the sizes for a deck without a MULTI block; NK1 is read from the result just below, so
    // this call has to come first.
    derive_sizes();
    prm.NKIN = prm.NK;
    prm.NKIN1 = prm.NK1;

    for (;;) {
        Text<5> key;
        Text<75> rest;
        rd(U_IN, L_KEY, key, rest);
        const DeckKeyword* found = nullptr;
        for (const DeckKeyword& kw : kDeckKeywords) {
            // All five columns must agree, trailing blank included, as in "FOFT ".
            if (key.view() == kw.word) {
                found = &kw;
                break;
            }
        }
        if (found == nullptr) {
            tell_near_keyword(key);
            prm.NCOMM += 1;
            if (prm.NCOMM <= MAXCOMM) {
                Text<80>& c = prm.COMM(prm.NCOMM);
                // The 5 key columns and the 75 others are joined again into the 80-column record.
                std::memcpy(c.c, key.c, 5);
                std::memcpy(c.c + 5, rest.c, 75);
            }
        } else if (found->read == nullptr) {
            // Only ENDCY and ENDFI have no reader; ENDFI also bypasses the simulation.
            end_of_deck(found->word == "ENDFI");
            return;
        } else {
            found->read();
        }
    }
}

std::span<const DeckKeyword> deck_keywords() { return kDeckKeywords; }

}  // namespace qx
