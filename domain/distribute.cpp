#include "domain/distribute.h"

#include <mpi.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "domain/comm.h"
#include "domain/partition.h"
#include "domain/gather.h"
#include "petscsolv/session.h"
#include "recordio/record.h"
#include "recordio/units.h"
#include "state/state.h"

namespace qx {

namespace {

// --- packing

class Pack {
public:
    std::vector<char> buf;
    template <class T>
    void put(const T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        const std::size_t at = buf.size();
        buf.resize(at + sizeof(T));
        std::memcpy(buf.data() + at, &v, sizeof(T));
    }
    template <class T>
    void get(T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        std::memcpy(&v, buf.data() + pos_, sizeof(T));
        pos_ += sizeof(T);
    }

private:
    std::size_t pos_ = 0;
};

// The per-element, per-connection and per-source arrays that travel as
// they are (the element numbers in connections and sources are local).
template <class F>
void element_fields(Elements& e, F f) {
    f(e.ELEM);
    f(e.MATERIAL);
    f(e.VOLUME);
    f(e.HXAREA);
    f(e.PMOD);
    f(e.XCOORD);
    f(e.YCOORD);
    f(e.ZCOORD);
    f(e.POROSITY);
    f(e.TLAST);
    f(e.PLAST);
}
template <class F>
void connection_fields(Connections& c, F f) {
    f(c.CNAME1);
    f(c.CNAME2);
    f(c.ISOT);
    f(c.DEL1);
    f(c.DEL2);
    f(c.AREA);
    f(c.BETA);
    f(c.SIGX);
}
template <class F>
void source_fields(Generation& g, F f) {
    f(g.GNAME);
    f(g.SOURCE);
    f(g.GTABN);
    f(g.GTYPE);
    f(g.GKIND);
    f(g.RATE);
    f(g.ENTHALPY);
    f(g.DELZ);
    f(g.HGIVEN);
    f(g.PI);
    f(g.PWB);
    f(g.VOLRATE);
    f(g.WFTAB);
}

// The table points of source g (none for a constant rate or a well on
// deliverability).
i64 table_points(const Generation& G, i64 g) {
    const i64 L = G.GTABN(g) < 0 ? -G.GTABN(g) : G.GTABN(g);
    if (L <= 1 || G.GTYPE(g).view().substr(0, 4) == "DELV") return 0;
    return L;
}

// The counts at the head of a part's pack.
struct PartHead {
    i64 nowned, nghosts, ninactive, nconns, nsources, ngtab, first;
};

// The local mesh of part l (whole mesh in the state, `local` mapping
// global elements to local numbers, 0 elsewhere) into a pack.
void pack_part(const LocalLists& l, const std::vector<i64>& solv, std::vector<i64>& local, i64 first, Pack& p) {
    const i64 nel = l.nowned + l.nghosts + l.ninactive;
    std::vector<i64> glob(std::size_t(nel + 1));
    i64 k = 0;
    for (i64 i = 1; i <= l.nowned; ++i) glob[std::size_t(++k)] = l.owned(i);
    for (i64 i = 1; i <= l.nghosts; ++i) glob[std::size_t(++k)] = l.ghosts(i);
    for (i64 i = 1; i <= l.ninactive; ++i) glob[std::size_t(++k)] = l.inactive(i);
    for (i64 n = 1; n <= nel; ++n) local[std::size_t(glob[std::size_t(n)])] = n;

    i64 ngtab = 0;
    for (i64 i = 1; i <= l.nsources; ++i) ngtab += table_points(gen, l.sources(i));
    p.put(PartHead{l.nowned, l.nghosts, l.ninactive, l.nconns, l.nsources, ngtab, first});

    for (i64 n = 1; n <= nel; ++n) p.put(glob[std::size_t(n)]);
    for (i64 n = 1; n <= l.nowned + l.nghosts; ++n) p.put(solv[std::size_t(glob[std::size_t(n)])]);
    for (i64 i = 1; i <= l.ninactive; ++i) p.put(l.inactive_owned(i));
    element_fields(elm, [&](auto& a) {
        for (i64 n = 1; n <= nel; ++n) p.put(a(glob[std::size_t(n)]));
    });
    // the initial values as loaded (the equation of state spreads them on
    // its first call)
    for (i64 n = 1; n <= nel; ++n)
        for (i64 j = 1; j <= prm.NKIN1; ++j) p.put(elm.X(ix_initial(glob[std::size_t(n)], j)));

    for (i64 i = 1; i <= l.nconns; ++i) {
        const i64 c = l.conns(i);
        p.put(c);
        p.put(l.conns_owned(i));
        const i64 i1 = con.CONEL1(c), i2 = con.CONEL2(c);
        p.put(i1 >= 1 && i1 <= prm.NEL ? local[std::size_t(i1)] : i64(0));
        p.put(i2 >= 1 && i2 <= prm.NEL ? local[std::size_t(i2)] : i64(0));
    }
    connection_fields(con, [&](auto& a) {
        for (i64 i = 1; i <= l.nconns; ++i) p.put(a(l.conns(i)));
    });

    for (i64 i = 1; i <= l.nsources; ++i) {
        const i64 g = l.sources(i), e = gen.GELEM(g);
        p.put(g);
        p.put(e >= 1 && e <= prm.NEL ? local[std::size_t(e)] : i64(0));
    }
    source_fields(gen, [&](auto& a) {
        for (i64 i = 1; i <= l.nsources; ++i) p.put(a(l.sources(i)));
    });
    for (i64 i = 1; i <= l.nsources; ++i) {
        const i64 g = l.sources(i), L = table_points(gen, g);
        for (i64 j = 1; j <= L; ++j) {
            p.put(gen.GTIME(gen.GTABOFF(g) + j));
            p.put(gen.GRATE(gen.GTABOFF(g) + j));
            p.put(gen.GENTH(gen.GTABOFF(g) + j));
        }
    }
    for (i64 n = 1; n <= nel; ++n) local[std::size_t(glob[std::size_t(n)])] = 0;
}

// A pack into the state as this rank's local mesh.
void unpack_part(Pack& p) {
    PartHead h{};
    p.get(h);
    const i64 nela = h.nowned + h.nghosts, nel = nela + h.ninactive;
    prm.NEL = nel;
    prm.NELA = nela;
    prm.NCON = h.nconns;
    prm.NOGN = h.nsources;
    // the whole-mesh linear system of rank 0 is never touched: its
    // arrays go before the state is sized for the local mesh
    for (auto* a : {&lin.IRN, &lin.ICN}) a->size(0);
    lin.IWORK.size(0);
    for (auto* a : {&lin.CO, &lin.R, &lin.XSOL, &lin.RS, &lin.CS, &lin.RWORK, &asmb.ACCOLD}) a->size(0);
    size_state(nel, h.nconns, h.nsources, h.ngtab);

    dom.NELO = h.nowned;
    dom.FIRST = h.first;
    dom.EGLOB.size(nel > 0 ? nel : 1);
    dom.ESOLV.size(nela > 0 ? nela : 1);
    dom.OWNE.size(nel > 0 ? nel : 1);
    dom.CGLOB.size(h.nconns > 0 ? h.nconns : 1);
    dom.OWNC.size(h.nconns > 0 ? h.nconns : 1);
    dom.GGLOB.size(h.nsources > 0 ? h.nsources : 1);
    for (i64 n = 1; n <= nel; ++n) p.get(dom.EGLOB(n));
    for (i64 n = 1; n <= nela; ++n) p.get(dom.ESOLV(n));
    for (i64 n = 1; n <= nel; ++n) dom.OWNE(n) = n <= h.nowned ? 1 : 0;
    for (i64 n = nela + 1; n <= nel; ++n) p.get(dom.OWNE(n));
    element_fields(elm, [&](auto& a) {
        for (i64 n = 1; n <= nel; ++n) p.get(a(n));
    });
    for (i64 n = 1; n <= nel; ++n)
        for (i64 j = 1; j <= prm.NKIN1; ++j) p.get(elm.X(ix_initial(n, j)));

    for (i64 c = 1; c <= h.nconns; ++c) {
        p.get(dom.CGLOB(c));
        p.get(dom.OWNC(c));
        p.get(con.CONEL1(c));
        p.get(con.CONEL2(c));
    }
    connection_fields(con, [&](auto& a) {
        for (i64 c = 1; c <= h.nconns; ++c) p.get(a(c));
    });

    for (i64 g = 1; g <= h.nsources; ++g) {
        p.get(dom.GGLOB(g));
        p.get(gen.GELEM(g));
    }
    source_fields(gen, [&](auto& a) {
        for (i64 g = 1; g <= h.nsources; ++g) p.get(a(g));
    });
    i64 off = 0;
    for (i64 g = 1; g <= h.nsources; ++g) {
        gen.GTABOFF(g) = off;
        const i64 L = table_points(gen, g);
        for (i64 j = 1; j <= L; ++j) {
            p.get(gen.GTIME(off + j));
            p.get(gen.GRATE(off + j));
            p.get(gen.GENTH(off + j));
        }
        off += L;
    }
    gen.NGTAB = off;
}

// --- moving packs between ranks

constexpr int kTagSize = 71, kTagData = 72;
constexpr std::size_t kPiece = std::size_t(1) << 30;

void send_pack(const Pack& p, int to) {
    unsigned long long n = p.buf.size();
    MPI_Send(&n, 1, MPI_UNSIGNED_LONG_LONG, to, kTagSize, MPI_COMM_WORLD);
    for (std::size_t at = 0; at < p.buf.size(); at += kPiece) {
        const std::size_t m = p.buf.size() - at < kPiece ? p.buf.size() - at : kPiece;
        MPI_Send(p.buf.data() + at, int(m), MPI_BYTE, to, kTagData, MPI_COMM_WORLD);
    }
}

void receive_pack(Pack& p) {
    unsigned long long n = 0;
    MPI_Recv(&n, 1, MPI_UNSIGNED_LONG_LONG, 0, kTagSize, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    p.buf.resize(std::size_t(n));
    for (std::size_t at = 0; at < p.buf.size(); at += kPiece) {
        const std::size_t m = p.buf.size() - at < kPiece ? p.buf.size() - at : kPiece;
        MPI_Recv(p.buf.data() + at, int(m), MPI_BYTE, 0, kTagData, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    }
}

// --- the replicated data

// Every rank's copy of what the input stage set and the cycle reads
// besides the mesh: the run parameters, the materials, the wellbore
// tables and the iteration limit of the solver.
void replicate() {
    // they travel as bytes: no run-sized array (a pointer to this rank's
    // storage) may hide in them
    static_assert(std::is_trivially_copyable_v<Params> && std::is_trivially_copyable_v<Materials>);
    static_assert(std::is_trivially_copyable_v<decltype(gen.FTNAME)> && std::is_trivially_copyable_v<decltype(gen.FTVAL)>);
    bytes_from_rank0(&prm, sizeof prm);
    bytes_from_rank0(&mat, sizeof mat);
    gen.NFTAB = from_rank0(gen.NFTAB);
    bytes_from_rank0(&gen.FTNAME, sizeof gen.FTNAME);
    bytes_from_rank0(&gen.NG, sizeof gen.NG);
    bytes_from_rank0(&gen.NH, sizeof gen.NH);
    bytes_from_rank0(&gen.FTOFF, sizeof gen.FTOFF);
    bytes_from_rank0(&gen.FTVAL, sizeof gen.FTVAL);
    lin.NMAXIT = from_rank0(lin.NMAXIT);
}

// The solver that runs on several processes is the one on PETSc.
void parallel_solver() {
    static const Layout L_SOLVER(
        "(/,' THE RUN ON',I4,' PROCESSES SOLVES THE LINEAR EQUATIONS WITH MATSLV = 7 (LINEQ7, PETSC)',"
        "' INSTEAD OF MATSLV =',I2)");
    if (prm.MATSLV == 7) return;
    wr(U_OUT, L_SOLVER, i64(dom.NPROC), prm.MATSLV);
    echo_on_stderr("quorax: the run on " + std::to_string(dom.NPROC) +
                   " processes solves the linear equations with MATSLV = 7 (PETSc) instead of MATSLV = " +
                   std::to_string(prm.MATSLV));
    prm.MATSLV = 7;
}

}  // namespace

void share_out_mesh() {
    if (dom.NPROC <= 1) return;
    const int P = dom.NPROC;
    if (dom.RANK == 0) {
        parallel_solver();
        // the report of the input stage reaches the system before the
        // other ranks run on: one of them that stops on its own ends this
        // rank at once (MPI_Abort), and what stdio still held would be lost
        flush_all();
    }
    replicate();

    Pack mine;
    // global counts, known everywhere
    dom.NELG = from_rank0(prm.NEL);
    dom.NELAG = from_rank0(prm.NELA);
    dom.NCONG = from_rank0(prm.NCON);
    dom.NOGNG = from_rank0(prm.NOGN);
    if (dom.RANK == 0) {
        Arr1<int> part;
        partition_elements(P, part);
        // solver numbering: the owned elements of rank r follow those of
        // the ranks before it, each rank's in global order
        std::vector<i64> owned(std::size_t(P), 0), first(std::size_t(P), 0);
        for (i64 n = 1; n <= prm.NELA; ++n) ++owned[std::size_t(part(n))];
        for (int r = 1; r < P; ++r) first[std::size_t(r)] = first[std::size_t(r - 1)] + owned[std::size_t(r - 1)];
        std::vector<i64> solv(std::size_t(prm.NEL + 1), -1), next = first;
        for (i64 n = 1; n <= prm.NELA; ++n) solv[std::size_t(n)] = next[std::size_t(part(n))]++;
        std::vector<i64> local(std::size_t(prm.NEL + 1), 0);
        for (int r = P - 1; r >= 0; --r) {
            LocalLists l;
            local_lists(part, r, l);
            if (r == 0) {
                pack_part(l, solv, local, first[0], mine);
            } else {
                Pack p;
                pack_part(l, solv, local, first[std::size_t(r)], p);
                send_pack(p, r);
            }
        }
        // the whole mesh stays for the output
        whole.NEL = prm.NEL;
        whole.NELA = prm.NELA;
        whole.NCON = prm.NCON;
        whole.NOGN = prm.NOGN;
        whole.cap = cap;
        whole.IN_STATE = 1;
        swap_whole_mesh();
        whole_secpar();
    } else {
        receive_pack(mine);
    }
    unpack_part(mine);
    find_series_items();
    // every rank takes part in the PETSc session.  Its calls are
    // collective: a rank without it would leave the others waiting in the
    // first solve, so the run stops when it failed to start anywhere
    // (rank 0 tells it; its stop ends every rank)
    const i64 failed = sum_over_ranks(petsc_start() != 0 ? 1 : 0);
    if (failed == 0) return;
    if (dom.RANK == 0)
        fatal_error(" ***** PETSC CANNOT BE STARTED ON " + std::to_string(failed) + " OF THE " + std::to_string(P) +
                    " PROCESSES OF THE RUN --- STOP EXECUTION *****");
    // the others wait for it: an end of every rank together would end the
    // PETSc session of the ranks that have one, which is collective over
    // ranks that have none and would hang
    MPI_Barrier(MPI_COMM_WORLD);
    stop_run(1);
}

}  // namespace qx
