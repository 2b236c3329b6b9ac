// The solve on PETSc over several processes (LINEQ7P), run under mpiexec:
// Jacobians of real decks and Jacobian-shaped grids are split over the
// ranks by a partition that is not contiguous (runs of elements dealt out,
// run r to rank 7r mod P, renumbered rank by rank), each rank hands its
// owned rows in local numbers (with entries of ghost rows that must be
// left out), and the owned and ghost unknowns that come back are compared
// with the one-process solution; every outcome (converged, failed, stopped)
// is the same on every rank, and no fault of one rank leaves the others in
// a collective call.
//
//   mpi_lineq7p --capture DIR   (one process, no MPI) writes the Jacobians
//                               of the example decks into DIR
//   mpiexec -n P mpi_lineq7p DIR   runs the tests on P processes
#include <gtest/gtest.h>
#include <mpi.h>
#include <petscksp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "petscsolv/blockmatrix.h"
#include "petscsolv/lineq7.h"
#include "petscsolv/lineq7p.h"
#include "petscsolv/session.h"
#include "jacobian_file.h"
#include "solvers_grid.h"
#include "state/state.h"
#include "support/deck_jacobian.h"

using namespace qx;
using qxgrid::System;

namespace {

std::string g_dir;  // the captured Jacobians
int g_rank = 0, g_size = 1;

const char* const kDecks[] = {"examples/heat1d.in", "examples/gas_injection.in", "examples/decay_chain.in",
                              "examples/well.in", "tests/fixtures/hotgas_heated.in"};

std::string jacobian_file(const char* deck) {
    std::string name = deck;
    name = name.substr(name.rfind('/') + 1);
    return g_dir + "/" + name + ".jac";
}

void write_system(const std::string& path, const System& s, i64 nmass) {
    const qxjac::Counts c{s.neq, s.nela, s.nz(), nmass};
    ASSERT_TRUE(qxjac::write_jacobian(path, c, s.irn.data(), s.icn.data(), s.co.data(), s.rhs.data())) << path;
}

bool read_system(const std::string& path, System& s, i64& nmass) {
    qxjac::Counts c;
    if (!qxjac::read_jacobian(path, c, s.irn, s.icn, s.co, s.rhs)) return false;
    s.neq = c.neq;
    s.nela = s.nel = c.nela;
    nmass = c.nmass;
    return true;
}

// ------------------------------------------------ the split over the ranks

// This rank's part of a system: its owned elements (in global order), one
// layer of ghosts, the solver number of each, and the entry list in local
// numbers.  Entries of ghost rows whose columns are local are handed too,
// with values that would spoil the solve were they not left out.
struct Part {
    i64 nown = 0, nghost = 0;
    std::vector<i64> elem;  // global active element (1-based) of each local element
    std::vector<i64> gidx;  // its 0-based solver index
    std::vector<i32> irn, icn;
    std::vector<double> co, b;
    i64 nloc() const { return nown + nghost; }
};

// Runs of `chunk` elements dealt out to the ranks as 7 r mod P deals out
// run r: each rank holds several pieces of the mesh, not in rank order.
int owner_of(i64 e, i64 chunk, int nproc) { return int(((e - 1) / chunk * 7) % nproc); }

Part split(const System& s, int rank, int nproc) {
    Part p;
    const i64 neq = s.neq;
    const i64 chunk = std::max<i64>(1, s.nela / (3 * nproc));
    const auto owner = [&](i64 e) { return owner_of(e, chunk, nproc); };
    std::vector<i64> sidx(std::size_t(s.nela) + 1), count(std::size_t(nproc), 0);
    for (i64 e = 1; e <= s.nela; ++e) sidx[std::size_t(e)] = count[std::size_t(owner(e))]++;
    std::vector<i64> first(std::size_t(nproc), 0);
    for (int r = 1; r < nproc; ++r) first[std::size_t(r)] = first[std::size_t(r) - 1] + count[std::size_t(r) - 1];
    for (i64 e = 1; e <= s.nela; ++e) sidx[std::size_t(e)] += first[std::size_t(owner(e))];
    std::vector<i64> loc(std::size_t(s.nela) + 1, 0);
    for (i64 e = 1; e <= s.nela; ++e)
        if (owner(e) == rank) {
            p.elem.push_back(e);
            loc[std::size_t(e)] = i64(p.elem.size());
        }
    p.nown = i64(p.elem.size());
    const auto element = [&](i64 unknown) { return (unknown - 1) / neq + 1; };
    for (std::size_t k = 0; k < s.co.size(); ++k) {
        const i64 ei = element(s.irn[k]), ej = element(s.icn[k]);
        if (loc[std::size_t(ei)] != 0 && loc[std::size_t(ei)] <= p.nown && loc[std::size_t(ej)] == 0) {
            p.elem.push_back(ej);
            loc[std::size_t(ej)] = i64(p.elem.size());
        }
    }
    p.nghost = i64(p.elem.size()) - p.nown;
    for (i64 e : p.elem) p.gidx.push_back(sidx[std::size_t(e)]);
    for (std::size_t k = 0; k < s.co.size(); ++k) {
        const i64 ei = element(s.irn[k]), ej = element(s.icn[k]);
        const i64 li = loc[std::size_t(ei)], lj = loc[std::size_t(ej)];
        if (li == 0 || lj == 0) continue;
        p.irn.push_back((li - 1) * neq + (s.irn[k] - 1) % neq + 1);
        p.icn.push_back((lj - 1) * neq + (s.icn[k] - 1) % neq + 1);
        p.co.push_back(li <= p.nown ? s.co[k] : 1e30);
    }
    for (i64 l = 0; l < p.nown; ++l)
        for (i64 k = 0; k < neq; ++k) p.b.push_back(s.rhs[std::size_t((p.elem[std::size_t(l)] - 1) * neq + k)]);
    return p;
}

struct Outcome {
    i64 code = -1, it = 0;
    double err = 0;
    std::vector<double> x;  // owned and ghost unknowns
};

Outcome solve_part(const Part& p, i64 neq, i64 nmass, double tol, i64 maxit = 2000) {
    Outcome o;
    o.x.assign(std::size_t(p.nloc() * neq), -7.0);
    o.code = LINEQ7P(p.nown, p.nghost, p.gidx.data(), neq, nmass, i64(p.co.size()), p.irn.data(), p.icn.data(),
                     p.co.data(), p.b.data(), o.x.data(), tol, maxit, o.it, o.err);
    return o;
}

Outcome solve_whole(const System& s, i64 nmass, double tol, i64 maxit = 2000) {
    Outcome o;
    o.x.assign(std::size_t(s.n()), 0.0);
    o.code = LINEQ7(s.n(), s.neq, nmass, s.nz(), s.irn.data(), s.icn.data(), s.co.data(), s.rhs.data(), o.x.data(),
                    tol, maxit, o.it, o.err);
    return o;
}

// Whether a figure is the same on every rank (not a number counting as
// the same as not a number).
bool same_everywhere(double v) {
    if (std::isnan(v)) v = HUGE_VAL;
    double lo = v, hi = v;
    MPI_Allreduce(MPI_IN_PLACE, &lo, 1, MPI_DOUBLE, MPI_MIN, MPI_COMM_WORLD);
    MPI_Allreduce(MPI_IN_PLACE, &hi, 1, MPI_DOUBLE, MPI_MAX, MPI_COMM_WORLD);
    return lo == hi;
}

// The outcome of a solve is one outcome: code, iterations and residual the
// same on every rank.
void expect_one_outcome(const Outcome& o, const std::string& what) {
    EXPECT_TRUE(same_everywhere(double(o.code))) << what << ": code " << o.code << " on rank " << g_rank;
    EXPECT_TRUE(same_everywhere(double(o.it))) << what << ": " << o.it << " iterations on rank " << g_rank;
    EXPECT_TRUE(same_everywhere(o.err)) << what << ": ERR " << o.err << " on rank " << g_rank;
}

// The solution of the split system against the whole one: each ghost
// exactly its owner's value, the owned unknowns of all the ranks together
// solving the whole system (its true residual, so that unknowns put in the
// wrong place are found), and owned and ghost unknowns within `close` of
// the one-process solution (0: not compared, where the system is too
// ill-conditioned for two solutions within the tolerance to be close).
void expect_solution(const System& s, const Part& p, const Outcome& o, const std::vector<double>& whole,
                     double tol, double close, const std::string& what) {
    const i64 neq = s.neq;
    // the owned unknowns of every rank by global element
    std::vector<double> all(std::size_t(s.n()), 0.0);
    for (i64 l = 0; l < p.nown; ++l)
        for (i64 k = 0; k < neq; ++k)
            all[std::size_t((p.elem[std::size_t(l)] - 1) * neq + k)] = o.x[std::size_t(l * neq + k)];
    MPI_Allreduce(MPI_IN_PLACE, all.data(), int(all.size()), MPI_DOUBLE, MPI_SUM, MPI_COMM_WORLD);
    i64 wrong = 0;
    for (i64 l = p.nown; l < p.nloc(); ++l)
        for (i64 k = 0; k < neq; ++k)
            if (o.x[std::size_t(l * neq + k)] != all[std::size_t((p.elem[std::size_t(l)] - 1) * neq + k)]) ++wrong;
    EXPECT_EQ(wrong, 0) << what << ": ghost unknowns that are not their owner's, rank " << g_rank;
    EXPECT_LE(qxgrid::true_residual(s, all.data()), 10.0 * tol) << what << ": residual of the whole system";
    if (close > 0) {
        EXPECT_LT(qxgrid::rel_diff(all.data(), whole), close) << what << ": against one process";
    }
}

struct Variant {
    const char* what;
    P7Choice choice;
    // iterations allowed: factor times those on one process, plus slack
    // (block ILU(0) alone loses most where one ILU(0) of the whole system
    // is nearly exact, on the one-dimensional decks)
    double iteration_factor, iteration_slack;
};

std::vector<Variant> variants() {
    std::vector<Variant> v;
    v.push_back({"FGMRES, two-stage", P7Choice{}, 2.0, 8.0});
    P7Choice c;
    c.krylov = P7Krylov::bicgstab;
    v.push_back({"BiCGStab, two-stage", c, 2.0, 8.0});
    c = P7Choice{};
    c.cpr.temperature = false;
    v.push_back({"pressure alone", c, 2.0, 8.0});
    c = P7Choice{};
    c.precond = P7Precond::ilu;
    v.push_back({"block ILU(0) alone", c, 4.0, 25.0});
    return v;
}

struct ChoiceGuard {
    P7Choice saved = lineq7_choice();
    ~ChoiceGuard() { lineq7_choose(saved); }
};

// Solves the system whole (on each rank) and split, in every variant.
void check_split_solves(const System& s, i64 nmass, double close, const std::string& name) {
    ChoiceGuard guard;
    const Part p = split(s, g_rank, g_size);
    for (const Variant& v : variants()) {
        lineq7_choose(v.choice);
        const std::string what = name + ", " + v.what;
        const Outcome one = solve_whole(s, nmass, 1e-10);
        ASSERT_EQ(one.code, P7_CONVERGED) << what << " on one process";
        const Outcome o = solve_part(p, s.neq, nmass, 1e-10);
        expect_one_outcome(o, what);
        EXPECT_EQ(o.code, P7_CONVERGED) << what << ": " << petsc_last_error();
        EXPECT_LE(o.err, 1e-10) << what;
        EXPECT_GE(o.it, 1) << what;
        EXPECT_LE(double(o.it), v.iteration_factor * double(one.it) + v.iteration_slack)
            << what << ": " << o.it << " iterations against " << one.it << " on one process";
        expect_solution(s, p, o, one.x, 1e-10, close, what);
    }
}

}  // namespace

// ------------------------------------------------------------ the captures

TEST(Capture, JacobiansOfExampleDecks) {
    std::filesystem::create_directories(g_dir);
    for (const char* d : kDecks) {
        const System s = qxtest::deck_jacobian("lineq7p-capture", std::string(QX_SOURCE_DIR "/") + d);
        ASSERT_GT(s.nz(), 0) << d;
        // as the solver driver counts them: heat is the equation after NK
        write_system(jacobian_file(d), s, std::min(prm.NK, s.neq));
    }
}

// ------------------------------------------------------- on P processes

TEST(Lineq7p, JacobiansOfExampleDecksSplitOverTheRanks) {
    for (const char* d : kDecks) {
        System s;
        i64 nmass = 0;
        ASSERT_TRUE(read_system(jacobian_file(d), s, nmass)) << jacobian_file(d) << ": run with --capture first";
        // heat1d is the one well-conditioned among them (condition 3e6; the
        // others 4e10 to 5e13)
        check_split_solves(s, nmass, std::string(d) == kDecks[0] ? 1e-6 : 0.0, d);
    }
}

TEST(Lineq7p, GridsOfOneToSixEquationsPerElement) {
    struct Case {
        int neq, nx, ny, nz;
        i64 nmass;
    };
    // one equation: AMG alone; two and five: pressure alone (all mass
    // balances); six: pressure and temperature
    for (const Case& c : {Case{1, 12, 9, 5, 1}, Case{2, 10, 8, 5, 2}, Case{5, 9, 7, 4, 5}, Case{6, 9, 7, 4, 5}}) {
        const System s = qxgrid::make_grid(
            {.nx = c.nx, .ny = c.ny, .nz = c.nz, .neq = c.neq, .seed = unsigned(c.neq + 20), .conserve = 0.95});
        check_split_solves(s, c.nmass, 1e-6, "NEQ " + std::to_string(c.neq));
    }
}

TEST(Lineq7p, OneProcessGivesTheIteratesOfTheOneProcessSolver) {
    if (g_size != 1) GTEST_SKIP() << "on one process only";
    ChoiceGuard guard;
    System deck;
    i64 nmass = 0;
    ASSERT_TRUE(read_system(jacobian_file(kDecks[0]), deck, nmass));
    const System grid = qxgrid::make_grid({.nx = 9, .ny = 7, .nz = 4, .neq = 6, .seed = 3, .conserve = 0.95});
    const std::pair<const System*, i64> systems[] = {{&deck, nmass}, {&grid, 5}};
    for (const auto& [s, nm] : systems)
        for (const Variant& v : variants()) {
            lineq7_choose(v.choice);
            const Part p = split(*s, 0, 1);
            const Outcome one = solve_whole(*s, nm, 1e-10);
            const Outcome o = solve_part(p, s->neq, nm, 1e-10);
            EXPECT_EQ(o.code, one.code) << v.what;
            EXPECT_EQ(o.it, one.it) << v.what;
            EXPECT_NEAR(o.err, one.err, 1e-12 * one.err) << v.what;
            EXPECT_LT(qxgrid::rel_diff(o.x.data(), one.x), 1e-12) << v.what;
        }
}

// The rows of a rank in the distributed matrix hold, after every fill,
// the blocks of the one-process matrix of the whole system to the bit
// (entries of one position are summed in the order of the list in both),
// as PETSc reads them back and as the values of the pattern give them to
// the preconditioner; ghost rows' entries stay out, each fill replaces
// the values of the last and tells PETSc that the matrix changed (a
// preconditioner set up again takes the new values).
TEST(Lineq7p, DistributedMatrixHoldsTheBlocksOfTheOneProcessMatrix) {
    ASSERT_EQ(petsc_start(), 0);
    System deck;
    i64 nmass = 0;
    ASSERT_TRUE(read_system(jacobian_file(kDecks[1]), deck, nmass));
    System grids[] = {qxgrid::make_grid({.nx = 9, .ny = 6, .nz = 4, .neq = 1, .inactive = 3, .seed = 31}),
                      qxgrid::make_grid({.nx = 8, .ny = 5, .nz = 4, .neq = 3, .seed = 32}),
                      qxgrid::make_grid({.nx = 7, .ny = 6, .nz = 3, .neq = 6, .seed = 33, .conserve = 0.95})};
    // a second entry at every fifth position (two connections between the
    // same elements), behind all others
    System& twice = grids[1];
    for (std::size_t k = 0, nz = twice.co.size(); k < nz; k += 5) {
        twice.irn.push_back(twice.irn[k]);
        twice.icn.push_back(twice.icn[k]);
        twice.co.push_back(0.37 * twice.co[k]);
    }
    const System* systems[] = {&deck, &grids[0], &grids[1], &grids[2]};
    for (const System* sp : systems) {
        const System& s = *sp;
        const std::string what = "NEQ " + std::to_string(s.neq) + ", " + std::to_string(s.nela) + " elements";
        const PetscInt bs = PetscInt(s.neq);
        const Part p = split(s, g_rank, g_size);
        BlockMatrix whole, dist;
        ASSERT_EQ(block_build(whole, bs, PetscInt(s.nela), s.nz(), s.irn.data(), s.icn.data(), 1), 0) << what;
        ASSERT_EQ(block_build_owned(dist, PETSC_COMM_WORLD, bs, PetscInt(p.nown), PetscInt(p.nloc()), p.gidx.data(),
                                    i64(p.co.size()), p.irn.data(), p.icn.data(), 2),
                  0)
            << what << ": " << petsc_last_error();
        // the element of each solver number this rank knows
        std::vector<i64> elem_of(std::size_t(s.nela), 0);
        for (i64 l = 0; l < p.nloc(); ++l) elem_of[std::size_t(p.gidx[std::size_t(l)])] = p.elem[std::size_t(l)];
        PC pc = nullptr;
        Vec ones = nullptr, y = nullptr;
        ASSERT_EQ(PCCreate(PETSC_COMM_WORLD, &pc), 0);
        ASSERT_EQ(PCSetType(pc, PCJACOBI), 0);
        ASSERT_EQ(PCSetOperators(pc, dist.A, dist.A), 0);
        ASSERT_EQ(MatCreateVecs(dist.A, &ones, &y), 0);
        ASSERT_EQ(VecSet(ones, 1.0), 0);
        std::vector<std::vector<double>> jacobi;  // the preconditioner applied to ones, after each fill
        for (const double scale : {1.0, -2.0}) {
            std::vector<double> cw = s.co, cd = p.co;
            for (double& v : cw) v *= scale;
            for (double& v : cd) v *= scale;
            ASSERT_EQ(block_fill(whole, cw.data()), 0) << what;
            ASSERT_EQ(block_fill(dist, cd.data()), 0) << what << ": " << petsc_last_error();
            ASSERT_EQ(PCSetUp(pc), 0);
            ASSERT_EQ(PCApply(pc, ones, y), 0);
            const PetscScalar* py = nullptr;
            ASSERT_EQ(VecGetArrayRead(y, &py), 0);
            jacobi.emplace_back(py, py + p.nown * s.neq);
            ASSERT_EQ(VecRestoreArrayRead(y, &py), 0);
            BlockValues wv, dv;
            ASSERT_EQ(block_values(whole, wv), 0);
            ASSERT_EQ(block_values(dist, dv), 0);
            i64 blocks = 0, wrong_read = 0, wrong_petsc = 0;
            std::vector<PetscScalar> got(static_cast<std::size_t>(bs * bs));
            for (PetscInt i = 0; i < dist.nb; ++i) {
                const i64 ei = p.elem[std::size_t(i)];
                const PetscInt wr0 = whole.ia[std::size_t(ei - 1)], wr1 = whole.ia[std::size_t(ei)];
                EXPECT_EQ(dist.ia[std::size_t(i) + 1] - dist.ia[std::size_t(i)], wr1 - wr0) << what << ": blocks of a row";
                for (PetscInt q = dist.ia[std::size_t(i)]; q < dist.ia[std::size_t(i) + 1]; ++q) {
                    const PetscInt gj = dist.ja[std::size_t(q)];
                    const i64 ej = elem_of[std::size_t(gj)];
                    const auto b = whole.ja.begin() + wr0, e = whole.ja.begin() + wr1;
                    const auto at = std::lower_bound(b, e, PetscInt(ej - 1));
                    ASSERT_TRUE(at != e && *at == ej - 1) << what << ": a block the whole matrix lacks";
                    const PetscScalar* one = block_of(whole, wv, at - whole.ja.begin());
                    const PetscScalar* mine = block_of(dist, dv, q);
                    std::vector<PetscInt> rows(static_cast<std::size_t>(bs)), cols(static_cast<std::size_t>(bs));
                    for (PetscInt k = 0; k < bs; ++k) {
                        rows[std::size_t(k)] = (dist.first + i) * bs + k;
                        cols[std::size_t(k)] = gj * bs + k;
                    }
                    // PETSc gives the block row by row
                    ASSERT_EQ(MatGetValues(dist.A, bs, rows.data(), bs, cols.data(), got.data()), 0);
                    for (PetscInt r = 0; r < bs; ++r)
                        for (PetscInt c = 0; c < bs; ++c) {
                            wrong_read += mine[c * bs + r] != one[c * bs + r];
                            wrong_petsc += got[std::size_t(r * bs + c)] != one[c * bs + r];
                        }
                    ++blocks;
                }
            }
            ASSERT_EQ(block_values_done(whole, wv), 0);
            ASSERT_EQ(block_values_done(dist, dv), 0);
            EXPECT_EQ(wrong_read, 0) << what << ", scale " << scale << ": values of the pattern, rank " << g_rank;
            EXPECT_EQ(wrong_petsc, 0) << what << ", scale " << scale << ": values in PETSc's matrix, rank " << g_rank;
            EXPECT_EQ(blocks, i64(dist.ja.size())) << what;
            i64 all = blocks;
            MPI_Allreduce(MPI_IN_PLACE, &all, 1, MPI_INT64_T, MPI_SUM, MPI_COMM_WORLD);
            EXPECT_EQ(all, i64(whole.ja.size())) << what << ": blocks over all ranks";
        }
        // the inverse diagonal of the new values (a zero diagonal entry
        // the preconditioner takes as one)
        i64 stale = 0;
        for (std::size_t k = 0; k < jacobi[0].size(); ++k) {
            const double y0 = jacobi[0][k], y1 = jacobi[1][k];
            stale += !(y1 == -0.5 * y0 || (y0 == 1.0 && y1 == 1.0));
        }
        EXPECT_EQ(stale, 0) << what << ": a preconditioner kept the values of the last fill, rank " << g_rank;
        PCDestroy(&pc);
        VecDestroy(&ones);
        VecDestroy(&y);
        block_destroy(whole);
        block_destroy(dist);
    }
}

TEST(Lineq7p, PatternBuiltOnceAndOnEveryRankWhenOneRankChangesIt) {
    ChoiceGuard guard;
    lineq7_choose(P7Choice{});
    System s = qxgrid::make_grid({.nx = 10, .ny = 8, .nz = 4, .neq = 6, .seed = 9, .conserve = 0.95});
    Part p = split(s, g_rank, g_size);
    Outcome o = solve_part(p, 6, 5, 1e-8);
    ASSERT_EQ(o.code, P7_CONVERGED) << petsc_last_error();
    const i64 built = lineq7p_stats().rebuilt;
    // new values on the same pattern: not built again, and solved
    for (double& v : s.co) v *= 1.0 + 0.1 * std::sin(v);
    p = split(s, g_rank, g_size);
    o = solve_part(p, 6, 5, 1e-8);
    EXPECT_EQ(lineq7p_stats().rebuilt, built);
    expect_one_outcome(o, "new values");
    EXPECT_EQ(o.code, P7_CONVERGED);
    expect_solution(s, p, o, qxgrid::dense_solve(s), 1e-8, 1e-5, "new values");
    // the last rank hands its entries in another order: every rank builds
    // again (or the others would wait in the build's collective calls)
    if (g_rank == g_size - 1) {
        std::reverse(p.irn.begin(), p.irn.end());
        std::reverse(p.icn.begin(), p.icn.end());
        std::reverse(p.co.begin(), p.co.end());
    }
    o = solve_part(p, 6, 5, 1e-8);
    EXPECT_EQ(lineq7p_stats().rebuilt, built + 1) << "rank " << g_rank;
    expect_one_outcome(o, "reordered on one rank");
    EXPECT_EQ(o.code, P7_CONVERGED);
    expect_solution(s, p, o, qxgrid::dense_solve(s), 1e-8, 1e-5, "reordered on one rank");
}

TEST(Lineq7p, AFaultOnOneRankIsTheOutcomeOnEvery) {
    ChoiceGuard guard;
    lineq7_choose(P7Choice{});
    const System s = qxgrid::make_grid({.nx = 10, .ny = 8, .nz = 5, .neq = 6, .seed = 11});
    const Part good = split(s, g_rank, g_size);
    const bool last = g_rank == g_size - 1;
    struct Case {
        const char* what;
        void (*spoil)(Part&);  // applied on the last rank alone
        i64 code;              // -1: any code but converged or interrupted
    };
    const Case cases[] = {
        {"an entry outside the local unknowns", [](Part& p) { p.irn.back() = p.nloc() * 6 + 3; }, P7_ERROR},
        {"a value that is not a number",
         [](Part& p) {
             for (std::size_t k = 0; k < p.co.size(); ++k)
                 if ((p.irn[k] - 1) / 6 == p.nown - 1) p.co[k] = std::nan("");
         },
         -1},
        {"the rows of one owned element all zero",
         [](Part& p) {
             for (std::size_t k = 0; k < p.co.size(); ++k)
                 if ((p.irn[k] - 1) / 6 == p.nown / 2) p.co[k] = 0.0;
         },
         -1},
    };
    for (const Case& c : cases) {
        Part bad = good;
        if (last) c.spoil(bad);
        const Outcome o = solve_part(bad, 6, 5, 1e-8);
        expect_one_outcome(o, c.what);
        if (c.code >= 0) {
            EXPECT_EQ(o.code, c.code) << c.what;
        }
        EXPECT_NE(o.code, P7_CONVERGED) << c.what;
        EXPECT_NE(o.code, P7_INTERRUPTED) << c.what;
        if (o.code == P7_ERROR && last) {
            EXPECT_NE(lineq7p_stats().petsc_error, 0) << c.what;
        }
        // and the next solve is sound
        const Outcome fine = solve_part(good, 6, 5, 1e-8);
        expect_one_outcome(fine, std::string("after ") + c.what);
        EXPECT_EQ(fine.code, P7_CONVERGED) << "after " << c.what;
    }
    // the iteration limit
    const Outcome o = solve_part(good, 6, 5, 1e-14, 1);
    expect_one_outcome(o, "the iteration limit");
    EXPECT_EQ(o.code, P7_LIMIT);
    EXPECT_EQ(o.it, 1);
}

namespace {
i64 g_stop_at = 0;  // the iteration at which the last rank raises the flag
}  // namespace

TEST(Lineq7p, StopFlagOfOneRankEndsTheSolveOnEvery) {
    ChoiceGuard guard;
    // block ILU(0) alone on a system it needs many iterations for
    P7Choice c;
    c.precond = P7Precond::ilu;
    lineq7_choose(c);
    const System s = qxgrid::grinding_grid(16, 12, 6);
    const Part p = split(s, g_rank, g_size);
    const bool last = g_rank == g_size - 1;
    // raised before the solve: nothing is solved anywhere
    if (last) cyc.SIGNAL = SIGINT;
    Outcome o = solve_part(p, 6, 5, 1e-12, 100000);
    cyc.SIGNAL = 0;
    expect_one_outcome(o, "raised before");
    EXPECT_EQ(o.code, P7_INTERRUPTED);
    EXPECT_EQ(o.it, 0);
    EXPECT_EQ(o.err, 1.0);
    EXPECT_TRUE(std::all_of(o.x.begin(), o.x.end(), [](double v) { return v == 0.0; }));
    // raised during the iterations, as a signal would: every rank stops at
    // the iteration the flag was raised in
    g_stop_at = 3;
    if (last)
        set_solve_show([](i64 iter, double) {
            if (iter == g_stop_at) cyc.SIGNAL = SIGTERM;
        });
    o = solve_part(p, 6, 5, 1e-12, 100000);
    set_solve_show(nullptr);
    cyc.SIGNAL = 0;
    expect_one_outcome(o, "raised at iteration 3");
    EXPECT_EQ(o.code, P7_INTERRUPTED);
    EXPECT_EQ(o.it, g_stop_at);
    EXPECT_TRUE(std::isfinite(o.err));
}

// ------------------------------------------------------------------ main

namespace {

// Failures on the other ranks, said with the rank (their other output is
// left out).
class RankFailures : public ::testing::EmptyTestEventListener {
    void OnTestPartResult(const ::testing::TestPartResult& r) override {
        if (r.failed())
            std::fprintf(stderr, "[rank %d] %s:%d: %s\n", g_rank, r.file_name() ? r.file_name() : "?",
                         r.line_number(), r.message());
    }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc >= 3 && std::string(argv[1]) == "--capture") {
        g_dir = argv[2];
        GTEST_FLAG_SET(filter, "Capture.*");
        return RUN_ALL_TESTS();
    }
    if (argc >= 2) g_dir = argv[1];
    MPI_Init(&argc, &argv);
    MPI_Comm_rank(MPI_COMM_WORLD, &g_rank);
    MPI_Comm_size(MPI_COMM_WORLD, &g_size);
    if (GTEST_FLAG_GET(filter) == "*") GTEST_FLAG_SET(filter, "Lineq7p.*");
    if (g_rank != 0) {
        auto& listeners = ::testing::UnitTest::GetInstance()->listeners();
        delete listeners.Release(listeners.default_result_printer());
        listeners.Append(new RankFailures);
    }
    int failed = RUN_ALL_TESTS();
    petsc_end();
    MPI_Allreduce(MPI_IN_PLACE, &failed, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
    MPI_Finalize();
    return failed;
}
