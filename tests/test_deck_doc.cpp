// The deck reference docs/deck.md against the deck reader: it describes
// every keyword the reader accepts and no other, and its worked example is
// the example deck that the example tests run.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "qxf/input.h"
#include "support/qxtest.h"

namespace {

const std::string kDoc = std::string(QX_SOURCE_DIR) + "/docs/deck.md";

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The first word of every level-3 heading in the section that describes
// the keyword blocks.
std::vector<std::string> documented_keywords(const std::string& doc) {
    std::vector<std::string> out;
    bool inside = false;
    for (const std::string& line : lines_of(doc)) {
        if (line.rfind("## ", 0) == 0) inside = line == "## The keyword blocks";
        if (!inside || line.rfind("### ", 0) != 0) continue;
        const std::string rest = line.substr(4);
        out.push_back(rest.substr(0, rest.find(' ')));
    }
    return out;
}

std::string reader_word(std::string_view w) {
    std::string s(w);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string joined(const std::set<std::string>& words) {
    std::string s;
    for (const std::string& w : words) s += (s.empty() ? "" : " ") + w;
    return s;
}

TEST(DeckReference, DescribesEveryKeywordOfTheReader) {
    const std::vector<std::string> doc = documented_keywords(qxtest::read_file(kDoc));
    ASSERT_FALSE(doc.empty()) << "no keyword headings under '## The keyword blocks' in " << kDoc;

    std::set<std::string> documented;
    for (const std::string& w : doc) EXPECT_TRUE(documented.insert(w).second) << w << " is described twice";
    std::set<std::string> accepted;
    for (const qx::DeckKeyword& kw : qx::deck_keywords()) {
        ASSERT_EQ(kw.word.size(), 5u) << "keywords fill columns 1-5";
        accepted.insert(reader_word(kw.word));
    }

    std::set<std::string> missing, extra;
    std::set_difference(accepted.begin(), accepted.end(), documented.begin(), documented.end(),
                        std::inserter(missing, missing.end()));
    std::set_difference(documented.begin(), documented.end(), accepted.begin(), accepted.end(),
                        std::inserter(extra, extra.end()));
    EXPECT_TRUE(missing.empty()) << "accepted by the reader, not described in docs/deck.md: " << joined(missing);
    EXPECT_TRUE(extra.empty()) << "described in docs/deck.md, not accepted by the reader: " << joined(extra);
}

// The reader compares the keywords as five exact characters, so the
// reference must not document one that a deck could never match.
TEST(DeckReference, KeywordsAreUpperCaseWords) {
    for (const qx::DeckKeyword& kw : qx::deck_keywords()) {
        const std::string w = reader_word(kw.word);
        EXPECT_GE(w.size(), 4u) << "'" << kw.word << "'";
        EXPECT_TRUE(std::all_of(w.begin(), w.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) << "'" << kw.word << "'";
    }
}

TEST(DeckReference, WorkedExampleIsTheExampleDeck) {
    const std::vector<std::string> doc = lines_of(qxtest::read_file(kDoc));
    const auto marker = std::find(doc.begin(), doc.end(), "<!-- two_layer.in -->");
    ASSERT_NE(marker, doc.end()) << "no worked example marked <!-- two_layer.in --> in " << kDoc;
    ASSERT_TRUE(marker + 1 != doc.end() && marker[1] == "```");
    std::string shown;
    for (auto it = marker + 2; it != doc.end() && *it != "```"; ++it) shown += *it + "\n";
    EXPECT_EQ(shown, qxtest::read_file(std::string(QX_SOURCE_DIR) + "/examples/two_layer.in"));
}

}  // namespace
