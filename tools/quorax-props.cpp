// quorax-props: evaluates the fluid-property and characteristic-curve
// routines of the simulator from the command line, so that the properties a
// deck will see can be checked before a run.
//
//   quorax-props sat 100                 one evaluation from the arguments
//   quorax-props < points.txt            one evaluation per input line
//
// Each evaluation prints its results on one line of standard output,
// separated by blanks, with thirteen significant digits.  Unknown commands,
// malformed numbers, arguments outside a routine's range or without physical
// meaning, and results that are not finite or not positive where they must
// be are reported on standard error; the exit status is then 1.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "qxf/relpcap.h"
#include "qxf/water.h"
#include "radeq/mixture.h"
#include "recordio/numfmt.h"
#include "recordio/record.h"
#include "state/state.h"

namespace {

using namespace qx;

const char* const kUsage =
    "usage: quorax-props COMMAND ARGUMENTS...   (one evaluation)\n"
    "       quorax-props < FILE                 (one evaluation per line; blank lines and # comments skipped)\n"
    "\n"
    "Temperatures in degrees C, pressures in Pa, densities in kg/m3, energies in J/kg,\n"
    "viscosities in Pa s, surface tension in N/m.\n"
    "\n"
    "  sat T                       saturation pressure\n"
    "  cowat T P                   liquid water density, internal energy\n"
    "  supst T P                   water vapour density, internal energy\n"
    "  visw T P PS                 liquid water viscosity (PS: saturation pressure)\n"
    "  viss T P D                  vapour viscosity at vapour density D\n"
    "  sigma T                     surface tension of water\n"
    "  visco T P XAIR DV           viscosity of an air-vapour gas (air mass fraction XAIR,\n"
    "                              vapour density DV)\n"
    "  relp TYPE SG [RP1..RP7]     liquid and gas relative permeability at gas saturation SG\n"
    "  pcap TYPE SL T [CP1..CP7]   capillary pressure at liquid saturation SL\n"
    "                              (TYPE and parameters as in ROCKS/RPCAP; missing ones are 0)\n";

// Text messages of the routines (printed by them on the report unit) go to
// standard error after each evaluation.
std::string g_report;

void put_err(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
}

void flush_routine_messages() {
    if (g_report.empty()) return;
    std::fwrite(g_report.data(), 1, g_report.size(), stderr);
    g_report.clear();
}

// Numbers are read as the deck reader reads a field: digits with an
// optional point, exponent letter E or D (or a sign directly after the
// digits); no hexadecimal, no infinities, no NaN.
bool parse_real(std::string_view tok, double& v) {
    if (tok.empty()) return false;
    return numfmt::get_real(tok, 0, v) == numfmt::ReadStatus::ok && std::isfinite(v);
}

bool parse_int(std::string_view tok, i64& v) {
    if (tok.empty()) return false;
    return numfmt::get_i(tok, v) == numfmt::ReadStatus::ok;
}

struct Command {
    const char* name;
    int nint;     // leading integer arguments
    int nmin;     // real arguments: at least
    int nmax;     // and at most
    const char* args;
};

const Command kCommands[] = {
    {"sat", 0, 1, 1, "T"},
    {"cowat", 0, 2, 2, "T P"},
    {"supst", 0, 2, 2, "T P"},
    {"visw", 0, 3, 3, "T P PS"},
    {"viss", 0, 3, 3, "T P D"},
    {"sigma", 0, 1, 1, "T"},
    {"visco", 0, 4, 4, "T P XAIR DV"},
    {"relp", 1, 1, 8, "TYPE SG [RP1..RP7]"},
    {"pcap", 1, 2, 9, "TYPE SL T [CP1..CP7]"},
};

// Arguments that no physical state has (the routines themselves only check
// their temperature range): the reason, or nullptr.  a[0..] are the real
// arguments in the order of the command's usage line.
const char* meaningless_argument(std::string_view n, const double* a) {
    const bool has_t = n != "relp";
    const double t = n == "pcap" ? a[1] : a[0];
    if (has_t && !(t > -273.15)) return "the temperature T must lie above absolute zero (-273.15 C)";
    if (n == "cowat" || n == "supst" || n == "visw" || n == "viss" || n == "visco")
        if (!(a[1] > 0.0)) return "the pressure P must be positive";
    if (n == "visw" && !(a[2] > 0.0)) return "the saturation pressure PS must be positive";
    if (n == "viss" && !(a[2] > 0.0)) return "the vapour density D must be positive";
    if (n == "visco") {
        if (!(a[2] >= 0.0 && a[2] <= 1.0)) return "the air mass fraction XAIR must lie in [0, 1]";
        if (!(a[3] >= 0.0)) return "the vapour density DV must not be negative";
    }
    if (n == "relp" && !(a[0] >= 0.0 && a[0] <= 1.0)) return "the gas saturation SG must lie in [0, 1]";
    if (n == "pcap" && !(a[0] >= 0.0 && a[0] <= 1.0)) return "the liquid saturation SL must lie in [0, 1]";
    return nullptr;
}

// Results that cannot describe a fluid: not finite, or a density or
// viscosity that is not positive.
const char* meaningless_result(std::string_view n, double r1, double r2, int nres) {
    if (!std::isfinite(r1) || (nres == 2 && !std::isfinite(r2))) return "the result is not a finite number";
    if ((n == "cowat" || n == "supst") && !(r1 > 0.0)) return "the density is not positive";
    if ((n == "visw" || n == "viss" || n == "visco") && !(r1 > 0.0)) return "the viscosity is not positive";
    if (n == "sat" && !(r1 > 0.0)) return "the saturation pressure is not positive";
    return nullptr;
}

// Evaluates one command; returns false after reporting an error.
bool evaluate(const std::vector<std::string_view>& w, const std::string& where) {
    static const Layout L_OUT("(1P,10E20.12)");
    const std::string_view name = w[0];
    const Command* cmd = nullptr;
    for (const Command& c : kCommands)
        if (name == c.name) cmd = &c;
    if (!cmd) {
        put_err("quorax-props: " + where + "unknown command \"" + std::string(name) + "\" (quorax-props --help lists them)");
        return false;
    }
    const int nargs = int(w.size()) - 1;
    if (nargs < cmd->nint + cmd->nmin || nargs > cmd->nint + cmd->nmax) {
        put_err("quorax-props: " + where + "usage: " + cmd->name + " " + cmd->args);
        return false;
    }
    i64 type = 0;
    if (cmd->nint == 1 && !parse_int(w[1], type)) {
        put_err("quorax-props: " + where + cmd->name + ": malformed integer \"" + std::string(w[1]) + "\" for TYPE");
        return false;
    }
    double a[9] = {};
    for (int i = cmd->nint + 1; i <= nargs; ++i) {
        if (!parse_real(w[i], a[i - 1 - cmd->nint])) {
            put_err("quorax-props: " + where + cmd->name + ": malformed number \"" + std::string(w[i]) + "\"");
            return false;
        }
    }

    if (const char* bad = meaningless_argument(cmd->name, a)) {
        put_err("quorax-props: " + where + cmd->name + ": " + bad);
        return false;
    }

    prm.STEPFAIL = 0;
    double r1 = 0.0, r2 = 0.0;
    int nres = 1;
    const std::string_view n = cmd->name;
    if (n == "sat") {
        SAT(a[0], r1);
    } else if (n == "cowat") {
        COWAT(a[0], a[1], r1, r2);
        nres = 2;
    } else if (n == "supst") {
        SUPST(a[0], a[1], r1, r2);
        nres = 2;
    } else if (n == "visw") {
        VISW(a[0], a[1], a[2], r1);
    } else if (n == "viss") {
        VISS(a[0], a[1], a[2], r1);
    } else if (n == "sigma") {
        SIGMA(a[0], r1);
    } else if (n == "visco") {
        if (a[0] == 0.0) {
            // the routine stops a run at exactly 0 degrees C
            put_err("quorax-props: " + where + "visco: T = 0 is outside the range of the routine");
            return false;
        }
        VISCO(a[0], a[1], a[2], a[3], r1);
    } else if (n == "relp") {
        mat.IRP(1) = type;
        for (i64 i = 1; i <= 7; ++i) mat.RP(i, 1) = a[i];
        RELP(a[0], r1, r2, 1);
        nres = 2;
    } else {
        mat.ICP(1) = type;
        for (i64 i = 1; i <= 7; ++i) mat.CP(i, 1) = a[i + 1];
        PCAP(a[0], a[1], r1, 1);
    }
    flush_routine_messages();
    if (prm.STEPFAIL != 0) {
        put_err("quorax-props: " + where + cmd->name + ": argument outside the range of the routine");
        prm.STEPFAIL = 0;
        return false;
    }
    if (const char* bad = meaningless_result(cmd->name, r1, r2, nres)) {
        put_err("quorax-props: " + where + cmd->name + ": " + bad);
        return false;
    }
    std::string out = nres == 2 ? wr_text(L_OUT, r1, r2) : wr_text(L_OUT, r1);
    out.push_back('\n');
    std::fwrite(out.data(), 1, out.size(), stdout);
    return true;
}

std::vector<std::string_view> split(std::string_view line) {
    std::vector<std::string_view> w;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r' || line[i] == ',')) ++i;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r' && line[j] != ',') ++j;
        if (j > i) w.push_back(line.substr(i, j - i));
        i = j;
    }
    return w;
}

// The results reach standard output or the evaluation fails: false after
// reporting a write error.
bool output_written() {
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
    put_err(std::string("quorax-props: cannot write standard output: ") + std::strerror(errno != 0 ? errno : EIO));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    static const Layout L_LINE("(I12)");
    reset_state();
    // the routines announce themselves on the registry unit and the liquid
    // routine also reports failures on the restart unit: neither is kept here
    attach_memory_output(U_VERS, nullptr);
    attach_memory_output(U_SAVE, nullptr);
    attach_memory_output(U_OUT, &g_report);
    // a material slot for the characteristic curves
    prm.NM = 1;

    if (argc > 1) {
        const std::string_view first = argv[1];
        if (first == "-h" || first == "--help" || first == "help") {
            std::fputs(kUsage, stdout);
            return output_written() ? 0 : 1;
        }
        std::vector<std::string_view> w;
        for (int i = 1; i < argc; ++i) w.emplace_back(argv[i]);
        const bool ok = evaluate(w, "");
        return output_written() && ok ? 0 : 1;
    }

    bool ok = true;
    std::string line;
    long lineno = 0;
    int c;
    for (;;) {
        line.clear();
        bool eof = true;
        while ((c = std::getc(stdin)) != EOF) {
            eof = false;
            if (c == '\n') break;
            line.push_back(char(c));
        }
        if (eof && line.empty()) break;
        ++lineno;
        std::string_view v = line;
        const std::size_t hash = v.find('#');
        if (hash != std::string_view::npos) v = v.substr(0, hash);
        const auto w = split(v);
        if (w.empty()) continue;
        std::string where = wr_text(L_LINE, i64(lineno));
        where = "line " + where.substr(where.find_first_not_of(' ')) + ": ";
        if (!evaluate(w, where)) ok = false;
    }
    return output_written() && ok ? 0 : 1;
}
