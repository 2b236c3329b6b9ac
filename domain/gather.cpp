#include "domain/gather.h"

#include <mpi.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "domain/comm.h"
#include "recordio/record.h"
#include "recordio/units.h"
#include "state/state.h"

namespace qx {

WholeMesh whole;

namespace {

// Exchanges two components in place.  Their run-sized arrays are a
// pointer and a count each and everything else is plain data, so the
// bytes move as they are: no array is copied or reallocated.
template <class T>
void swap_bytes(T& a, T& b) {
    static std::vector<unsigned char> tmp;
    tmp.resize(sizeof(T));
    std::memcpy(tmp.data(), static_cast<void*>(&a), sizeof(T));
    std::memcpy(static_cast<void*>(&a), static_cast<void*>(&b), sizeof(T));
    std::memcpy(static_cast<void*>(&b), tmp.data(), sizeof(T));
}

bool parallel() { return dom.NPROC > 1; }

// --- the items each rank reports

// Local numbers of the elements, connections and sources this rank
// reports: all of them, and those of the time series.
struct Reported {
    std::vector<i64> elements, connections, sources;
};
Reported g_all, g_series;

// The local number of global element g when this rank reports it, else 0:
// the owned elements and the inactive ones are each in global order.
i64 reported_element(i64 g) {
    auto search = [&](i64 lo, i64 hi) -> i64 {
        while (lo <= hi) {
            const i64 mid = (lo + hi) / 2;
            const i64 v = dom.EGLOB(mid);
            if (v == g) return mid;
            if (v < g)
                lo = mid + 1;
            else
                hi = mid - 1;
        }
        return 0;
    };
    if (g < 1) return 0;
    if (g <= dom.NELAG) return search(1, dom.NELO);
    const i64 n = search(prm.NELA + 1, prm.NEL);
    return n > 0 && dom.OWNE(n) == 1 ? n : 0;
}
i64 reported_connection(i64 c) {
    for (i64 k = 1; k <= prm.NCON; ++k)
        if (dom.CGLOB(k) == c) return dom.OWNC(k) == 1 ? k : 0;
    return 0;
}
i64 reported_source(i64 g) {
    for (i64 k = 1; k <= prm.NOGN; ++k)
        if (dom.GGLOB(k) == g) return k;
    return 0;
}

// --- the values that travel

i64 element_stride() { return 1 + 2 * prm.NK1 + prm.NSEC + 1; }
i64 connection_stride() { return 1 + 2 * MNPH + 1 + MNK * MNPH; }
i64 source_stride() { return 1 + 6 + MNPH; }

void put_element(std::vector<double>& b, i64 n) {
    b.push_back(double(dom.EGLOB(n)));
    for (i64 k = 1; k <= prm.NK1; ++k) b.push_back(elm.X(ix_prim(n, k)));
    for (i64 k = 1; k <= prm.NK1; ++k) b.push_back(elm.DX(ix_prim(n, k)));
    for (i64 j = 1; j <= prm.NSEC; ++j) b.push_back(elm.SECPAR(sp_at(n, 1, j)));
    b.push_back(elm.POROSITY(n));
}
void take_element(const double* v, Elements& E) {
    const i64 n = i64(v[0]);
    ++v;
    for (i64 k = 1; k <= prm.NK1; ++k) E.X(ix_prim(n, k)) = *v++;
    for (i64 k = 1; k <= prm.NK1; ++k) E.DX(ix_prim(n, k)) = *v++;
    // the whole mesh keeps set 1 alone (whole_secpar)
    for (i64 j = 1; j <= prm.NSEC; ++j) E.SECPAR((n - 1) * prm.NSEC + j) = *v++;
    E.POROSITY(n) = *v;
}

void put_connection(std::vector<double>& b, i64 c) {
    b.push_back(double(dom.CGLOB(c)));
    for (i64 p = 1; p <= MNPH; ++p) b.push_back(con.FLOPH(p, c));
    b.push_back(con.FLOHEAT(c));
    for (i64 p = 1; p <= MNPH; ++p) b.push_back(con.VELPH(p, c));
    for (i64 p = 1; p <= MNPH; ++p)
        for (i64 k = 1; k <= MNK; ++k) b.push_back(con.FLODIF(k, p, c));
}
void take_connection(const double* v, Connections& C) {
    const i64 c = i64(v[0]);
    ++v;
    for (i64 p = 1; p <= MNPH; ++p) C.FLOPH(p, c) = *v++;
    C.FLOHEAT(c) = *v++;
    for (i64 p = 1; p <= MNPH; ++p) C.VELPH(p, c) = *v++;
    for (i64 p = 1; p <= MNPH; ++p)
        for (i64 k = 1; k <= MNK; ++k) C.FLODIF(k, p, c) = *v++;
}

void put_source(std::vector<double>& b, i64 g) {
    b.push_back(double(dom.GGLOB(g)));
    for (double x : {gen.RATE(g), gen.ENTHALPY(g), gen.PWB(g), gen.PI(g), gen.RATEOUT(g), gen.GLAST(g)}) b.push_back(x);
    for (i64 p = 1; p <= MNPH; ++p) b.push_back(gen.FF(p, g));
}
void take_source(const double* v, Generation& G) {
    const i64 g = i64(v[0]);
    ++v;
    G.RATE(g) = *v++;
    G.ENTHALPY(g) = *v++;
    G.PWB(g) = *v++;
    G.PI(g) = *v++;
    G.RATEOUT(g) = *v++;
    G.GLAST(g) = *v++;
    for (i64 p = 1; p <= MNPH; ++p) G.FF(p, g) = *v++;
}

// The values of every rank's items to rank 0, which takes them rank by
// rank (its receive buffer holds one rank's at a time).
constexpr int kTagCount = 81, kTagValues = 82;
std::vector<double> g_send, g_recv;

template <class Take>
void collect(const std::vector<double>& send, std::size_t stride, Take take) {
    if (dom.RANK != 0) {
        long long n = (long long)send.size();
        MPI_Send(&n, 1, MPI_LONG_LONG, 0, kTagCount, MPI_COMM_WORLD);
        if (n > 0) MPI_Send(send.data(), int(n), MPI_DOUBLE, 0, kTagValues, MPI_COMM_WORLD);
        return;
    }
    for (std::size_t at = 0; at < send.size(); at += stride) take(send.data() + at);
    for (int r = 1; r < dom.NPROC; ++r) {
        long long n = 0;
        MPI_Recv(&n, 1, MPI_LONG_LONG, r, kTagCount, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
        g_recv.resize(std::size_t(n));
        if (n > 0) MPI_Recv(g_recv.data(), int(n), MPI_DOUBLE, r, kTagValues, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
        for (std::size_t at = 0; at < g_recv.size(); at += stride) take(g_recv.data() + at);
    }
}

void gather(const Reported& items) {
    g_send.clear();
    for (i64 n : items.elements) put_element(g_send, n);
    collect(g_send, std::size_t(element_stride()), [](const double* v) { take_element(v, whole.elm); });
    g_send.clear();
    for (i64 c : items.connections) put_connection(g_send, c);
    collect(g_send, std::size_t(connection_stride()), [](const double* v) { take_connection(v, whole.con); });
    g_send.clear();
    for (i64 g : items.sources) put_source(g_send, g);
    collect(g_send, std::size_t(source_stride()), [](const double* v) { take_source(v, whole.gen); });
}

// --- messages of the other ranks

// What this rank wrote into the report during one call of the equation of
// state or the assembly, in pieces: each piece the text of one element (or
// source) of one loop, or of a loop before and after its elements.
std::string g_messages;
struct Piece {
    i64 loop, g;
    std::size_t from;
};
std::vector<Piece> g_pieces;
i64 g_loop = 0;
constexpr i64 kAfterElements = i64(1) << 62;

void on_message_event(int event, i64 g) {
    if (event == MSG_LOOP) g_loop += 1;
    const Piece next{g_loop, event == MSG_LOOP ? 0 : event == MSG_ELEMENT ? g : kAfterElements, g_messages.size()};
    // a piece that got no text is replaced, not kept: the list stays as
    // short as the elements that wrote something
    if (!g_pieces.empty() && g_pieces.back().from == next.from)
        g_pieces.back() = next;
    else
        g_pieces.push_back(next);
}

// The pieces with text, each as a head "loop element length" and its text.
std::string pieces_text() {
    std::string out;
    for (std::size_t i = 0; i < g_pieces.size(); ++i) {
        const std::size_t to = i + 1 < g_pieces.size() ? g_pieces[i + 1].from : g_messages.size();
        if (to <= g_pieces[i].from) continue;
        out += std::to_string(g_pieces[i].loop) + " " + std::to_string(g_pieces[i].g) + " " +
               std::to_string(to - g_pieces[i].from) + "\n";
        out.append(g_messages, g_pieces[i].from, to - g_pieces[i].from);
    }
    return out;
}

// The version records of the routines this rank ran first (VERS), each as
// a head "id length" and its records, kept until the next forward.
std::string g_vers, g_vers_items;
std::size_t g_vers_mark = 0;

void note_announced(Routine r) {
    const std::string text = g_vers.substr(g_vers_mark);
    g_vers_mark = g_vers.size();
    g_vers_items += std::to_string(int(r)) + " " + std::to_string(text.size()) + "\n" + text;
}

// Every rank's `a` and `b` at rank 0 (the others get nothing), each in
// rank order: the two texts of a rank travel together, in one gather.
std::pair<std::string, std::string> gather_texts(const std::string& a, const std::string& b) {
    const int P = dom.NPROC;
    const int mine[2] = {int(a.size()), int(b.size())};
    std::vector<int> counts(std::size_t(2 * P), 0), sizes(std::size_t(P), 0), displs(std::size_t(P), 0);
    MPI_Gather(mine, 2, MPI_INT, counts.data(), 2, MPI_INT, 0, MPI_COMM_WORLD);
    std::string all;
    if (dom.RANK == 0) {
        int total = 0;
        for (std::size_t r = 0; r < std::size_t(P); ++r) {
            sizes[r] = counts[2 * r] + counts[2 * r + 1];
            displs[r] = total;
            total += sizes[r];
        }
        all.resize(std::size_t(total));
    }
    const std::string both = a + b;
    MPI_Gatherv(both.data(), int(both.size()), MPI_CHAR, all.data(), sizes.data(), displs.data(), MPI_CHAR, 0,
                MPI_COMM_WORLD);
    std::pair<std::string, std::string> out;
    if (dom.RANK != 0) return out;
    for (std::size_t r = 0; r < std::size_t(P); ++r) {
        out.first.append(all, std::size_t(displs[r]), std::size_t(counts[2 * r]));
        out.second.append(all, std::size_t(displs[r] + counts[2 * r]), std::size_t(counts[2 * r + 1]));
    }
    return out;
}

// Rank 0: the version records of routines that ran elsewhere first, onto
// VERS, those of each routine once.
void take_version_records(const std::string& items) {
    std::size_t at = 0;
    while (at < items.size()) {
        const std::size_t eol = items.find('\n', at);
        if (eol == std::string::npos) return;
        const std::string head = items.substr(at, eol - at);
        const std::size_t sp = head.find(' ');
        const int r = std::stoi(head.substr(0, sp));
        const std::size_t len = std::stoul(head.substr(sp + 1));
        const std::string_view text = std::string_view(items).substr(eol + 1, len);
        at = eol + 1 + len;
        if (r < 0 || r >= int(Routine::COUNT) || reg.told[r] != 0) continue;
        reg.told[r] = 1;
        write_records(unit(U_VERS), text);
    }
}

}  // namespace

void whole_secpar() {
    whole.elm.SECPAR.size(0);
    whole.elm.SECPAR.size(whole.NEL * prm.NSEC > 0 ? whole.NEL * prm.NSEC : 1);
}

void swap_whole_mesh() {
    swap_bytes(elm, whole.elm);
    swap_bytes(con, whole.con);
    swap_bytes(gen, whole.gen);
    std::swap(cap, whole.cap);
    std::swap(prm.NEL, whole.NEL);
    std::swap(prm.NELA, whole.NELA);
    std::swap(prm.NCON, whole.NCON);
    std::swap(prm.NOGN, whole.NOGN);
    whole.IN_STATE = 1 - whole.IN_STATE;
}

void find_series_items() {
    g_all = Reported{};
    g_series = Reported{};
    for (i64 n = 1; n <= prm.NEL; ++n)
        if (dom.OWNE(n) == 1) g_all.elements.push_back(n);
    for (i64 c = 1; c <= prm.NCON; ++c)
        if (dom.OWNC(c) == 1) g_all.connections.push_back(c);
    for (i64 g = 1; g <= prm.NOGN; ++g) g_all.sources.push_back(g);

    for (i64 i = 1; i <= prm.FOFTCOUNT && i <= MAXTSER; ++i)
        if (const i64 n = reported_element(prm.FOFTELEM(i))) g_series.elements.push_back(n);
    for (i64 i = 1; i <= prm.COFTCOUNT && i <= MAXTSER; ++i)
        if (const i64 c = reported_connection(prm.COFTCONN(i))) g_series.connections.push_back(c);
    if (prm.GOFTCOUNT == -1) {
        g_series.sources = g_all.sources;
    } else {
        for (i64 i = 1; i <= prm.GOFTCOUNT && i <= MAXTSER; ++i)
            if (const i64 g = reported_source(prm.GOFTITEM(i))) g_series.sources.push_back(g);
    }
}

void on_whole_mesh(Gather what, void (*write)()) {
    if (!parallel()) {
        write();
        return;
    }
    gather(what == Gather::all ? g_all : g_series);
    if (dom.RANK != 0) return;
    swap_whole_mesh();
    // the writers read set 1 of the secondary parameters, which is all the
    // whole mesh keeps: one set per element
    const i64 neq1 = prm.NEQ1;
    prm.NEQ1 = 1;
    write();
    prm.NEQ1 = neq1;
    swap_whole_mesh();
}

ShownValues shown_values(i64 g) {
    ShownValues v;
    auto local = [&](i64 n) {
        v.dx1 = elm.DX(ix_prim(n, 1));
        v.dx2 = elm.DX(ix_prim(n, 2));
        v.t = elm.SECPAR(sp_temp(n, 1));
        v.x1 = elm.X(ix_prim(n, 1));
        v.s = elm.SECPAR(sp_at(n, 1, 1));
    };
    if (!parallel()) {
        if (g >= 1 && g <= prm.NEL) {
            v.name = elm.ELEM(g);
            local(g);
        }
        return v;
    }
    const i64 n = reported_element(g);
    if (n > 0) local(n);
    double mine[6] = {n > 0 ? 1.0 : 0.0, v.dx1, v.dx2, v.t, v.x1, v.s};
    std::vector<double> all(dom.RANK == 0 ? std::size_t(6 * dom.NPROC) : 0);
    MPI_Gather(mine, 6, MPI_DOUBLE, all.data(), 6, MPI_DOUBLE, 0, MPI_COMM_WORLD);
    if (dom.RANK != 0) return v;
    for (int r = 0; r < dom.NPROC; ++r) {
        const double* a = all.data() + 6 * r;
        if (a[0] == 0.0) continue;
        v.dx1 = a[1];
        v.dx2 = a[2];
        v.t = a[3];
        v.x1 = a[4];
        v.s = a[5];
        break;
    }
    if (g >= 1 && g <= whole.NEL) v.name = whole.elm.ELEM(g);
    return v;
}

std::vector<double> values_at_rank0(const std::vector<double>& mine) {
    if (!parallel()) return mine;
    // as bytes, through the gather of texts
    const std::string bytes(reinterpret_cast<const char*>(mine.data()), mine.size() * sizeof(double));
    const std::string all = gather_texts(bytes, std::string()).first;
    std::vector<double> v(all.size() / sizeof(double));
    if (!v.empty()) std::memcpy(v.data(), all.data(), v.size() * sizeof(double));
    return v;
}

void reduce_convergence() {
    if (!parallel()) return;
    // this rank's largest residual with its global element and equation
    // (none when all of its residuals are zero)
    const bool found = prm.RESMAX > 0.0 && prm.NER >= 1 && prm.NER <= dom.NELO;
    double mine[3] = {found ? prm.RESMAX : 0.0, found ? double(dom.EGLOB(prm.NER)) : 0.0, found ? double(prm.KER) : 0.0};
    std::vector<double> all(std::size_t(3 * dom.NPROC));
    MPI_Allgather(mine, 3, MPI_DOUBLE, all.data(), 3, MPI_DOUBLE, MPI_COMM_WORLD);
    double best = 0.0, at = 0.0, eq = 0.0;
    for (int r = 0; r < dom.NPROC; ++r) {
        const double* a = all.data() + 3 * r;
        if (a[1] == 0.0) continue;
        // the larger residual; of equal ones the first in global order
        const bool take = at == 0.0 || a[0] > best || (a[0] == best && (a[1] < at || (a[1] == at && a[2] < eq)));
        if (take) {
            best = a[0];
            at = a[1];
            eq = a[2];
        }
    }
    prm.RESMAX = best;
    // with no residual anywhere the element of the last one stays
    if (at != 0.0) {
        prm.NER = i64(at);
        prm.KER = i64(eq);
    }
}

void keep_messages() {
    attach_memory_output(U_OUT, &g_messages);
    attach_memory_output(U_VERS, &g_vers);
    reg.ANNOUNCED = note_announced;
}

void begin_messages() {
    if (!parallel()) return;
    g_messages.clear();
    g_pieces.assign(1, Piece{0, 0, 0});
    g_loop = 0;
    dom.MESSAGES = on_message_event;
    // rank 0's own records wait too, to be put in order with the others';
    // what it wrote before reaches the system first, so that a stop of
    // another rank on its own (MPI_Abort) loses no more than the records
    // of this call
    if (dom.RANK == 0) {
        flush_all();
        divert_report(&g_messages);
    }
}

void forward_messages() {
    if (!parallel()) return;
    if (dom.RANK == 0) divert_report(nullptr);
    dom.MESSAGES = nullptr;
    const auto [text, vers] = gather_texts(pieces_text(), dom.RANK == 0 ? std::string() : g_vers_items);
    g_messages.clear();
    g_pieces.clear();
    if (dom.RANK != 0) {
        g_vers.clear();
        g_vers_mark = 0;
        g_vers_items.clear();
        return;
    }
    // the pieces of all ranks in the order of the loops and, within each,
    // of the elements; rank order where they are the same
    struct Got {
        i64 loop, g;
        std::string_view text;
    };
    std::vector<Got> got;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t eol = text.find('\n', at);
        if (eol == std::string::npos) break;
        std::istringstream head(text.substr(at, eol - at));
        i64 loop = 0, g = 0;
        std::size_t len = 0;
        head >> loop >> g >> len;
        got.push_back({loop, g, std::string_view(text).substr(eol + 1, len)});
        at = eol + 1 + len;
    }
    std::stable_sort(got.begin(), got.end(),
                     [](const Got& x, const Got& y) { return x.loop < y.loop || (x.loop == y.loop && x.g < y.g); });
    for (const Got& p : got) write_records(unit(U_OUT), p.text);
    take_version_records(vers);
}

}  // namespace qx
