// Shared pieces of the mesh-maker tests: deck lines in fixed columns, the
// MESH/MINC file parsed by columns, and in-process runs of the deck reader.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "qxcg22/io.h"
#include "qxf/input.h"
#include "recordio/record.h"
#include "state/state.h"
#include "support/qxtest.h"

namespace meshtest {

using qxtest::lj;
using qxtest::rj;

// A record "(I5,5X,7E10.4)": a count, then reals written with a decimal point.
inline std::string count_record(long n, std::vector<std::string> reals = {}) {
    std::string r = rj(std::to_string(n), 5) + std::string(5, ' ');
    for (const auto& v : reals) r += rj(v, 10);
    return r;
}
// Values in (8E10.4) records, eight per record.
inline std::string value_records(const std::vector<std::string>& v) {
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        out += rj(v[i], 10);
        if (i % 8 == 7 || i + 1 == v.size()) out += "\n";
    }
    return out;
}

struct Field {
    std::string text;
    double value = 0;
    bool blank = true;
};
inline Field field(const std::string& line, std::size_t col, std::size_t w) {
    Field f;
    f.text = line.size() > col ? line.substr(col, w) : "";
    f.text = lj(f.text, w);
    f.blank = f.text.find_first_not_of(' ') == std::string::npos;
    if (!f.blank) f.value = std::strtod(f.text.c_str(), nullptr);
    return f;
}

struct ElemRec {
    std::string name, material;
    Field vol, hx, pmod, x, y, z;
};
struct ConnRec {
    std::string n1, n2, isot;
    Field d1, d2, area, beta, sigx;
};
struct MeshFile {
    std::string header, conne_header, end_of_connections;
    std::vector<ElemRec> elems;
    std::vector<ConnRec> conns;
    std::vector<std::string> lines;
    const ElemRec* elem(const std::string& name) const {
        for (const auto& e : elems)
            if (e.name == name) return &e;
        return nullptr;
    }
    const ConnRec* conn(const std::string& a, const std::string& b) const {
        for (const auto& c : conns)
            if (c.n1 == a && c.n2 == b) return &c;
        return nullptr;
    }
};

// Parses a MESH-layout file by its columns.
inline MeshFile parse_mesh(const std::string& path) {
    MeshFile m;
    std::istringstream in(qxtest::read_file(path));
    std::string line;
    while (std::getline(in, line)) m.lines.push_back(line);
    std::size_t i = 0;
    if (i < m.lines.size()) m.header = m.lines[i++];
    for (; i < m.lines.size(); ++i) {
        const std::string& l = m.lines[i];
        if (lj(l, 5).substr(0, 5) == "     ") {
            ++i;
            break;
        }
        ElemRec e;
        e.name = lj(l, 5).substr(0, 5);
        e.material = lj(l, 20).substr(15, 5);
        e.vol = field(l, 20, 10);
        e.hx = field(l, 30, 10);
        e.pmod = field(l, 40, 10);
        e.x = field(l, 50, 10);
        e.y = field(l, 60, 10);
        e.z = field(l, 70, 10);
        m.elems.push_back(e);
    }
    if (i < m.lines.size()) m.conne_header = m.lines[i++];
    for (; i < m.lines.size(); ++i) {
        const std::string& l = m.lines[i];
        const std::string head = lj(l, 5).substr(0, 5);
        if (head == "     " || head == "+++  ") {
            m.end_of_connections = head;
            break;
        }
        ConnRec c;
        c.n1 = head;
        c.n2 = lj(l, 10).substr(5, 5);
        c.isot = lj(l, 30).substr(25, 5);
        c.d1 = field(l, 30, 10);
        c.d2 = field(l, 40, 10);
        c.area = field(l, 50, 10);
        c.beta = field(l, 60, 10);
        c.sigx = field(l, 70, 10);
        m.conns.push_back(c);
    }
    return m;
}

// A field written under E10.4 holds the value rounded to four significant
// digits: it must read exactly as the hand value written the same way.
inline std::string e104(double v) {
    static const qx::Layout L("(E10.4)");
    return qx::wr_text(L, v);
}
inline void expect_e104(const Field& f, double expected, const std::string& what) {
    EXPECT_EQ(f.text, e104(expected)) << what << " (expected " << expected << ")";
}

// Runs the deck reader in-process on `deck` (keywords only, no title):
// opens the standing files, then INPUT.  Returns the stop status (-1 when
// INPUT returned).
inline int run_input(qxtest::Session& s, const std::string& deck) {
    s.deck(deck);
    int st = s.call([] {
        qx::IO();
        qx::INPUT();
    });
    qx::flush_all();
    return st;
}

inline std::string mesh_path(const qxtest::Session& s, const char* file = "MESH") { return s.dir + "/" + file; }

}  // namespace meshtest
