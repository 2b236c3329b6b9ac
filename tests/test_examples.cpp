// The example decks of examples/: each runs to its normal end, and each
// simulation shows what its header says it shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "qxf/input.h"
#include "support/qxtest.h"

using namespace qxtest;

namespace {

std::string example(const std::string& name) { return read_file(std::string(QX_SOURCE_DIR) + "/examples/" + name); }

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The simulated time of the restart record of SAVE.
double save_time(const std::string& save) {
    const auto at = save.find("\n+++  \n");
    if (at == std::string::npos) return -1.0;
    return std::strtod(save.substr(at + 7 + 30, 15).c_str(), nullptr);
}

TEST(Examples, EverySimulationReachesItsEndTime) {
    struct Case {
        const char* deck;
        double timax;
    };
    const Case cases[] = {
        {"heat1d.in", 8.64e5},      {"theis.in", 1.0e5},         {"decay_chain.in", 5.0e6},
        {"gas_injection.in", 1.728e6}, {"fractured.in", 3.1536e7},  {"two_layer.in", 6.0e6},
    };
    for (const Case& c : cases) {
        auto r = run_deck(example(c.deck), scratch_dir(std::string("example-") + c.deck));
        EXPECT_EQ(r.status, 0) << c.deck << r.errors;
        // standard error holds only the closing line
        EXPECT_EQ(r.errors.find("quorax: reached TIMAX at t = "), 0u) << c.deck << r.errors;
        EXPECT_EQ(count(r.errors, "\n"), 1u) << c.deck << r.errors;
        EXPECT_DOUBLE_EQ(save_time(read_file(r.dir + "/SAVE")), c.timax) << c.deck;
        EXPECT_EQ(r.report.find("NO CONVERGENCE AFTER 25 REDUCTIONS"), std::string::npos) << c.deck;
        EXPECT_EQ(r.report.find("BYPASS FLOW SIMULATION"), std::string::npos) << c.deck;
        EXPECT_TRUE(file_exists(r.dir + "/FOFT")) << c.deck;
        // the header lines of the deck are echoed as comments
        EXPECT_NE(r.report.find("Comments in Input Data"), std::string::npos) << c.deck;
    }
}

// Every deck of examples/ says after its title what it models and what to
// look at: records that are no keyword, which the reader keeps as comments.
TEST(Examples, EveryDeckStartsWithComments) {
    int decks = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(QX_SOURCE_DIR) + "/examples")) {
        if (entry.path().extension() != ".in") continue;
        ++decks;
        std::istringstream in(read_file(entry.path().string()));
        std::string line;
        std::getline(in, line);  // the title
        int comments = 0;
        while (std::getline(in, line)) {
            const std::string key = (line + "     ").substr(0, 5);
            bool keyword = false;
            for (const qx::DeckKeyword& kw : qx::deck_keywords()) keyword = keyword || key == kw.word;
            if (keyword || line.find_first_not_of(' ') == std::string::npos) break;
            ++comments;
        }
        EXPECT_GE(comments, 2) << entry.path().filename() << ": no description after the title";
    }
    EXPECT_GE(decks, 13);
}

TEST(Examples, MeshOnlyDecksEndNormally) {
    for (const char* deck : {"bypass.in", "radial.in", "minc.in"}) {
        auto r = run_deck(example(deck), scratch_dir(std::string("example-") + deck));
        EXPECT_EQ(r.status, 0) << deck << r.errors;
        EXPECT_NE(r.report.find("BYPASS FLOW SIMULATION"), std::string::npos) << deck;
        EXPECT_EQ(r.errors, "quorax: flow simulation bypassed (ENDFI)\n") << deck;
    }
}

TEST(Examples, GasPhaseAppearsAndDisappears) {
    auto r = run_deck(example("gas_injection.in"), scratch_dir("example-gas-phases"));
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_GT(count(r.report, "GAS PHASE EVOLVES AT ELEMENT *A1  1*"), 0u);
    EXPECT_GT(count(r.report, "GAS PHASE EVOLVES AT ELEMENT *A1 10*"), 0u) << "the gas moves downstream";
    EXPECT_GT(count(r.report, "GAS PHASE DISAPPEARS AT ELEMENT *A1  1*"), 0u) << "and dissolves again";
    // at the end the inlet block is liquid again: gas saturation 0 in SAVE
    // (a two-phase block would carry S+10 >= 10 as its fifth variable)
    const std::string save = read_file(r.dir + "/SAVE");
    const auto at = save.find("\nA1  1 ");
    ASSERT_NE(at, std::string::npos);
    const auto values = save.find('\n', at + 1) + 1;
    const auto second = save.find('\n', values) + 1;
    EXPECT_LT(std::strtod(save.substr(second, 20).c_str(), nullptr), 5.0);
}

TEST(Examples, FracturesCoolAheadOfTheMatrix) {
    auto r = run_deck(example("fractured.in"), scratch_dir("example-fractured"));
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(r.report.find("THE SECONDARY MESH HAS   40 ELEMENTS"), std::string::npos);
    // last FOFT record: fracture, first and innermost matrix shell of block 5
    const auto lines = lines_of(read_file(r.dir + "/FOFT"));
    ASSERT_FALSE(lines.empty());
    std::vector<double> t;
    std::string l = lines.back();
    for (std::size_t g = 0, at = 0; g < 3; ++g) {
        // groups: index, P, T, XB, XRN1, XRN2 after KCYC and the time
        for (int skip = 0; skip < (g == 0 ? 4 : 6); ++skip) at = l.find(',', at) + 1;
        t.push_back(std::strtod(l.c_str() + at, nullptr));
    }
    EXPECT_LT(t[0], 100.0) << "the fractures have cooled";
    EXPECT_LT(t[0], t[1]);
    EXPECT_LT(t[1], t[2]) << "the inner matrix lags behind";
    EXPECT_LT(t[2], 150.0);
}

}  // namespace
