#include "state/state.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>
#include <string>

#include "recordio/units.h"

namespace qx {

Capacities cap = DEFAULT_CAP;
Params prm;
Elements elm;
Connections con;
Generation gen;
Materials mat;
LinearSystem lin;
SparseLU slu;
IterativePattern ipat;
Registry reg;
MeshMaker msh;
EosData eos;
Assembly asmb;
Cycle cyc;
RunEnd rend;
Domain dom;

namespace {
// Blocks from this size on are mapped from the system: their pages stay
// untouched until written, whatever the allocator did with earlier blocks.
constexpr std::size_t kMapFrom = std::size_t(1) << 20;
}  // namespace

void* zeroed_storage(std::size_t bytes) {
    if (bytes < kMapFrom) return std::calloc(bytes, 1);
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void release_zeroed(void* p, std::size_t bytes) {
    if (p == nullptr) return;
    if (bytes < kMapFrom)
        std::free(p);
    else
        munmap(p, bytes);
}

[[noreturn]] void storage_fault(i64 count, i64 bytes) {
    fatal_error(" ***** CANNOT OBTAIN STORAGE FOR AN ARRAY OF " + std::to_string(count) + " ENTRIES OF " +
                std::to_string(bytes) + " BYTES --- STOP EXECUTION *****");
}

namespace {

// Value-initialises a component in place: zeros, then member defaults and
// blank texts; no temporary copy of the large arrays.
template <class T>
void renew(T& x) {
    x.~T();
    new (&x) T();
}

// Gives every run-sized array of the state its extent from cap.
void size_arrays() {
    const i64 nel = cap.MNEL, ncon = cap.MNCON, nogn = cap.MNOGN;

    for (auto* a : {&elm.VOLUME, &elm.HXAREA, &elm.PMOD, &elm.XCOORD, &elm.YCOORD, &elm.ZCOORD, &elm.POROSITY,
                    &elm.TLAST, &elm.PLAST})
        a->size(nel);
    elm.ELEM.size(nel);
    elm.MATERIAL.size(nel);
    for (auto* a : {&elm.X, &elm.DX, &elm.XINC}) a->size(cap.MPRIM);
    elm.SECPAR.size(cap.MSECPAR);

    con.CNAME1.size(ncon);
    con.CNAME2.size(ncon);
    for (auto* a : {&con.CONEL1, &con.CONEL2, &con.ISOT}) a->size(ncon);
    for (auto* a : {&con.DEL1, &con.DEL2, &con.AREA, &con.BETA, &con.SIGX, &con.FLOHEAT}) a->size(ncon);
    con.FLOPH.size(ncon);
    con.VELPH.size(ncon);
    con.FLODIF.size(ncon);

    for (auto* a : {&gen.GNAME, &gen.SOURCE, &gen.GTYPE}) a->size(nogn);
    for (auto* a : {&gen.GELEM, &gen.GTABN, &gen.GKIND, &gen.GTABOFF, &gen.WFTAB}) a->size(nogn);
    for (auto* a : {&gen.RATE, &gen.ENTHALPY, &gen.DELZ, &gen.HGIVEN, &gen.PI, &gen.PWB, &gen.VOLRATE, &gen.RATEOUT, &gen.GLAST,
                    &gen.RHOG})
        a->size(nogn);
    gen.FF.size(nogn);
    gen.CQ.size(nogn);
    for (auto* a : {&gen.GTIME, &gen.GRATE, &gen.GENTH}) a->size(cap.MGTAB);

    lin.IRN.size(cap.MNZ);
    lin.ICN.size(cap.MNZ);
    lin.CO.size(cap.MNZ + 1);
    for (auto* a : {&lin.R, &lin.XSOL, &lin.RS, &lin.CS}) a->size(cap.MPRIM);
    lin.RWORK.size(cap.NRWORK);
    lin.IWORK.size(cap.NIWORK);
    lin.IPIV32.size(cap.MPRIM);
    lin.NBRPTR.size(nel + 1);
    lin.NBRLST.size(cap.MNBRLST);
    lin.IROWEQ.size(nel);
    lin.IPDIAG.size(nel);
    for (auto* a : {&lin.NCUP, &lin.NCDN, &lin.KOFFUP, &lin.KOFFDN}) a->size(nel);
    lin.ISUMPP.size(cap.NCONUP);
    lin.ISUMMM.size(cap.NCONDN);

    size_pattern(ipat, cap.MNZ, cap.MPRIM);

    asmb.ACCOLD.size(cap.MPRIM);
    for (auto* a : {&asmb.DECAYON, &asmb.Q3OLD, &asmb.Q4OLD}) a->size(nel);
    eos.VGAS.size(nel);

    if (msh.NAMES.capacity() < nel) msh.NAMES.size(nel);
}

// The state is sized at the default capacities from program start.
const bool kSized = (size_arrays(), true);

}  // namespace

namespace {

// The rows and columns of the entry list are 32-bit numbers of unknowns,
// NEQ per element: a process whose elements have more unknowns than they
// can number stops before anything is sized.  On several processes rank 0
// first sizes the whole mesh for the input stage, whose linear system is
// never assembled; the limit is that of each rank's own mesh, sized once
// the mesh is shared out (NELG known).
void check_unknowns(i64 nel) {
    if (dom.NPROC > 1 && dom.NELG == 0) return;
    const i64 neq = prm.NEQ > 0 ? prm.NEQ : 1;
    if (nel <= i64(INT32_MAX) / neq) return;
    fatal_error(" ***** " + std::to_string(nel) + " ELEMENTS OF " + std::to_string(neq) + " EQUATIONS GIVE " +
                std::to_string(nel * neq) + " UNKNOWNS ON THIS PROCESS, MORE THAN THE " + std::to_string(INT32_MAX) +
                " THAT THE ROWS AND COLUMNS OF ITS LINEAR SYSTEM CAN NUMBER --- STOP EXECUTION *****");
}

}  // namespace

bool size_state(i64 nel, i64 ncon, i64 nogn, i64 ngtab) {
    check_unknowns(nel);
    auto at_least = [](i64 need, i64 dflt) { return need > dflt ? need : dflt; };
    cap = capacities_for(at_least(nel, DEFAULT_CAP.MNEL), at_least(ncon + 1, DEFAULT_CAP.MNCON),
                         at_least(nogn + 1, DEFAULT_CAP.MNOGN), at_least(ngtab, DEFAULT_CAP.MGTAB));
    size_arrays();
    return cap.MNEL > DEFAULT_CAP.MNEL || cap.MNCON > DEFAULT_CAP.MNCON || cap.MNOGN > DEFAULT_CAP.MNOGN ||
           cap.MGTAB > DEFAULT_CAP.MGTAB;
}

void size_names(i64 n) {
    const i64 want = n > cap.MNEL ? n : cap.MNEL;
    if (msh.NAMES.capacity() < want) msh.NAMES.size(want);
}

void reset_state() {
    (void)kSized;
    cap = DEFAULT_CAP;
    renew(prm);
    renew(elm);
    renew(con);
    renew(gen);
    renew(mat);
    renew(lin);
    renew(slu);
    renew(ipat);
    renew(reg);
    renew(msh);
    renew(eos);
    renew(asmb);
    renew(cyc);
    renew(rend);
    renew(dom);
    size_arrays();
    reset_units();
}

}  // namespace qx
