// The partition of the element graph over P processes and the local-mesh
// lists of every part: on a fractured mesh from the mesh maker (fracture
// continuum and two matrix shells per block, boundary elements, several
// sources and a three-layer well on deliverability), and on small graphs
// set up by hand for the edge cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "domain/partition.h"
#include "loader_fixtures.h"
#include "state/state.h"
#include "support/qxtest.h"

using namespace qx;
using qxtest::rj;

namespace {

// ---------------------------------------------------------------- the fractured mesh

// Deck records of the primary mesh: (A5,10X,A5,2E10.4,10X,3E10.4) and
// (2A5,15X,I5,4E10.4).
std::string eleme(const std::string& name, const std::string& vol, double x, double y) {
    return name + std::string(10, ' ') + "    1" + rj(vol, 10) + std::string(20, ' ') + rj(std::to_string(x), 10) +
           rj(std::to_string(y), 10) + rj("0.", 10) + "\n";
}
std::string conne(const std::string& a, const std::string& b, int isot) {
    return a + b + std::string(15, ' ') + rj(std::to_string(isot), 5) + rj("5.", 10) + rj("5.", 10) + rj("100.", 10) +
           rj("0.", 10) + "\n";
}
// Primary block k = 1..20 of a 5 x 4 grid, row-major: "B01 1".."B20 1";
// the mesh maker names its fracture continuum " 01 1", its matrix shells
// "201 1" and "301 1".
std::string block(int k) { return "B" + std::string(k < 10 ? "0" : "") + std::to_string(k) + " 1"; }
std::string shell(int m, int k) { return (m == 1 ? std::string(" ") : std::to_string(m)) + block(k).substr(1); }
constexpr int NX = 5, NY = 4;

// The primary grid, three boundary blocks (zero volume, after every
// active block): BND 1 on the left column, BND 2 on the right one and
// joined to BND 1, BND 3 joined only to BND 2.
std::string primary_mesh() {
    std::string e = "ELEME\n";
    for (int k = 1; k <= NX * NY; ++k) e += eleme(block(k), "1000.", 10.0 * ((k - 1) % NX), 10.0 * ((k - 1) / NX));
    e += eleme("BND 1", "0.", -10, 0) + eleme("BND 2", "0.", 60, 0) + eleme("BND 3", "0.", 70, 0);
    std::string c = "CONNE\n";
    for (int k = 1; k <= NX * NY; ++k) {
        if ((k - 1) % NX + 1 < NX) c += conne(block(k), block(k + 1), 1);
        if (k + NX <= NX * NY) c += conne(block(k), block(k + NX), 2);
        if ((k - 1) % NX == 0) c += conne("BND 1", block(k), 1);
        if ((k - 1) % NX == NX - 1) c += conne(block(k), "BND 2", 1);
    }
    c += conne("BND 1", "BND 2", 1) + conne("BND 2", "BND 3", 1);
    return e + "\n" + c + "\n";
}

// Sources: an injection into the first fracture element, heat into a
// matrix shell, a three-layer deliverability well in blocks far apart
// (bottom layer first, it carries the layer count), a single-layer one,
// an item in a boundary block and one in an unknown element.
std::string gener() {
    std::string g = "GENER\n";
    auto item = [](const std::string& el, const std::string& src, int layers, const std::string& type,
                   const std::string& a, const std::string& b, const std::string& c) {
        return el + src + std::string(15, ' ') + rj(std::to_string(layers), 5) + std::string(5, ' ') + type + rj(a, 10) +
               rj(b, 10) + rj(c, 10) + "\n";
    };
    g += item(shell(1, 1), "INJ 1", 0, "COM1 ", "0.1", "1.e5", "");
    g += item(shell(2, 3), "HT  1", 0, "HEAT ", "100.", "", "");
    g += item(shell(1, 2), "WEL 1", 3, "DELV ", "1.e-12", "1.e5", "10.");
    g += item(shell(1, 13), "WEL 1", 1, "DELV ", "1.e-12", "1.e5", "10.");
    g += item(shell(1, 19), "WEL 1", 1, "DELV ", "1.e-12", "1.e5", "10.");
    g += item(shell(1, 16), "PRO 1", 0, "DELV ", "1.e-12", "1.e5", "");
    g += item("BND 2", "BND 1", 0, "COM1 ", "0.1", "1.e5", "");
    g += item("XXX 9", "UNK 1", 0, "COM1 ", "0.1", "1.e5", "");
    return g + "\n";
}

std::string fractured_deck() {
    return loader::rocks({{"PRIMA"}, {"FRACT"}, {"MATRX"}}) + primary_mesh() + "MESHM\nMINC\nPART ONE-D\n  3  1OUT " +
           rj("5.0", 10) + "\n" + rj("0.02", 10) + "\n\n" + loader::param() + gener() + "START\nENDCY\n";
}

i64 element_named(const std::string& name) {
    for (i64 n = 1; n <= prm.NEL; ++n)
        if (elm.ELEM(n) == std::string_view(name)) return n;
    return 0;
}

// ---------------------------------------------------------------- checks

std::vector<i64> as_vector(const Arr1<i64>& a, i64 n) {
    std::vector<i64> v;
    for (i64 i = 1; i <= n; ++i) v.push_back(a(i));
    return v;
}
bool increasing(const std::vector<i64>& v) { return std::adjacent_find(v.begin(), v.end(), std::greater_equal<i64>()) == v.end(); }
bool active(i64 n) { return n >= 1 && n <= prm.NELA; }

// The largest part may exceed the mean by METIS's 3 % and one group.
i64 balance_limit(i64 nela, int nparts, i64 heaviest_group) {
    const double mean = double(nela) / nparts;
    return i64(1.03 * mean) + heaviest_group;
}

i64 cut_connections(const Arr1<int>& part) {
    i64 cut = 0;
    for (i64 c = 1; c <= prm.NCON; ++c)
        if (active(con.CONEL1(c)) && active(con.CONEL2(c)) && part(con.CONEL1(c)) != part(con.CONEL2(c))) ++cut;
    return cut;
}

// Every property the local meshes of the P parts must have together:
// returns the lists of every part.
std::vector<LocalLists> check_parts(const Arr1<int>& part, int nparts, i64 heaviest_group, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(part.capacity(), prm.NEL);
    for (i64 n = 1; n <= prm.NEL; ++n) {
        EXPECT_GE(part(n), 0) << n;
        EXPECT_LT(part(n), nparts) << n;
    }
    std::vector<LocalLists> ls;
    ls.resize(std::size_t(nparts));
    std::vector<int> owners(std::size_t(prm.NEL + 1), 0), inactive_reports(std::size_t(prm.NEL + 1), 0);
    std::vector<int> conn_reports(std::size_t(prm.NCON + 1), 0), conn_holders(std::size_t(prm.NCON + 1), 0);
    std::vector<int> source_holders(std::size_t(prm.NOGN + 1), 0);
    for (int r = 0; r < nparts; ++r) {
        SCOPED_TRACE("rank " + std::to_string(r));
        LocalLists& l = ls[std::size_t(r)];
        local_lists(part, r, l);
        const auto owned = as_vector(l.owned, l.nowned), ghosts = as_vector(l.ghosts, l.nghosts),
                   inactive = as_vector(l.inactive, l.ninactive), conns = as_vector(l.conns, l.nconns),
                   sources = as_vector(l.sources, l.nsources);
        for (const auto* v : {&owned, &ghosts, &inactive, &conns, &sources}) EXPECT_TRUE(increasing(*v));
        EXPECT_LE(l.nowned, balance_limit(prm.NELA, nparts, heaviest_group));
        if (prm.NELA >= nparts && heaviest_group == 1) {
            EXPECT_GT(l.nowned, 0) << "no part is left empty";
        }

        const std::set<i64> own(owned.begin(), owned.end()), ghost(ghosts.begin(), ghosts.end()),
            inact(inactive.begin(), inactive.end());
        for (i64 n : owned) {
            EXPECT_TRUE(active(n));
            EXPECT_EQ(part(n), r);
            ++owners[std::size_t(n)];
        }
        // one layer of ghosts: exactly the active neighbours of owned
        // elements in other parts
        std::set<i64> layer, reached_inactive;
        for (i64 c = 1; c <= prm.NCON; ++c) {
            const i64 a = con.CONEL1(c), b = con.CONEL2(c);
            if (a == 0 || b == 0) continue;
            for (auto [x, y] : {std::pair{a, b}, std::pair{b, a}})
                if (own.count(x)) {
                    if (active(y) && !own.count(y)) layer.insert(y);
                    if (!active(y)) reached_inactive.insert(y);
                }
        }
        EXPECT_EQ(ghost, layer);
        for (i64 n : ghosts) EXPECT_NE(part(n), r);
        // the local mesh is closed: every end of a local connection and
        // the element of every local source is local
        auto local = [&](i64 n) { return own.count(n) + ghost.count(n) + inact.count(n) == 1; };
        for (std::size_t i = 0; i < conns.size(); ++i) {
            const i64 c = conns[i], a = con.CONEL1(c), b = con.CONEL2(c);
            EXPECT_TRUE(own.count(a) || own.count(b)) << "connection " << c << " has an owned end";
            EXPECT_TRUE(local(a) && local(b)) << "connection " << c;
            ++conn_holders[std::size_t(c)];
            if (l.conns_owned(i64(i) + 1) == 1) ++conn_reports[std::size_t(c)];
            EXPECT_EQ(l.conns_owned(i64(i) + 1) == 1, (active(a) ? part(a) : part(b)) == r) << "connection " << c;
        }
        for (i64 g : sources) {
            ++source_holders[std::size_t(g)];
            const i64 n = gen.GELEM(g);
            if (n != 0) {
                EXPECT_TRUE(local(n)) << "source " << g;
            }
            if (active(n)) {
                EXPECT_EQ(part(n), r) << "source " << g << " is on the rank of its element";
            }
        }
        for (i64 n : reached_inactive) EXPECT_EQ(inact.count(n), 1u) << "inactive " << n << " reached";
        for (std::size_t i = 0; i < inactive.size(); ++i) {
            const i64 n = inactive[i];
            EXPECT_FALSE(active(n));
            EXPECT_EQ(l.inactive_owned(i64(i) + 1) == 1, part(n) == r) << "inactive " << n;
            inactive_reports[std::size_t(n)] += l.inactive_owned(i64(i) + 1);
        }
    }
    for (i64 n = 1; n <= prm.NEL; ++n) {
        if (active(n)) {
            EXPECT_EQ(owners[std::size_t(n)], 1) << "active element " << n << " owned once";
        } else {
            EXPECT_EQ(inactive_reports[std::size_t(n)], 1) << "inactive element " << n << " reported once";
        }
    }
    for (i64 c = 1; c <= prm.NCON; ++c) {
        const i64 a = con.CONEL1(c), b = con.CONEL2(c);
        const bool held = a != 0 && b != 0 && (active(a) || active(b));
        EXPECT_EQ(conn_reports[std::size_t(c)], held ? 1 : 0) << "connection " << c << " reported once";
        EXPECT_EQ(conn_holders[std::size_t(c)] > 0, held) << "connection " << c;
    }
    for (i64 g = 1; g <= prm.NOGN; ++g) EXPECT_EQ(source_holders[std::size_t(g)], 1) << "source " << g << " held once";
    return ls;
}

struct FracturedMesh : ::testing::Test {
    qxtest::Session s{"partition-fractured"};
    void SetUp() override { ASSERT_EQ(loader::load(s, fractured_deck()), -1) << s.report; }
};

TEST_F(FracturedMesh, EveryPartHoldsAClosedLocalMesh) {
    // the loaded mesh is what the test is about
    ASSERT_EQ(prm.NELA, 3 * NX * NY);
    ASSERT_EQ(prm.NEL, prm.NELA + 3);
    ASSERT_EQ(prm.NOGN, 8);
    const i64 bnd1 = element_named("BND 1"), bnd2 = element_named("BND 2"), bnd3 = element_named("BND 3");
    ASSERT_GT(bnd1, prm.NELA);
    ASSERT_GT(bnd3, prm.NELA);
    const i64 well[] = {element_named(shell(1, 2)), element_named(shell(1, 13)), element_named(shell(1, 19))};
    for (i64 n : well) ASSERT_TRUE(active(n));
    ASSERT_EQ(gen.GELEM(8), 0) << "the item in an unknown element";

    for (int nparts = 1; nparts <= 4; ++nparts) {
        const std::string what = "P = " + std::to_string(nparts);
        SCOPED_TRACE(what);
        Arr1<int> part;
        partition_elements(nparts, part);
        const auto ls = check_parts(part, nparts, 3, what);
        // the well's layers stay in one part, with all three of its items
        EXPECT_EQ(part(well[0]), part(well[1]));
        EXPECT_EQ(part(well[0]), part(well[2]));
        const LocalLists& wl = ls[std::size_t(part(well[0]))];
        const auto wsrc = as_vector(wl.sources, wl.nsources);
        for (i64 g = 3; g <= 5; ++g) EXPECT_TRUE(std::count(wsrc.begin(), wsrc.end(), g)) << g;
        // boundary blocks: BND 1 with the part of its lowest active
        // neighbour, BND 3 (no active neighbour) with part 0; the
        // connections BND 1 - BND 2 - BND 3 are nobody's
        i64 lowest = 0;
        for (i64 c = 1; c <= prm.NCON; ++c)
            for (auto [x, y] : {std::pair{con.CONEL1(c), con.CONEL2(c)}, std::pair{con.CONEL2(c), con.CONEL1(c)}})
                if (x == bnd1 && active(y) && (lowest == 0 || y < lowest)) lowest = y;
        EXPECT_EQ(part(bnd1), part(lowest));
        EXPECT_EQ(part(bnd3), 0);
        // the item in BND 2 and the one in no element
        const LocalLists& bl = ls[std::size_t(part(bnd2))];
        const auto bsrc = as_vector(bl.sources, bl.nsources);
        EXPECT_EQ(std::count(bsrc.begin(), bsrc.end(), 7), 1);
        EXPECT_EQ(ls[0].sources(ls[0].nsources), 8);
        // the same partition every time
        Arr1<int> again;
        partition_elements(nparts, again);
        for (i64 n = 1; n <= prm.NEL; ++n) ASSERT_EQ(again(n), part(n)) << n;
    }
}

TEST_F(FracturedMesh, OneProcessHoldsTheWholeMesh) {
    Arr1<int> part;
    partition_elements(1, part);
    LocalLists l;
    local_lists(part, 0, l);
    EXPECT_EQ(l.nowned, prm.NELA);
    EXPECT_EQ(l.nghosts, 0);
    EXPECT_EQ(l.ninactive, prm.NEL - prm.NELA);
    EXPECT_EQ(l.nsources, prm.NOGN);
    // every connection but the two between boundary blocks
    EXPECT_EQ(l.nconns, prm.NCON - 2);
    for (i64 i = 1; i <= l.nconns; ++i) EXPECT_EQ(l.conns_owned(i), 1);
}

// ---------------------------------------------------------------- small graphs

// A mesh of nela active and ninactive inactive elements with the given
// connections and generation items, set into the state directly.
struct Item {
    i64 elem;
    i64 layers = 0;
    bool deliverability = false;
};
void set_mesh(i64 nela, i64 ninactive, const std::vector<std::pair<i64, i64>>& conns, const std::vector<Item>& items = {}) {
    prm.NEL = nela + ninactive;
    prm.NELA = nela;
    prm.NCON = i64(conns.size());
    prm.NOGN = i64(items.size());
    size_state(prm.NEL, prm.NCON, prm.NOGN, 0);
    for (i64 c = 1; c <= prm.NCON; ++c) {
        con.CONEL1(c) = conns[std::size_t(c - 1)].first;
        con.CONEL2(c) = conns[std::size_t(c - 1)].second;
    }
    for (i64 g = 1; g <= prm.NOGN; ++g) {
        const Item& it = items[std::size_t(g - 1)];
        gen.GELEM(g) = it.elem;
        gen.GTABN(g) = it.layers;
        gen.GKIND(g) = it.deliverability ? gk_deliverability() : 1;
    }
}
std::vector<std::pair<i64, i64>> chain(i64 first, i64 last) {
    std::vector<std::pair<i64, i64>> c;
    for (i64 n = first; n < last; ++n) c.push_back({n, n + 1});
    return c;
}
std::vector<i64> counts(const Arr1<int>& part, int nparts) {
    std::vector<i64> k(std::size_t(nparts), 0);
    for (i64 n = 1; n <= prm.NELA; ++n) ++k[std::size_t(part(n))];
    return k;
}

TEST(Partition, GraphsOfUnusualShape) {
    struct Case {
        const char* what;
        i64 nela, ninactive;
        std::vector<std::pair<i64, i64>> conns;
        int nparts;
        i64 max_cut;
        std::vector<i64> counts;  // sorted element counts of the parts
    };
    auto two_chains = chain(1, 8);
    for (auto c : chain(9, 16)) two_chains.push_back(c);
    auto with_loner = chain(1, 11);
    with_loner.push_back({3, 13});  // element 12 has no connection, 13 is inactive
    const Case cases[] = {
        {"a graph in two pieces", 16, 0, two_chains, 2, 0, {8, 8}},
        {"no connections at all", 7, 0, {}, 3, 0, {2, 2, 3}},
        {"only connections to inactive elements", 6, 2, {{1, 7}, {2, 7}, {3, 8}, {7, 8}}, 2, 0, {3, 3}},
        {"an element without connections", 12, 1, with_loner, 3, 2, {4, 4, 4}},
        {"more parts than active elements", 3, 2, {{1, 2}, {2, 3}, {3, 4}, {4, 5}}, 5, 2, {0, 0, 1, 1, 1}},
        {"one active element", 1, 1, {{1, 2}}, 2, 0, {0, 1}},
        {"no active element", 0, 2, {{1, 2}}, 3, 0, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qxtest::Session s("partition-shapes");
        set_mesh(c.nela, c.ninactive, c.conns);
        Arr1<int> part;
        partition_elements(c.nparts, part);
        check_parts(part, c.nparts, 1, c.what);
        auto k = counts(part, c.nparts);
        std::sort(k.begin(), k.end());
        EXPECT_EQ(k, c.counts);
        EXPECT_LE(cut_connections(part), c.max_cut);
    }
}

TEST(Partition, CutsAGridAcrossItsShortSide) {
    // a grid of 12 x 6 elements numbered row by row, every vertical
    // connection given twice (the graph joins the pair once, with the
    // weight of both): runs of element numbers would be strips along the
    // long side, the partition cuts across the short one
    qxtest::Session s("partition-grid");
    const i64 nx = 12, ny = 6;
    std::vector<std::pair<i64, i64>> conns;
    for (i64 j = 0; j < ny; ++j)
        for (i64 i = 1; i <= nx; ++i) {
            const i64 n = j * nx + i;
            if (i < nx) conns.push_back({n, n + 1});
            if (j + 1 < ny) {
                conns.push_back({n, n + nx});
                conns.push_back({n + nx, n});
            }
        }
    set_mesh(nx * ny, 0, conns);
    struct Case {
        int nparts;
        i64 best_cut;  // the fewest connections any balanced partition cuts
    };
    for (const Case c : {Case{2, 6}, Case{3, 12}, Case{4, 18}}) {
        SCOPED_TRACE(c.nparts);
        Arr1<int> part, strips;
        partition_elements(c.nparts, part);
        check_parts(part, c.nparts, 1, "grid");
        strips.size(prm.NEL);
        for (i64 n = 1; n <= prm.NEL; ++n) strips(n) = int(((n - 1) * c.nparts) / prm.NEL);
        EXPECT_LE(cut_connections(part), c.best_cut + c.best_cut / 2);
    }
}

TEST(Partition, WellLayersStayTogetherAcrossTheMesh) {
    // a chain of 40 elements, a well with layers at both ends and in the
    // middle; its second layer item names an unknown element, its third an
    // inactive one
    qxtest::Session s("partition-well");
    auto conns = chain(1, 40);
    conns.push_back({40, 41});
    set_mesh(40, 1, conns,
             {{5}, {1, 5, true}, {0, 1, true}, {41, 1, true}, {20, 1, true}, {40, 1, true}, {30}});
    for (int nparts : {2, 3, 4}) {
        SCOPED_TRACE(nparts);
        Arr1<int> part;
        partition_elements(nparts, part);
        const auto ls = check_parts(part, nparts, 3, "well");
        EXPECT_EQ(part(1), part(20));
        EXPECT_EQ(part(1), part(40));
        // every item of the well on that rank, in order, with the
        // inactive element of its third layer in the local mesh
        const LocalLists& l = ls[std::size_t(part(1))];
        const auto src = as_vector(l.sources, l.nsources);
        for (i64 g = 2; g <= 6; ++g) EXPECT_EQ(std::count(src.begin(), src.end(), g), 1) << g;
        const auto inactive = as_vector(l.inactive, l.ninactive);
        EXPECT_EQ(std::count(inactive.begin(), inactive.end(), 41), 1);
    }
}

}  // namespace
