// The record reader and writer: every text the program reads or writes goes
// through a layout written in the fixed-field notation, for example
//
//     static const Layout L_ELEM("(A5,10X,A3,A2,2E10.4,4E10.4)");
//     rd(U_MESH, L_ELEM, name, mhead, mtail, vol, ahtx, pmx, x, y, z);
//     wr(U_OUT, L_ELEM, name, ...);
//
// A layout is compiled once from its text.  Items: Aw, A, Iw, Ew.d, Dw.d,
// Fw.d, Gw.d, kP, nX, Tn, /, 'text', repeat counts before items and groups.
// Reading fetches a new record at the start of each read, at every / and
// when the layout is exhausted while variables remain (the layout is then
// taken again from its last outermost group).  Writing produces records the
// same way; a write stops at the first data item without a value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "recordio/units.h"
#include "recordio/types.h"

namespace qx {

class Layout {
public:
    enum class Op : std::uint8_t { A, I, E, D, F, G, X, T, SLASH, LIT, SCALE, BEGIN, END_GROUP };
    struct Item {
        Op op;
        int w;   // width (A: -1 when none); X, T, SCALE: the count; BEGIN: repeat
        int d;   // digits after the point; END_GROUP: index of its BEGIN
        int lit; // LIT: offset of the text in lits_; BEGIN: 1 for an explicit group
        int len; // LIT: length of the text
    };

    explicit Layout(std::string_view text);

    std::string_view text() const { return src_; }
    const std::vector<Item>& items() const { return items_; }
    int revert() const { return revert_; }
    std::string_view lit(const Item& it) const { return std::string_view(lits_).substr(it.lit, it.len); }
    // The item as written in the notation ("E10.4"), for diagnostics.
    std::string describe(const Item& it) const;

private:
    std::string src_;
    std::vector<Item> items_;
    std::string lits_;
    int revert_ = 0;
};

// A run of n consecutive array entries starting at entry `first`.
template <class T>
struct Run {
    T* p;
    i64 n;
};
template <class A>
auto run(A& arr, i64 first, i64 n) {
    if (n > 0) arr.at(first + n - 1);  // checks the last entry
    using T = std::remove_reference_t<decltype(*arr.at(first))>;
    return Run<T>{n > 0 ? arr.at(first) : nullptr, n};
}
// A run of n entries down column j of a two-dimensional array, from row i.
template <class A>
auto run(A& arr, i64 i, i64 j, i64 n) {
    if (n > 0) arr.at(i + n - 1, j);
    using T = std::remove_reference_t<decltype(*arr.at(i, j))>;
    return Run<T>{n > 0 ? arr.at(i, j) : nullptr, n};
}

// Stands for the next data item of a read or a write without a variable of
// its type: a read passes over the item's columns; a write puts `text` in
// them, left-justified, and leaves the columns it does not cover blank (at
// the end of a record nothing is written for them).  InField{} is a field
// left blank, or not read.
struct InField {
    std::string_view text;
};

// Walks a layout item by item, repeating groups and reverting at its end.
class LayoutWalk {
public:
    explicit LayoutWalk(const Layout& f) : f_(&f) {}
    const Layout& layout() const { return *f_; }
    // The next item; at the end of the layout returns nullptr once and then
    // continues from the reversion point.
    const Layout::Item* step();
    int scale = 0;

private:
    const Layout* f_;
    int pc_ = 0;
    struct Frame {
        int begin;
        int left;
    };
    Frame stack_[16];
    int depth_ = 0;
};

class Reader {
public:
    // A read from a unit.  With eof_notice, end of file sets eof() instead
    // of stopping the run.
    Reader(int unit, const Layout& f, bool eof_notice = false);
    // A read from the character value `text` (one record).
    Reader(std::string_view text, const Layout& f);
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    bool eof() const { return eof_; }

    Reader& operator>>(i64& v);
    Reader& operator>>(double& v);
    template <int N>
    Reader& operator>>(Text<N>& t) {
        return text(t.c, N);
    }
    template <class T>
    Reader& operator>>(Run<T> r) {
        for (i64 i = 0; i < r.n && !eof_; ++i) *this >> r.p[i];
        return *this;
    }
    // Passes over the columns of the next data item.
    Reader& operator>>(InField);
    Reader& text(char* p, int len);

private:
    const Layout::Item* next_data();
    bool next_record();
    [[noreturn]] void bad_field(const Layout::Item& it, const char* why);
    [[noreturn]] void wrong_type(const Layout::Item& it);
    std::string_view field(int w);

    Unit* u_ = nullptr;
    std::string_view rec_;
    LayoutWalk walk_;
    int col_ = 0;
    bool eof_notice_;
    bool eof_ = false;
};

class Writer {
public:
    Writer(int unit, const Layout& f);
    // A write into a character value; records are separated by newlines.
    Writer(std::string& out, const Layout& f);
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    ~Writer() noexcept(false) { finish(); }

    template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, char> && !std::is_same_v<T, bool>, int> = 0>
    Writer& operator<<(T v) {
        return put_int(i64(v));
    }
    Writer& operator<<(double v);
    Writer& operator<<(std::string_view s);
    Writer& operator<<(const char* s) { return *this << std::string_view(s); }
    Writer& operator<<(const std::string& s) { return *this << std::string_view(s); }
    Writer& operator<<(char c) { return *this << std::string_view(&c, 1); }
    template <int N>
    Writer& operator<<(const Text<N>& t) {
        return *this << t.view();
    }
    template <class T>
    Writer& operator<<(Run<T> r) {
        for (i64 i = 0; i < r.n; ++i) *this << r.p[i];
        return *this;
    }
    Writer& operator<<(InField f);
    // Ends the write: items up to the next data item are still produced.
    void finish();

private:
    Writer& put_int(i64 v);
    const Layout::Item* next_data();
    void end_record();
    char* room(int w);
    void skip_to(int col);
    [[noreturn]] void wrong_type(const Layout::Item& it);

    Unit* u_ = nullptr;
    std::string* out_ = nullptr;
    std::string own_;
    std::string& line_;
    LayoutWalk walk_;
    int col_ = 0;
    bool done_ = false;
    bool first_record_ = true;
};

template <class... A>
void rd(int unit, const Layout& f, A&&... a) {
    Reader r(unit, f);
    (void)(r >> ... >> a);
}
// A read that reports end of file instead of stopping: true at end of file.
template <class... A>
bool rd_eof(int unit, const Layout& f, A&&... a) {
    Reader r(unit, f, true);
    (void)(r >> ... >> a);
    return r.eof();
}
// A read from a character value.
template <class... A>
void rd_text(std::string_view text, const Layout& f, A&&... a) {
    Reader r(text, f);
    (void)(r >> ... >> a);
}
// The value of an integer field taken as text (blanks ignored, as an I
// item reads it): false, v untouched, when the field holds no integer, as
// a field of asterisks written for a number too wide for it.
bool int_of_field(std::string_view field, i64& v);
// Whether v can be written in an integer field of width w (Iw) as a
// number rather than as asterisks.
bool fits_int_field(i64 v, int w);
template <class... A>
void wr(int unit, const Layout& f, const A&... a) {
    Writer w(unit, f);
    (void)(w << ... << a);
}
// A write into a character value (several records separated by newlines).
template <class... A>
std::string wr_text(const Layout& f, const A&... a) {
    std::string s;
    {
        Writer w(s, f);
        (void)(w << ... << a);
    }
    return s;
}

// A fatal stop with its diagnostic written in layout f: the records go to
// the report and to standard error, and the run stops with status 1
// (fatal_error).  Every fatal stop of the program takes this way.
template <class... A>
[[noreturn]] void fatal_report(const Layout& f, const A&... a) {
    fatal_error(wr_text(f, a...));
}

}  // namespace qx
