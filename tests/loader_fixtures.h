// Builders of fixed-column deck blocks and MESH, GENER, INCON records for
// the loader tests, and a one-call load of a deck in a Session.
#pragma once

#include <string>
#include <vector>

#include "qxcg22/io.h"
#include "qxf/input.h"
#include "qxf/rfile.h"
#include "recordio/record.h"
#include "state/state.h"
#include "support/qxtest.h"

namespace loader {

using qx::Layout;
using qx::wr_text;

inline std::string line(const std::string& s) { return s + "\n"; }

using qxtest::rj;

// PARAM block: MOP digits (24 characters), ELST, SCALE, TIMAX.
inline std::string param(const std::string& mop = "000000000000000000000000", const std::string& elst = "     ",
                         double scale = 1.0, double timax = 0.0) {
    std::string s = "PARAM\n";
    s += " 8 1  10   0   0" + mop + "\n";
    s += wr_text(Layout("(4E10.4,A5,5X,3E10.4)"), 0.0, timax, 1.0, 0.0, elst, -9.81, 4.0, scale) + "\n";
    s += "\n";                       // convergence record: defaults
    s += wr_text(Layout("(4E20.13)"), 1.0e5, 0.0, 0.0, 0.0, 0.0, 20.0) + "\n";  // DEP
    return s;
}

struct Rock {
    std::string name;
    double drok = 2600, por = 0.1, per1 = 1e-12, per2 = 1e-12, per3 = 1e-12;
};

inline std::string rocks(const std::vector<Rock>& rs) {
    std::string s = "ROCKS\n";
    for (const Rock& r : rs)
        s += wr_text(Layout("(A5,I5,7E10.4)"), r.name, 0, r.drok, r.por, r.per1, r.per2, r.per3, 2.0, 1000.0) + "\n";
    return s + "\n";
}

// A MESH element record; `mat` is the five-column material field as written.
inline std::string elem(const std::string& name, const std::string& mat, double vol, double ahtx = 0, double pmx = 0,
                        double x = 0, double y = 0, double z = 0) {
    return wr_text(Layout("(A5,10X,A5,2E10.4,4E10.4)"), name, mat, vol, ahtx, pmx, x, y, z) + "\n";
}

inline std::string conn(const std::string& a, const std::string& b, long isot = 1, double d1 = 0.5, double d2 = 0.5,
                        double area = 1.0, double beta = 0.0) {
    return wr_text(Layout("(2A5,15X,I5,5E10.4)"), a, b, isot, d1, d2, area, beta, 0.0) + "\n";
}

// A GENER item record as the deck copy writes it.
inline std::string item(const std::string& el, const std::string& src, long gtabn, const std::string& type5,
                        double rate = 0, double enth = 0, double third = 0) {
    return wr_text(Layout("(2A5,15X,I5,5X,A5,3G10.4)"), el, src, gtabn, type5, rate, enth, third) + "\n";
}

inline std::string table(const std::vector<double>& v) {
    std::string s;
    for (std::size_t i = 0; i < v.size(); i += 4) {
        std::string rec;
        for (std::size_t j = i; j < v.size() && j < i + 4; ++j) rec += wr_text(Layout("(E14.7)"), v[j]);
        s += rec + "\n";
    }
    return s;
}

inline std::string incon_entry(const std::string& name, double phi, const std::vector<double>& x) {
    std::string s = wr_text(Layout("(A5,10X,E15.8)"), name, phi) + "\n";
    for (std::size_t i = 0; i < x.size(); i += 4) {
        std::string rec;
        for (std::size_t j = i; j < x.size() && j < i + 4; ++j) rec += wr_text(Layout("(E20.13)"), x[j]);
        s += rec + "\n";
    }
    return s;
}

inline std::string restart_record(long kcyc, long iterc, long ndom, double t1, double t2) {
    return wr_text(Layout("(3I5,2E15.8)"), kcyc, iterc, ndom, t1, t2) + "\n";
}

// Opens the standing files, reads the deck and loads the files: the
// sequence of the main program up to the loader.
inline int load(qxtest::Session& s, const std::string& deck) {
    s.deck(deck);
    return s.call([] {
        qx::IO();
        qx::INPUT();
        qx::RFILE();
    });
}

inline bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

inline std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size())) ++n;
    return n;
}

}  // namespace loader
