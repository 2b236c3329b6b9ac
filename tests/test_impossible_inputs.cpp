// Inputs that make no physical sense stop the run at load with status 1,
// naming the item and its value; the values that carry a meaning (zero
// porosity, negative half-lives, the signs of SIGX and BETA, the negative
// DELTEN of a step list) run.  A porosity that pore compressibility drives
// out of [0, 1] fails the element, and the step is reduced.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/qxtest.h"

using namespace qxtest;

namespace {

bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// Two elements of sand with heat, liquid water at 1e5 Pa and 20 deg C.
const std::string kRock = "SAND     1     2600.      0.30    1.e-12    1.e-12    1.e-12       2.5     1000.\n";
// The 1 in columns 6-10 of kRock asks for this extra record. Its first field is the pore
// compressibility and its third, in columns 21-30, the dry conductivity.
const std::string kRock2 = "     1.e-8        0.       2.0\n";
// Second PARAM record. The tests rewrite three of its fields: DELTEN in columns 21-30, DELTMX in
// 31-40 and REDLT in 61-70.
const std::string kRecord2 = "        0.      1.e4      1.e3        0.A11 1                      4.\n";
const std::string kRecord3 = "     1.e-6\n";
const std::string kDep = "            1.0e5                  0.1                  0.0                  0.0\n";
// The first count asks for one further element, so this single record yields A11 1 and A11 2. In
// MESH they take records 2 and 3.
const std::string kEleme = "A11 1    1    1SAND        10.\n";
const std::string kConne = "A11 1A11 2                   1       0.5       0.5        1.        0.\n";
// The last two of the six SELEC value records. base_deck puts four blank records before them, to
// match the 6 it gives as the record count.
const std::string kHalfLives = "    1.e10     237.\n     5.e9     233.\n";

// The order and number of records matter, because the expected messages quote record numbers. With
// the title as record 1, kRock is record 3, kRock2 record 4, and the second PARAM record is record
// 18. A record added near the top shifts all of them.
std::string base_deck() {
    std::string d = "IMPOSSIBLE INPUTS\nROCKS\n" + kRock + kRock2 + "\n";
    d += "MULTI\n    5    6    2    8\n";
    d += "SELEC\n    6\n\n\n\n\n" + kHalfLives;
    d += "PARAM\n 8 1  10   0   1000000000000000000000000\n" + kRecord2 + kRecord3 + kDep;
    d += "              0.0                 20.0\n";
    d += "ELEME\n" + kEleme + "\nCONNE\n" + kConne + "\nSTART\nENDCY\n";
    return d;
}

// The deck with `from` replaced by `to` (from must occur).
std::string with(std::string deck, const std::string& from, const std::string& to) {
    // Only the first occurrence is replaced, so the text searched for has to be long enough not to
    // match an earlier record.
    const auto at = deck.find(from);
    // A missing text fails the test here but does not end it; the deck then goes on unchanged.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) deck.replace(at, from.size(), to);
    return deck;
}

// A record with `value` put in columns first..last (1-based).
std::string field(std::string record, std::size_t first, std::size_t last, const std::string& value) {
    // Right-justified to the full field width, so the old contents are wiped. An empty value
    // leaves the field blank, which is how the blank DELTEN case is made.
    const std::string v = rj(value, last - first + 1);
    if (!record.empty() && record.back() == '\n') record.pop_back();
    // A short record is padded up to the last column, since replace() throws when its start lies
    // beyond the end. kEleme stops at column 30, so setting columns 41-50 first adds 20 blanks.
    if (record.size() < last) record.append(last - record.size(), ' ');
    // As many characters are taken out as are put in, so the fields to the right keep their
    // columns.
    return record.replace(first - 1, v.size(), v) + "\n";
}

// Cases that need a second change nest the calls of with(). The modifier case adds a domain SEED
// to put the modifier in effect. The REDLT case sets the third PARAM record to 1.e-300 and injects
// into A11 1, so that a reduction is called for.
TEST(ImpossibleInputs, AreRejectedAtLoadNamingTheItemAndTheValue) {
    struct Case {
        const char* name;
        std::string deck;
        std::string message;
    };
    const std::string d = base_deck();
    // The record number counts the title, so the first ROCKS record is number 3.
    const std::string rocks_error = " ***** INPUT ERROR ON UNIT 5 (STANDARD INPUT), RECORD 3: ";
    const std::vector<Case> cases = {
        {"negative porosity", with(d, kRock, field(kRock, 21, 30, "-0.1")),
         rocks_error + "THE POROSITY (COLUMNS 21-30) OF DOMAIN *SAND * IS -1.00000E-01: IT MUST LIE IN [0, 1]"},
        {"porosity above 1", with(d, kRock, field(kRock, 21, 30, "1.5")),
         "THE POROSITY (COLUMNS 21-30) OF DOMAIN *SAND * IS 1.50000E+00: IT MUST LIE IN [0, 1]"},
        {"negative permeability", with(d, kRock, field(kRock, 41, 50, "-1.e-12")),
         rocks_error + "THE PERMEABILITY PER(2) (COLUMNS 41-50) OF DOMAIN *SAND * IS -1.00000E-12: IT MAY NOT BE NEGATIVE"},
        {"negative grain density", with(d, kRock, field(kRock, 11, 20, "-2600.")),
         "THE GRAIN DENSITY (COLUMNS 11-20) OF DOMAIN *SAND * IS -2.60000E+03: IT MAY NOT BE NEGATIVE"},
        {"negative conductivity", with(d, kRock, field(kRock, 61, 70, "-2.5")),
         "THE WET HEAT CONDUCTIVITY (COLUMNS 61-70) OF DOMAIN *SAND * IS -2.50000E+00: IT MAY NOT BE NEGATIVE"},
        {"negative dry conductivity", with(d, kRock2, "     1.e-8        0.      -2.0\n"),
         " ***** INPUT ERROR ON UNIT 5 (STANDARD INPUT), RECORD 4: THE DRY HEAT CONDUCTIVITY (COLUMNS 21-30) OF DOMAIN"
         " *SAND * IS -2.00000E+00: IT MAY NOT BE NEGATIVE"},
        {"negative heat capacity", with(d, kRock, field(kRock, 71, 80, "-1000.")),
         "THE GRAIN SPECIFIC HEAT (COLUMNS 71-80) OF DOMAIN *SAND * IS -1.00000E+03: IT MAY NOT BE NEGATIVE"},
        {"negative area", with(d, kConne, field(kConne, 51, 60, "-1.")),
         " ***** INPUT ERROR ON UNIT 4 (MESH), RECORD 6: THE INTERFACE AREA (COLUMNS 51-60) IS -1.00000E+00: IT MAY NOT BE"
         " NEGATIVE"},
        {"negative permeability modifier in effect",
         with(with(d, kRock2, kRock2 + "SEED     0\n"), kEleme, field(kEleme, 41, 50, "-2.")),
         " ***** THE PERMEABILITY MODIFIER OF ELEMENT *A11 1* IS -2.00000E+00: A MODIFIER IN EFFECT MAY NOT BE NEGATIVE"},
        {"initial porosity", with(d, "START\n", "START\nINCON\nA11 1           1.5\n" + kDep + "              0.0       20.0\n\n"),
         "RECORD 2: THE POROSITY (COLUMNS 16-30) IS 1.50000E+00: IT MUST LIE IN [0, 1]"},
        {"brine mass fraction", with(d, kDep, field(kDep, 21, 40, "1.5")),
         " ***** THE INITIAL BRINE MASS FRACTION XB OF ELEMENT *A11 1* IS 1.50000E+00: IT MUST LIE IN [0, 1]"},
        {"negative brine mass fraction", with(d, kDep, field(kDep, 21, 40, "-0.1")),
         "INITIAL BRINE MASS FRACTION XB OF ELEMENT *A11 1* IS -1.00000E-01"},
        {"negative DELTMX", with(d, kRecord2, field(kRecord2, 31, 40, "-1.")),
         "RECORD 18: DELTMX (COLUMNS 31-40) IS -1.00000E+00: THE LARGEST TIME STEP MAY NOT BE NEGATIVE"},
        {"blank DELTEN", with(d, kRecord2, field(kRecord2, 21, 30, "")),
         " ***** DELTEN = 0.00000E+00 WITH NO TIME-STEP LIST (OR A FIRST LISTED STEP OF 0): THE TIME STEPS WOULD HAVE"
         " NO LENGTH"},
        {"zero first step of a list", with(d, kRecord2, field(kRecord2, 21, 30, "-1.") + "        0.      1.e3\n"),
         " ***** DELTEN = 0.00000E+00 WITH NO TIME-STEP LIST"},
        {"REDLT of 1 when the step must be reduced",
         with(with(with(d, kRecord2, field(kRecord2, 61, 70, "1.")), kRecord3, "   1.e-300\n"), "START\n",
              "GENER\nA11 1inj 1                         MASS     1.e-3      1.e5\n\nSTART\n"),
         " FAILED, AND REDLT = 0.100000E+01 CANNOT REDUCE IT (REDLT MUST EXCEED 1)"},
    };
    // The message has to reach both the report and the error output, besides the status of 1.
    for (const Case& c : cases) {
        auto r = run_deck(c.deck, scratch_dir("impossible"));
        EXPECT_EQ(r.status, 1) << c.name << "\n" << r.report;
        EXPECT_TRUE(has(r.report, c.message)) << c.name << "\n" << r.report;
        EXPECT_TRUE(has(r.errors, c.message)) << c.name << "\n" << r.errors;
        // stopped at load, before any step (the failed step prints the
        // last converged state, as after 25 reductions)
        const bool at_load = c.message.find("REDLT") == std::string::npos;
        // The REDLT case is recognised by its message. It passes loading and fails in a step, so
        // output for step 1 must be there; for the other cases it must be missing.
        EXPECT_EQ(has(r.report, "OUTPUT DATA AFTER (   1,"), !at_load) << c.name;
    }
}

// Counterpart of the rejection test: these decks must end with status 0, so a check made too
// strict shows up here.
TEST(ImpossibleInputs, ValuesWithAMeaningRun) {
    struct Case {
        const char* name;
        std::string deck;
    };
    const std::string d = base_deck();
    // Several cases mirror a rejected one. The modifier of -2 is accepted here because no SEED
    // domain exists. The SEED record holds 5678 and -2 in the columns where SAND would be refused
    // for its porosity and permeability. REDLT of 1 passes as long as no step is reduced.
    const std::vector<Case> cases = {
        {"as it stands", d},
        {"zero porosity", with(d, kRock, field(kRock, 21, 30, "0."))},
        {"porosity 1", with(d, kRock, field(kRock, 21, 30, "1."))},
        {"negative half-lives", with(d, kHalfLives, "   -1.e10     237.\n    -5.e9     233.\n")},
        {"radiation only (SIGX < 0) and BETA < 0", with(d, kConne, field(field(kConne, 71, 80, "-1."), 61, 70, "-1."))},
        {"a step list", with(d, kRecord2, field(kRecord2, 21, 30, "-1.") + "      1.e3      2.e3\n")},
        {"REDLT of 1 with no reduction needed", with(d, kRecord2, field(kRecord2, 61, 70, "1."))},
        {"a negative modifier not in effect", with(d, kEleme, field(kEleme, 41, 50, "-2."))},
        {"the domain SEED with its parameters", with(d, kRock2, kRock2 + "SEED     0     1234.     5678.        1.       -2.\n")},
    };
    for (const Case& c : cases) {
        auto r = run_deck(c.deck, scratch_dir("meaningful"));
        EXPECT_EQ(r.status, 0) << c.name << "\n" << r.report << r.errors;
        EXPECT_TRUE(has(r.report, " WRITE FILE *SAVE* AFTER   ")) << c.name;
    }
}

// Porosities of SAVE, one per element.
std::vector<double> save_porosities(const std::string& text) {
    std::vector<double> phi;
    auto v = lines_of(text);
    for (std::size_t i = 1; i + 2 < v.size(); i += 3)
        if (v[i].size() >= 30 && v[i].substr(0, 5) != "+++  ") phi.push_back(std::strtod(v[i].substr(15, 15).c_str(), nullptr));
    return phi;
}

TEST(ImpossibleInputs, PorosityDrivenOutOfItsRangeFailsTheElement) {
    // porosity 0.9 and a pore compressibility of 1e-6 /Pa: water injected
    // into the first element raises its pressure by more than 1e5 Pa
    std::string d = with(base_deck(), kRock, field(kRock, 21, 30, "0.9"));
    // To first order the porosity grows by 0.9 * 1e-6 per Pa, so a rise of 1.2e5 Pa adds 0.108 and
    // gives 1.008.
    d = with(d, kRock2, "     1.e-6        0.       2.0\n");
    d = with(d, "START\n", "GENER\nA11 1inj 1                         MASS        1.      1.e5\n\nSTART\n");
    auto r = run_deck(d, scratch_dir("porosity-range"));
    // The number is printed with a leading zero, so a porosity from 1 to just under 2 begins with
    // 0.1.
    EXPECT_TRUE(has(r.report, " +++++++++   POROSITY AT ELEMENT *A11 1* BECOMES 0.1")) << r.report;
    EXPECT_TRUE(has(r.report, " (OUTSIDE 0 TO 1) THROUGH PORE COMPRESSIBILITY AND EXPANSIVITY --- REDUCE TIME STEP\n"
                              " +++++++++ REDUCE TIME STEP AT ("))
        << r.report;
    const std::vector<double> phi = save_porosities(read_file(r.dir + "/SAVE"));
    // An ASSERT, since phi[0] is read below and must exist.
    ASSERT_EQ(phi.size(), 2u) << read_file(r.dir + "/SAVE");
    for (double p : phi) {
        EXPECT_GE(p, 0.0);
        EXPECT_LE(p, 1.0);
    }
    // Above its starting value, which shows that the injection did act in the steps that were
    // kept.
    EXPECT_GT(phi[0], 0.9);
}

}  // namespace
