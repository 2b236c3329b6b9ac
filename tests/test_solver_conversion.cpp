// The conversion of the entry list to compressed columns (DS2Y), through the
// scratch lists and in place, against a plain reference on a table of
// entry lists: shuffled, repeated pairs, columns without their diagonal,
// empty columns, one unknown, reversed lists, long columns next to short
// ones, more columns than fit in one group of the distribution, and
// Jacobian-shaped grids.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "qxsolv/framework.h"
#include "solvers_grid.h"

using namespace qx;
using qxgrid::sz;

namespace {

struct Entry {
    i64 r, c;
    double v;
};
using List = std::vector<Entry>;

// Columns ascending; in each column its diagonal entry first (the first
// one of the list when the pair repeats), then the other entries by
// ascending row, equal pairs in the order of the list.
List reference(i64 n, const List& list) {
    std::vector<std::size_t> first_diagonal(sz(n + 1), list.size());
    for (std::size_t k = list.size(); k-- > 0;)
        if (list[k].r == list[k].c) first_diagonal[sz(list[k].c)] = k;
    const auto key = [&](std::size_t k) {
        const Entry& e = list[k];
        return std::make_tuple(e.c, first_diagonal[sz(e.c)] == k ? 0 : 1, e.r, k);
    };
    std::vector<std::size_t> order(list.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return key(x) < key(y); });
    List out;
    for (std::size_t k : order) out.push_back(list[k]);
    return out;
}

enum class Path { Scratch, InPlace };

struct Converted {
    bool ok = false;
    std::vector<i32> ia, ja;
    std::vector<double> a;
};

// The three lists as the solvers hand them over (ja long enough for the
// column pointers), converted along the given path.
Converted convert(i64 n, const List& list, Path path) {
    const i64 nz = i64(list.size());
    Converted t;
    t.ia.assign(sz(nz), 0);
    t.ja.assign(sz(std::max(nz, n + 2)), -7);
    t.a.assign(sz(nz), 0.0);
    for (std::size_t k = 0; k < list.size(); ++k) t.ia[k] = list[k].r, t.ja[k] = list[k].c, t.a[k] = list[k].v;
    // exactly enough scratch for the distribution, or only what the sort
    // in place needs
    const i64 liscr = path == Path::Scratch ? nz + 2 * n + 2 : 2 * n + 2;
    std::vector<i64> iscr(sz(liscr), -5);
    std::vector<double> rscr(sz(std::max<i64>(nz, 1)), -5.0);
    t.ok = DS2Y(n, nz, t.ia.data(), t.ja.data(), t.a.data(), iscr.data(), liscr, rscr.data(), nz);
    return t;
}

std::string show(const Entry& e) {
    return "(" + std::to_string(e.r) + ", " + std::to_string(e.c) + ", " + std::to_string(e.v) + ")";
}

// Column pointers, rows and values against the reference.  Along the path
// in place, the sort by column does not keep repeated pairs in list order:
// there only the values of each pair are compared as a set.
void expect_reference_order(i64 n, const List& list, Path path) {
    const i64 nz = i64(list.size());
    const Converted t = convert(n, list, path);
    ASSERT_TRUE(t.ok);
    const List want = reference(n, list);
    ASSERT_EQ(t.ja[0], 1);
    for (i64 j = 1; j <= n; ++j) {
        const i64 k0 = t.ja[sz(j - 1)], k1 = t.ja[sz(j)];
        ASSERT_LE(k0, k1) << "column " << j;
        for (i64 k = k0; k < k1; ++k) ASSERT_EQ(want[sz(k - 1)].c, j) << "column " << j << " at " << k;
    }
    EXPECT_EQ(t.ja[sz(n)], nz + 1);
    EXPECT_EQ(t.ja[sz(n + 1)], 0);
    for (i64 k = 1; k <= nz; ++k) {
        ASSERT_EQ(t.ia[sz(k - 1)], want[sz(k - 1)].r) << "entry " << k << ", want " << show(want[sz(k - 1)]);
        if (path == Path::Scratch) {
            ASSERT_EQ(t.a[sz(k - 1)], want[sz(k - 1)].v) << "entry " << k << ", want " << show(want[sz(k - 1)]);
        }
    }
    if (path == Path::InPlace) {
        std::map<std::pair<i64, i64>, std::multiset<double>> got, expected;
        for (i64 j = 1; j <= n; ++j)
            for (i64 k = t.ja[sz(j - 1)]; k < t.ja[sz(j)]; ++k) got[{t.ia[sz(k - 1)], j}].insert(t.a[sz(k - 1)]);
        for (const Entry& e : list) expected[{e.r, e.c}].insert(e.v);
        EXPECT_EQ(got, expected);
        bool repeats = false;
        for (const auto& [pair, values] : expected) repeats = repeats || values.size() > 1;
        if (!repeats) {
            for (i64 k = 1; k <= nz; ++k)
                ASSERT_EQ(t.a[sz(k - 1)], want[sz(k - 1)].v) << "entry " << k << ", want " << show(want[sz(k - 1)]);
        }
    }
}

// ------------------------------------------------------------ entry lists

double value_of(std::size_t k) { return 1.0 + double(k) * 0.25; }  // distinct, exact

List numbered(List l) {
    for (std::size_t k = 0; k < l.size(); ++k) l[k].v = value_of(k);
    return l;
}

List random_list(i64 n, double density, bool diagonals, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    List l;
    for (i64 c = 1; c <= n; ++c)
        for (i64 r = 1; r <= n; ++r)
            if ((r == c && diagonals) || (r != c && u(rng) < density)) l.push_back({r, c, 0.0});
    std::shuffle(l.begin(), l.end(), rng);
    return numbered(l);
}

// Every pair of a random pattern one to four times, diagonals included,
// in random order.
List repeated_pairs(i64 n, unsigned seed) {
    std::mt19937_64 rng(seed);
    List l;
    for (const Entry& e : random_list(n, 0.3, true, seed + 1)) {
        const int times = 1 + int(rng() % 4);
        for (int t = 0; t < times; ++t) l.push_back(e);
    }
    std::shuffle(l.begin(), l.end(), rng);
    return numbered(l);
}

// Columns sorted by row, as a converted list would hold them but the
// whole list backwards.
List reversed(i64 n) {
    List l;
    for (i64 c = 1; c <= n; ++c)
        for (i64 r = 1; r <= n; ++r)
            if (r == c || (r * 7 + c * 3) % 5 == 0) l.push_back({r, c, 0.0});
    std::reverse(l.begin(), l.end());
    return numbered(l);
}

// Every third column empty, and the last one.
List empty_columns(i64 n, unsigned seed) {
    List l;
    for (const Entry& e : random_list(n, 0.4, true, seed))
        if (e.c % 3 != 0 && e.c != n) l.push_back(e);
    return numbered(l);
}

// Half of the columns without their diagonal entry.
List missing_diagonals(i64 n, unsigned seed) {
    List l;
    for (const Entry& e : random_list(n, 0.25, true, seed))
        if (e.r != e.c || e.c % 2 == 0) l.push_back(e);
    return numbered(l);
}

// n = 600: the first 300 columns hold only their diagonal; column 301
// holds every row twice, column 302 every row in descending order, the
// rest a few rows each.  The long columns follow short ones and are
// longer than all the columns before them together.
List long_columns() {
    const i64 n = 600;
    List l;
    for (i64 c = 1; c <= 300; ++c) l.push_back({c, c, 0.0});
    for (int t = 0; t < 2; ++t)
        for (i64 r = 1; r <= n; ++r) l.push_back({r, 301, 0.0});
    for (i64 r = n; r >= 1; --r) l.push_back({r, 302, 0.0});
    for (i64 c = 303; c <= n; ++c) {
        l.push_back({c, c, 0.0});
        l.push_back({(c * 37) % n + 1, c, 0.0});
        l.push_back({(c * 11) % n + 1, c, 0.0});
    }
    std::mt19937_64 rng(5);
    std::shuffle(l.begin() + 300, l.end(), rng);
    return numbered(l);
}

// The assembly layout of the Jacobian: diagonal blocks first, then two
// blocks per connection.
List grid(qxgrid::GridShape g) {
    const qxgrid::System s = qxgrid::make_grid(g);
    List l;
    for (std::size_t k = 0; k < s.co.size(); ++k) l.push_back({s.irn[k], s.icn[k], s.co[k]});
    return l;
}

struct Case {
    const char* name;
    i64 n;
    std::function<List()> make;
};

const Case kCases[] = {
    {"shuffled", 40, [] { return random_list(40, 0.2, true, 1); }},
    {"dense shuffled", 17, [] { return random_list(17, 1.0, true, 2); }},
    {"repeated pairs", 30, [] { return repeated_pairs(30, 3); }},
    {"repeated diagonal before and after other rows", 3,
     [] { return numbered({{3, 3, 0}, {1, 3, 0}, {3, 3, 0}, {2, 3, 0}, {3, 3, 0}, {1, 1, 0}, {2, 2, 0}, {1, 3, 0}}); }},
    {"missing diagonals", 35, [] { return missing_diagonals(35, 4); }},
    {"no diagonal at all", 20, [] { return random_list(20, 0.3, false, 5); }},
    {"empty columns", 31, [] { return empty_columns(31, 6); }},
    {"one unknown", 1, [] { return numbered({{1, 1, 0}}); }},
    {"one unknown, repeated", 1, [] { return numbered({{1, 1, 0}, {1, 1, 0}, {1, 1, 0}}); }},
    {"reversed", 45, [] { return reversed(45); }},
    {"already in column order", 45,
     [] {
         List l = reversed(45);
         std::reverse(l.begin(), l.end());
         return l;
     }},
    {"more columns than one group", 700, [] { return random_list(700, 0.01, true, 7); }},
    {"long columns after short ones", 600, [] { return long_columns(); }},
    {"Jacobian of a 3-D grid", 4 * 5 * 3 * 6,
     [] { return grid({.nx = 4, .ny = 5, .nz = 3, .neq = 6, .inactive = 4, .seed = 8, .coupling = 10.0}); }},
    {"Jacobian of a 2-D grid with zero diagonals", 12 * 9 * 4,
     [] { return grid({.nx = 12, .ny = 9, .neq = 4, .inactive = 3, .zero_frac = 0.2, .seed = 9}); }},
    {"Jacobian of a 1-D grid, connections in order", 50 * 2,
     [] { return grid({.nx = 50, .neq = 2, .seed = 10, .shuffle = false}); }},
};

TEST(SolverConversion, BothPathsGiveTheReferenceOrder) {
    for (const Case& c : kCases)
        for (Path path : {Path::Scratch, Path::InPlace}) {
            SCOPED_TRACE(std::string(c.name) + (path == Path::Scratch ? ", through scratch" : ", in place"));
            expect_reference_order(c.n, c.make(), path);
        }
}

TEST(SolverConversion, BothPathsAgreeWhereNoPairRepeats) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const List l = c.make();
        const Converted s = convert(c.n, l, Path::Scratch), p = convert(c.n, l, Path::InPlace);
        ASSERT_TRUE(s.ok && p.ok);
        EXPECT_EQ(s.ia, p.ia);
        // the column pointers; past them the list is left to either path
        EXPECT_EQ(std::vector<i64>(s.ja.begin(), s.ja.begin() + c.n + 2),
                  std::vector<i64>(p.ja.begin(), p.ja.begin() + c.n + 2));
        std::map<std::pair<i64, i64>, int> count;
        bool repeats = false;
        for (const Entry& e : l) repeats = repeats || ++count[{e.r, e.c}] > 1;
        if (!repeats) {
            EXPECT_EQ(s.a, p.a);
        }
    }
}

TEST(SolverConversion, ConvertedListIsLeftAlone) {
    for (const Case& c : kCases)
        for (Path path : {Path::Scratch, Path::InPlace}) {
            SCOPED_TRACE(c.name);
            Converted t = convert(c.n, c.make(), path);
            ASSERT_TRUE(t.ok);
            const Converted before = t;
            const i64 nz = i64(t.ia.size());
            std::vector<i64> iscr(sz(nz + 2 * c.n + 2));
            std::vector<double> rscr(sz(nz));
            ASSERT_TRUE(DS2Y(c.n, nz, t.ia.data(), t.ja.data(), t.a.data(), iscr.data(), i64(iscr.size()),
                             rscr.data(), nz));
            EXPECT_EQ(t.ia, before.ia);
            EXPECT_EQ(t.ja, before.ja);
            EXPECT_EQ(t.a, before.a);
        }
}

TEST(SolverConversion, IndexOutsideTheMatrixLeavesTheListsUntouched) {
    const i64 n = 300;  // two groups of columns
    const List good = random_list(n, 0.02, true, 11);
    struct Bad {
        const char* what;
        std::size_t at;  // position in the list
        i64 r, c;
    };
    const Bad bads[] = {
        {"row 0 first", 0, 0, 5},          {"row n+1 last", good.size() - 1, n + 1, 5},
        {"negative row", good.size() / 2, -3, 7}, {"column 0", good.size() / 3, 4, 0},
        {"column n+1 last", good.size() - 1, 4, n + 1}, {"row and column beyond", 9, n + 9, n + 2},
    };
    for (const Bad& b : bads)
        for (Path path : {Path::Scratch, Path::InPlace}) {
            SCOPED_TRACE(b.what);
            List l = good;
            l[b.at].r = b.r;
            l[b.at].c = b.c;
            const Converted t = convert(n, l, path);
            EXPECT_FALSE(t.ok);
            for (std::size_t k = 0; k < l.size(); ++k) {
                ASSERT_EQ(t.ia[k], l[k].r) << k;
                ASSERT_EQ(t.ja[k], l[k].c) << k;
                ASSERT_EQ(t.a[k], l[k].v) << k;
            }
        }
}

}  // namespace
