// The partition of the element graph with METIS and the local-mesh lists.
//
// The graph handed to METIS has one vertex per group of active elements
// that must stay together (an element alone, or all the active elements
// of one multi-layer well on deliverability), weighted by its element
// count, and one edge per pair of groups joined by connections, weighted
// by the number of those connections; balancing the vertex weights
// balances the element counts, and the edge cut counts cut connections.
#include "domain/partition.h"

#include <metis.h>

#include <limits>

#include "state/state.h"

namespace qx {

namespace {

bool is_active(i64 n) { return n >= 1 && n <= prm.NELA; }

// Union-find root of element n (with path halving).
i64 root_of(Arr1<i64>& up, i64 n) {
    while (up(n) != n) {
        up(n) = up(up(n));
        n = up(n);
    }
    return n;
}

// The last item of the well whose first item is g: a deliverability item
// with more than one layer in an active element (the sink/source routine
// corrects its layers' bottomhole pressures together); g - 1 when g heads
// no such well.
i64 well_end(i64 g) {
    if (gen.GKIND(g) != gk_deliverability() || gen.GTABN(g) <= 1 || !is_active(gen.GELEM(g))) return g - 1;
    const i64 last = g + gen.GTABN(g) - 1;
    return last <= prm.NOGN ? last : prm.NOGN;
}

// Groups of active elements kept in one part: group(n) = 1..ngroups for
// n = 1..NELA, numbered in order of their lowest element; weight(k) the
// elements of group k.
i64 element_groups(Arr1<i64>& group, Arr1<idx_t>& weight) {
    const i64 nela = prm.NELA;
    Arr1<i64> up;
    up.size(nela);
    for (i64 n = 1; n <= nela; ++n) up(n) = n;
    for (i64 g = 1; g <= prm.NOGN; ++g) {
        const i64 last = well_end(g);
        for (i64 i = g + 1; i <= last; ++i) {
            const i64 m = gen.GELEM(i);
            if (!is_active(m)) continue;
            const i64 a = root_of(up, gen.GELEM(g)), b = root_of(up, m);
            // the lower root survives: groups stay numbered by their lowest element
            if (a < b)
                up(b) = a;
            else
                up(a) = b;
        }
    }
    group.size(nela);
    i64 ngroups = 0;
    for (i64 n = 1; n <= nela; ++n) {
        const i64 r = root_of(up, n);
        group(n) = r == n ? ++ngroups : group(r);
    }
    weight.size(ngroups);
    weight.fill(0);
    for (i64 n = 1; n <= nela; ++n) ++weight(group(n));
    return ngroups;
}

// The graph of the groups in METIS's compressed rows: the neighbours of
// group k are adjncy(xadj(k)+1 .. xadj(k+1)) (METIS counts offsets and
// vertices from 0), each pair once, weighted by its connection count.
// Returns the number of entries.
i64 group_graph(const Arr1<i64>& group, i64 ngroups, Arr1<idx_t>& xadj, Arr1<idx_t>& adjncy, Arr1<idx_t>& adjwgt) {
    auto joins = [&](i64 c, i64& a, i64& b) {
        const i64 e1 = con.CONEL1(c), e2 = con.CONEL2(c);
        if (!is_active(e1) || !is_active(e2)) return false;
        a = group(e1);
        b = group(e2);
        return a != b;
    };
    // the connections at each group, both ends counted
    Arr1<i64> start;
    start.size(ngroups + 1);
    start.fill(0);
    i64 a = 0, b = 0;
    for (i64 c = 1; c <= prm.NCON; ++c)
        if (joins(c, a, b)) {
            ++start(a + 1);
            ++start(b + 1);
        }
    for (i64 k = 1; k <= ngroups; ++k) start(k + 1) += start(k);
    const i64 nraw = start(ngroups + 1);
    Arr1<i64> raw, fill;
    raw.size(nraw);
    fill.size(ngroups);
    for (i64 k = 1; k <= ngroups; ++k) fill(k) = start(k);
    for (i64 c = 1; c <= prm.NCON; ++c)
        if (joins(c, a, b)) {
            raw(++fill(a)) = b;
            raw(++fill(b)) = a;
        }
    // merge the repeated neighbours of each group, in order of first
    // appearance; slot(j) is where neighbour j went in the current row
    xadj.size(ngroups + 1);
    adjncy.size(nraw);
    adjwgt.size(nraw);
    Arr1<i64> slot;
    slot.size(ngroups);
    slot.fill(0);
    i64 ne = 0;
    xadj(1) = 0;
    for (i64 k = 1; k <= ngroups; ++k) {
        const i64 row = ne;
        for (i64 p = start(k) + 1; p <= start(k + 1); ++p) {
            const i64 j = raw(p);
            if (slot(j) > row) {
                ++adjwgt(slot(j));
            } else {
                slot(j) = ++ne;
                adjncy(ne) = idx_t(j - 1);
                adjwgt(ne) = 1;
            }
        }
        xadj(k + 1) = idx_t(ne);
    }
    return ne;
}

// Groups in order, cut into nparts runs of about equal weight: the
// partition of a graph without edges, and the fallback should METIS fail.
void parts_in_order(const Arr1<idx_t>& weight, i64 ngroups, int nparts, Arr1<idx_t>& gpart) {
    i64 total = 0;
    for (i64 k = 1; k <= ngroups; ++k) total += weight(k);
    i64 before = 0;
    for (i64 k = 1; k <= ngroups; ++k) {
        // the part in which the group's middle falls
        const i64 q = ((2 * before + weight(k)) * nparts) / (2 * total);
        gpart(k) = idx_t(q < nparts ? q : nparts - 1);
        before += weight(k);
    }
}

// METIS leaves a part empty now and then on small graphs: each empty part
// takes the last group of the heaviest part that has more than one.
void fill_empty_parts(const Arr1<idx_t>& weight, i64 ngroups, int nparts, Arr1<idx_t>& gpart) {
    Arr1<i64> wpart, npart;
    wpart.size(nparts);
    npart.size(nparts);
    wpart.fill(0);
    npart.fill(0);
    auto part_index = [](idx_t q) { return i64(q) + 1; };  // parts count from 0
    for (i64 k = 1; k <= ngroups; ++k) {
        wpart(part_index(gpart(k))) += weight(k);
        ++npart(part_index(gpart(k)));
    }
    for (i64 q = 1; q <= nparts; ++q) {
        if (npart(q) > 0) continue;
        i64 from = 0;
        for (i64 p = 1; p <= nparts; ++p)
            if (npart(p) > 1 && (from == 0 || wpart(p) > wpart(from))) from = p;
        if (from == 0) return;
        i64 k = ngroups;
        while (part_index(gpart(k)) != from) --k;
        gpart(k) = idx_t(q - 1);
        wpart(from) -= weight(k);
        --npart(from);
        wpart(q) += weight(k);
        ++npart(q);
    }
}

}  // namespace

void partition_elements(int nparts, Arr1<int>& part) {
    const i64 nel = prm.NEL, nela = prm.NELA;
    part.size(nel);
    part.fill(0);
    if (nparts <= 1 || nela == 0) return;

    Arr1<i64> group;
    Arr1<idx_t> weight;
    const i64 ngroups = element_groups(group, weight);
    Arr1<idx_t> gpart;
    gpart.size(ngroups);
    if (ngroups <= nparts) {
        // a part for each group, the last parts empty
        for (i64 k = 1; k <= ngroups; ++k) gpart(k) = idx_t(k - 1);
    } else {
        Arr1<idx_t> xadj, adjncy, adjwgt;
        const i64 ne = group_graph(group, ngroups, xadj, adjncy, adjwgt);
        bool done = false;
        // METIS counts in 32-bit integers
        if (ne > 0 && 2 * ne <= i64(std::numeric_limits<idx_t>::max())) {
            idx_t options[METIS_NOPTIONS];
            METIS_SetDefaultOptions(options);
            options[METIS_OPTION_SEED] = 1;  // the same partition on every run
            options[METIS_OPTION_NUMBERING] = 0;
            idx_t nvtxs = idx_t(ngroups), ncon = 1, np = idx_t(nparts), objval = 0;
            // recursive bisection balances better for a few parts, the
            // k-way scheme is faster and cuts less for many
            auto scheme = nparts > 8 ? METIS_PartGraphKway : METIS_PartGraphRecursive;
            const int rc = scheme(&nvtxs, &ncon, xadj.at(1), adjncy.at(1), weight.at(1), nullptr, adjwgt.at(1), &np,
                                  nullptr, nullptr, options, &objval, gpart.at(1));
            done = rc == METIS_OK;
        }
        if (!done) parts_in_order(weight, ngroups, nparts, gpart);
        fill_empty_parts(weight, ngroups, nparts, gpart);
    }
    for (i64 n = 1; n <= nela; ++n) part(n) = int(gpart(group(n)));

    // an inactive element goes with its lowest-numbered active neighbour
    Arr1<i64> nearest;
    nearest.size(nel);
    nearest.fill(0);
    auto offer = [&](i64 inactive, i64 active) {
        if (inactive > nela && is_active(active) && (nearest(inactive) == 0 || active < nearest(inactive)))
            nearest(inactive) = active;
    };
    for (i64 c = 1; c <= prm.NCON; ++c) {
        const i64 e1 = con.CONEL1(c), e2 = con.CONEL2(c);
        if (e1 == 0 || e2 == 0) continue;
        offer(e1, e2);
        offer(e2, e1);
    }
    for (i64 n = nela + 1; n <= nel; ++n) part(n) = nearest(n) != 0 ? part(nearest(n)) : 0;
}

void local_lists(const Arr1<int>& part, int rank, LocalLists& l) {
    const i64 nel = prm.NEL, nela = prm.NELA;
    // what element n is to this part
    enum : unsigned char { NONE = 0, OWNED, GHOST, INACTIVE };
    Arr1<unsigned char> role;
    role.size(nel);
    role.fill(NONE);
    for (i64 n = 1; n <= nel; ++n)
        if (part(n) == rank) role(n) = OWNED;

    // the connections with an owned active end, and the elements they reach
    auto local_conn = [&](i64 c) {
        const i64 e1 = con.CONEL1(c), e2 = con.CONEL2(c);
        if (e1 == 0 || e2 == 0) return false;
        return (is_active(e1) && part(e1) == rank) || (is_active(e2) && part(e2) == rank);
    };
    auto reach = [&](i64 n) {
        if (role(n) == NONE) role(n) = is_active(n) ? GHOST : INACTIVE;
    };
    l.nconns = 0;
    for (i64 c = 1; c <= prm.NCON; ++c)
        if (local_conn(c)) {
            ++l.nconns;
            reach(con.CONEL1(c));
            reach(con.CONEL2(c));
        }

    // the part of each generation item: a well's layers follow its first
    // item, an item in no known element goes to part 0
    Arr1<int> gpart;
    gpart.size(prm.NOGN);
    for (i64 g = 1; g <= prm.NOGN; ++g) gpart(g) = gen.GELEM(g) != 0 ? part(gen.GELEM(g)) : 0;
    for (i64 g = 1; g <= prm.NOGN; ++g) {
        const i64 last = well_end(g);
        for (i64 i = g + 1; i <= last; ++i) gpart(i) = gpart(g);
    }
    l.nsources = 0;
    for (i64 g = 1; g <= prm.NOGN; ++g)
        if (gpart(g) == rank) {
            ++l.nsources;
            if (gen.GELEM(g) != 0) reach(gen.GELEM(g));
        }

    l.nowned = l.nghosts = l.ninactive = 0;
    for (i64 n = 1; n <= nel; ++n) {
        if (n > nela)
            l.ninactive += role(n) != NONE;
        else if (role(n) == OWNED)
            ++l.nowned;
        else if (role(n) == GHOST)
            ++l.nghosts;
    }
    l.owned.size(l.nowned);
    l.ghosts.size(l.nghosts);
    l.inactive.size(l.ninactive);
    l.inactive_owned.size(l.ninactive);
    l.conns.size(l.nconns);
    l.conns_owned.size(l.nconns);
    l.sources.size(l.nsources);

    i64 io = 0, ig = 0, ii = 0;
    for (i64 n = 1; n <= nel; ++n) {
        if (n > nela) {
            if (role(n) == NONE) continue;
            l.inactive(++ii) = n;
            l.inactive_owned(ii) = role(n) == OWNED ? 1 : 0;
        } else if (role(n) == OWNED) {
            l.owned(++io) = n;
        } else if (role(n) == GHOST) {
            l.ghosts(++ig) = n;
        }
    }
    i64 ic = 0;
    for (i64 c = 1; c <= prm.NCON; ++c)
        if (local_conn(c)) {
            l.conns(++ic) = c;
            const i64 e1 = con.CONEL1(c);
            const int reporter = is_active(e1) ? part(e1) : part(con.CONEL2(c));
            l.conns_owned(ic) = reporter == rank ? 1 : 0;
        }
    i64 is = 0;
    for (i64 g = 1; g <= prm.NOGN; ++g)
        if (gpart(g) == rank) l.sources(++is) = g;
}

}  // namespace qx
