/*
 * Compiles the text of a record layout into a flat list of items and uses that list to place or
 * pick out values by column. A parser fills the item list once. Each read or write then steps
 * through it with its own walker, which deals with groups, repeats and scale factors itself and
 * hands back the remaining items one at a time. The reader and the writer act on positioning items
 * and literals at once and stop at a data item, which takes the next value of the caller. Both
 * keep a zero-based current column, and a layout that runs out while values remain starts a new
 * record.
 */
#include "recordio/record.h"

#include <cstring>

#include "recordio/numfmt.h"

namespace qx {

// ---------------------------------------------------------------- layouts

namespace {

// Recursive descent over s: list() calls item(), which calls list() again for a parenthesised
// group. The two references write straight into the vectors of the Layout under construction.
struct Parser {
    std::string_view s;
    std::size_t p = 0;
    std::vector<Layout::Item>& items;
    std::string& lits;
    // Index of the BEGIN of the latest parenthesised group directly inside the outer parentheses,
    // or -1 while there is none.
    int last_outer = -1;

    // Reports the one-based position the parser has reached, which for a range error lies just
    // after the number concerned.
    [[noreturn]] void fail(const char* why) const {
        std::string msg = " ***** INVALID RECORD LAYOUT ";
        msg += s;
        msg += "\n ***** ";
        msg += why;
        msg += " AT CHARACTER " + std::to_string(p + 1);
        fatal_error(msg);
    }
    bool at_end() const { return p >= s.size(); }
    // The '\0' at the end of the text matches no item letter, digit or delimiter, so callers can
    // compare without testing at_end() first.
    char peek() const { return at_end() ? '\0' : s[p]; }
    void skip_blanks() {
        while (!at_end() && s[p] == ' ') ++p;
    }
    bool digit() const { return peek() >= '0' && peek() <= '9'; }
    int number() {
        if (!digit()) fail("NUMBER EXPECTED");
        long v = 0;
        while (digit()) {
            v = v * 10 + (s[p++] - '0');
            // Tested after each digit, so v stops growing long before it could overflow; 100000
            // itself is accepted.
            if (v > 100000) fail("NUMBER TOO LARGE");
        }
        return int(v);
    }
    void add(Layout::Op op, int w = 0, int d = 0, int lit = 0, int len = 0) {
        items.push_back(Layout::Item{op, w, d, lit, len});
    }
    // Returns the index of the new BEGIN, to be given to end() once the content is parsed. An
    // index is used because a pointer would go stale when items grows.
    int begin(int repeat, bool explicit_group) {
        add(Layout::Op::BEGIN, repeat, 0, explicit_group ? 1 : 0);
        return int(items.size()) - 1;
    }
    // Links the pair both ways: END_GROUP holds the index of its BEGIN in d, and the BEGIN gets
    // the index of its END_GROUP, which step() uses to jump over the group.
    void end(int b) {
        add(Layout::Op::END_GROUP, 0, b);
        items[b].d = int(items.size()) - 1;
    }

    // The opening quote, single or double, also closes the text, and two of them in a row stand
    // for one: 'DON''T' is stored as the five characters DON'T.
    void literal() {
        char q = s[p++];
        std::string text;
        for (;;) {
            if (at_end()) fail("UNTERMINATED TEXT");
            char c = s[p++];
            if (c == q) {
                if (peek() == q) {
                    text.push_back(q);
                    ++p;
                    continue;
                }
                break;
            }
            text.push_back(c);
        }
        // The offset is the size of lits before the text is appended, so this must come before the
        // next statement.
        add(Layout::Op::LIT, 0, 0, int(lits.size()), int(text.size()));
        lits += text;
    }

    // One item (with its repeat count) of a list; depth 1 is the outermost.
    void item(int depth) {
        // -1 means that no count was written, which P refuses and which a group or X takes as 1.
        int repeat = -1;
        if (digit()) repeat = number();
        skip_blanks();
        char c = peek();
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (c == '(') {
            ++p;
            // A written group gets a BEGIN even with a count of 1, because reversion needs an item
            // index to return to.
            int b = begin(repeat < 0 ? 1 : repeat, true);
            list(depth + 1);
            end(b);
            if (depth == 1) last_outer = b;
            return;
        }
        // The number before P is the scale factor itself, not a repeat count, so this is handled
        // before the repeat group below.
        if (c == 'P') {
            if (repeat < 0) fail("SCALE FACTOR WITHOUT NUMBER");
            if (repeat > 1) fail("ONLY SCALE FACTORS 0 AND 1 ARE SUPPORTED");
            ++p;
            add(Layout::Op::SCALE, repeat);
            return;
        }
        // The count becomes the number of columns to move, so 10X is a single item rather than a
        // group of ten.
        if (c == 'X') {
            ++p;
            add(Layout::Op::X, repeat < 0 ? 1 : repeat);
            return;
        }
        // A repeated single item is wrapped in a group of its own: 3I5 becomes BEGIN 3, I5,
        // END_GROUP. It leaves last_outer alone, so reversion does not return to it.
        int b = repeat > 1 ? begin(repeat, false) : -1;
        if (c == '\'' || c == '"') {
            literal();
        } else if (c == '/') {
            ++p;
            add(Layout::Op::SLASH);
        } else if (c == 'T') {
            ++p;
            int n = number();
            if (n < 1) fail("TAB POSITION BELOW 1");
            add(Layout::Op::T, n);
        } else if (c == 'A') {
            ++p;
            // A without a width is kept as -1, and the length of the variable or value then
            // decides the width.
            int w = digit() ? number() : -1;
            if (w == 0) fail("ZERO WIDTH");
            add(Layout::Op::A, w);
        } else if (c == 'I') {
            ++p;
            int w = number();  // I0: as many columns as the value needs (writing only)
            if (w < 0 || w > 100) fail("INTEGER WIDTH OUT OF RANGE");
            add(Layout::Op::I, w);
        } else if (c == 'E' || c == 'D' || c == 'F' || c == 'G') {
            ++p;
            int w = number();
            if (peek() != '.') fail("DECIMAL DIGITS EXPECTED");
            ++p;
            int d = number();
            if (w < 1 || w > 100 || d > 40) fail("REAL WIDTH OUT OF RANGE");
            Layout::Op op = c == 'E' ? Layout::Op::E : c == 'D' ? Layout::Op::D : c == 'F' ? Layout::Op::F : Layout::Op::G;
            if ((op == Layout::Op::E || op == Layout::Op::D) && d < 1) fail("E AND D ITEMS NEED DIGITS");
            add(op, w, d);
        } else {
            fail("UNKNOWN ITEM");
        }
        if (b >= 0) end(b);
    }

    // Consumes items up to and including the closing parenthesis. Commas are optional separators,
    // which lets 1PE10.3 parse as a scale factor followed by an E item.
    void list(int depth) {
        for (;;) {
            skip_blanks();
            while (peek() == ',' || peek() == ' ') ++p;
            if (at_end()) fail("MISSING CLOSING PARENTHESIS");
            if (peek() == ')') {
                ++p;
                return;
            }
            item(depth);
        }
    }
};

}  // namespace

Layout::Layout(std::string_view text) : src_(text) {
    Parser ps{text, 0, items_, lits_};
    ps.skip_blanks();
    if (ps.peek() != '(') ps.fail("OPENING PARENTHESIS EXPECTED");
    ++ps.p;
    ps.list(1);
    ps.skip_blanks();
    if (!ps.at_end()) ps.fail("TEXT AFTER CLOSING PARENTHESIS");
    // Without an inner group the whole layout is repeated. In (I5,2(A3),F6.2) the items are I5,
    // BEGIN, A3, END_GROUP, F6.2, so revert_ is 1 and later records hold A3, A3, F6.2, with the
    // group's count applied again.
    revert_ = ps.last_outer < 0 ? 0 : ps.last_outer;
}

std::string Layout::describe(const Item& it) const {
    std::string s;
    switch (it.op) {
        case Op::A: s = "A"; if (it.w > 0) s += std::to_string(it.w); return s;
        case Op::I: return "I" + std::to_string(it.w);
        case Op::E: s = "E"; break;
        case Op::D: s = "D"; break;
        case Op::F: s = "F"; break;
        case Op::G: s = "G"; break;
        default: return "?";
    }
    return s + std::to_string(it.w) + "." + std::to_string(it.d);
}

// The position is reset before nullptr is returned, so the caller can start a new record and
// simply call again. The scale is not reset there: it stays in force until another P item is met.
const Layout::Item* LayoutWalk::step() {
    const auto& items = f_->items();
    for (;;) {
        if (pc_ >= int(items.size())) {
            pc_ = f_->revert();
            depth_ = 0;
            return nullptr;
        }
        const Layout::Item& it = items[pc_];
        switch (it.op) {
            case Layout::Op::BEGIN:
                if (it.w <= 0 || depth_ == 16) {
                    pc_ = it.d + 1;
                } else {
                    // left counts the passes still to finish, including the current one. For a
                    // count of 2, END_GROUP lowers it to 1 and goes back, then to 0 and moves on.
                    stack_[depth_++] = Frame{pc_, it.w};
                    ++pc_;
                }
                continue;
            case Layout::Op::END_GROUP:
                if (depth_ > 0 && --stack_[depth_ - 1].left > 0) {
                    // Goes to the item after BEGIN, since passing BEGIN again would push a second
                    // frame.
                    pc_ = stack_[depth_ - 1].begin + 1;
                } else {
                    if (depth_ > 0) --depth_;
                    ++pc_;
                }
                continue;
            case Layout::Op::SCALE:
                scale = it.w;
                ++pc_;
                continue;
            default:
                ++pc_;
                return &it;
        }
    }
}

namespace {
[[noreturn]] void no_data_item(const Layout& f) {
    std::string msg = " ***** RECORD LAYOUT ";
    msg += f.text();
    msg += " HAS NO DATA ITEM FOR THE REMAINING VALUES";
    fatal_error(msg);
}
bool is_real(Layout::Op op) {
    return op == Layout::Op::E || op == Layout::Op::D || op == Layout::Op::F || op == Layout::Op::G;
}
}  // namespace

// ---------------------------------------------------------------- reading

Reader::Reader(int n, const Layout& f, bool eof_notice) : u_(&unit(n)), walk_(f), eof_notice_(eof_notice) {
    // The first record is fetched before any value is asked for, so a read without variables still
    // consumes one record.
    next_record();
}

// u_ stays null, which marks an internal read. rec_ is a view of the caller's text, which must
// outlive the Reader.
Reader::Reader(std::string_view text, const Layout& f) : rec_(text), walk_(f), eof_notice_(false) {}

bool Reader::next_record() {
    if (!u_) {
        std::string msg = " ***** INTERNAL READ OF \"";
        msg += rec_;
        msg += "\" UNDER LAYOUT ";
        msg += walk_.layout().text();
        msg += " NEEDS MORE THAN ONE RECORD";
        fatal_error(msg);
    }
    if (!read_record(*u_)) {
        // The later >> calls test eof_ and leave their variables unchanged.
        if (eof_notice_) {
            eof_ = true;
            return false;
        }
        std::string msg = " ***** UNEXPECTED END OF FILE ON UNIT " + std::to_string(u_->number) + " (" + u_->name + ")";
        if (u_->recno > 0) {
            msg += " AFTER RECORD " + std::to_string(u_->recno);
            msg += "\n ***** LAST RECORD READ: \"" + u_->rec + "\"";
        } else {
            msg += ": THE FILE HOLDS NO RECORDS";
        }
        msg += "\n ***** READING UNDER LAYOUT ";
        msg += walk_.layout().text();
        msg += "\n ----------------- STOP EXECUTION -----------------";
        fatal_error(msg);
    }
    // rec_ is a view of the unit's own string, so it has to be taken anew after each successful
    // read.
    rec_ = u_->rec;
    col_ = 0;
    return true;
}

// Returns nullptr only when the file ended under eof_notice; other failures stop the run.
const Layout::Item* Reader::next_data() {
    bool reverted = false;
    for (;;) {
        const Layout::Item* it = walk_.step();
        if (!it) {
            // A second end of the layout within one call means the repeated part holds no data
            // item. Without this stop, a layout such as (5X) would go on fetching records for a
            // value it can never take.
            if (reverted) no_data_item(walk_.layout());
            reverted = true;
            if (!next_record()) return nullptr;
            continue;
        }
        switch (it->op) {
            case Layout::Op::X: col_ += it->w; break;
            // Tab positions count from 1 and col_ from 0.
            case Layout::Op::T: col_ = it->w - 1; break;
            // Literal text in an input layout just passes over its columns; the record is not
            // compared with it.
            case Layout::Op::LIT: col_ += it->len; break;
            case Layout::Op::SLASH:
                if (!next_record()) return nullptr;
                break;
            default: return it;
        }
    }
}

std::string_view Reader::field(int w) {
    std::string_view f;
    // A short record gives a short or empty field, yet the column still moves by the full width.
    // With 7 characters, col_ 5 and w 5, two characters come back and col_ becomes 10. The test is
    // needed because substr throws when the start lies beyond the end.
    if (std::size_t(col_) < rec_.size()) f = rec_.substr(std::size_t(col_), std::size_t(w));
    col_ += w;
    return f;
}

void Reader::bad_field(const Layout::Item& it, const char* why) {
    std::string msg = " ***** INVALID NUMERIC FIELD ON UNIT ";
    msg += u_ ? std::to_string(u_->number) + " (" + u_->name + ")" : std::string("(CHARACTER VALUE)");
    if (u_) msg += ", RECORD " + std::to_string(u_->recno);
    // Expects field() to have moved col_ past the field already: col_ 10 and width 5 give columns
    // 6-10.
    msg += "\n ***** COLUMNS " + std::to_string(col_ - it.w + 1) + "-" + std::to_string(col_);
    msg += " READ AS " + walk_.layout().describe(it) + " UNDER LAYOUT ";
    msg += walk_.layout().text();
    msg += ": ";
    msg += why;
    msg += "\n ***** RECORD: \"";
    msg += rec_;
    msg += "\"\n ----------------- STOP EXECUTION -----------------";
    fatal_error(msg);
}

void Reader::wrong_type(const Layout::Item& it) {
    std::string msg = " ***** LAYOUT ";
    msg += walk_.layout().text();
    msg += ": ITEM " + walk_.layout().describe(it) + " DOES NOT MATCH THE VARIABLE READ";
    fatal_error(msg);
}

Reader& Reader::operator>>(i64& v) {
    if (eof_) return *this;
    const Layout::Item* it = next_data();
    if (!it) return *this;
    // I0 has no fixed width, so there would be no telling where its field ends on input.
    if (it->op != Layout::Op::I || it->w == 0) wrong_type(*it);
    std::int64_t x = 0;
    auto st = numfmt::get_i(field(it->w), x);
    if (st == numfmt::ReadStatus::bad_character) bad_field(*it, "INVALID CHARACTER");
    if (st == numfmt::ReadStatus::out_of_range) bad_field(*it, "VALUE OUT OF RANGE");
    v = x;
    return *this;
}

Reader& Reader::operator>>(double& v) {
    if (eof_) return *this;
    const Layout::Item* it = next_data();
    if (!it) return *this;
    if (!is_real(it->op)) wrong_type(*it);
    double x = 0;
    auto st = numfmt::get_real(field(it->w), it->d, x);
    if (st == numfmt::ReadStatus::bad_character) bad_field(*it, "INVALID CHARACTER");
    if (st == numfmt::ReadStatus::out_of_range) bad_field(*it, "VALUE OUT OF RANGE");
    v = x;
    return *this;
}

Reader& Reader::operator>>(InField) {
    if (eof_) return *this;
    const Layout::Item* it = next_data();
    if (!it) return *this;
    // A bare A has width -1 and no variable to take a length from, so the column stays where it
    // is.
    if (it->w > 0) col_ += it->w;
    return *this;
}

Reader& Reader::text(char* p, int len) {
    if (eof_) return *this;
    const Layout::Item* it = next_data();
    if (!it) return *this;
    if (it->op != Layout::Op::A) wrong_type(*it);
    int w = it->w < 0 ? len : it->w;
    std::string_view f = field(w);
    // w < len: the field and blanks; w > len: the rightmost len columns
    int skip = w > len ? w - len : 0;
    // With w 6 and len 4, the field ABCDEF has skip 2 and yields CDEF; with w 3 and len 5, ABC is
    // followed by two blanks. Columns beyond the end of the record also become blanks, so all len
    // characters are set, without a terminator.
    int take = w > len ? len : w;
    for (int i = 0; i < len; ++i) {
        int k = skip + i;
        p[i] = (i < take && std::size_t(k) < f.size()) ? f[std::size_t(k)] : ' ';
    }
    return *this;
}

// ---------------------------------------------------------------- writing

Writer::Writer(int n, const Layout& f) : u_(&unit(n)), line_(u_->line), walk_(f) { line_.clear(); }

// Records are built in own_ and appended to out by end_record(), whereas a unit write builds them
// in the unit's line buffer.
Writer::Writer(std::string& out, const Layout& f) : out_(&out), line_(own_), walk_(f) {}

void Writer::end_record() {
    if (u_) {
        write_record(*u_, line_);
    } else {
        // The newline goes before each record but the first, so the result does not end in one. A
        // flag is needed because the first record may itself be empty.
        if (!first_record_) out_->push_back('\n');
        out_->append(line_);
    }
    first_record_ = false;
    line_.clear();
    col_ = 0;
}

// X and T move only col_; the gap is filled with blanks here, once something is written beyond it,
// so a trailing X adds nothing to the record. The line is not shortened, so after a T to the left
// new text overwrites old. The pointer holds only until the line grows again.
char* Writer::room(int w) {
    std::size_t need = std::size_t(col_) + std::size_t(w);
    if (line_.size() < need) line_.resize(need, ' ');
    char* p = &line_[std::size_t(col_)];
    col_ += w;
    return p;
}

// Unlike the reader's version this does not return nullptr, so the callers use the item without a
// test. Running out of layout ends the current record and goes on from the reversion point.
const Layout::Item* Writer::next_data() {
    bool reverted = false;
    for (;;) {
        const Layout::Item* it = walk_.step();
        if (!it) {
            if (reverted) no_data_item(walk_.layout());
            reverted = true;
            end_record();
            continue;
        }
        switch (it->op) {
            case Layout::Op::X: col_ += it->w; break;
            case Layout::Op::T: col_ = it->w - 1; break;
            case Layout::Op::SLASH: end_record(); break;
            case Layout::Op::LIT: {
                std::string_view t = walk_.layout().lit(*it);
                if (!t.empty()) std::memcpy(room(int(t.size())), t.data(), t.size());
                break;
            }
            default: return it;
        }
    }
}

Writer& Writer::operator<<(InField f) {
    const Layout::Item* it = next_data();
    const int start = col_;
    const int w = it->w > 0 ? it->w : int(f.text.size());
    const std::size_t n = f.text.size() < std::size_t(w) ? f.text.size() : std::size_t(w);
    if (n > 0) std::memcpy(room(int(n)), f.text.data(), n);
    // Sets the column to the full width whatever was copied: AB under A5 writes two characters and
    // moves five columns.
    col_ = start + w;
    return *this;
}

// Runs from the destructor too, and done_ keeps a second call from writing another record. It
// walks the layout directly because next_data() would revert at the end. For ('A=',I3,' B=',I3)
// and the single value 7 the record is "A=  7 B=".
void Writer::finish() {
    if (done_) return;
    done_ = true;
    for (;;) {
        const Layout::Item* it = walk_.step();
        if (!it) break;
        bool data = false;
        switch (it->op) {
            case Layout::Op::X: col_ += it->w; break;
            case Layout::Op::T: col_ = it->w - 1; break;
            case Layout::Op::SLASH: end_record(); break;
            case Layout::Op::LIT: {
                std::string_view t = walk_.layout().lit(*it);
                if (!t.empty()) std::memcpy(room(int(t.size())), t.data(), t.size());
                break;
            }
            default: data = true; break;
        }
        // The break inside the switch leaves only the switch, so the flag is needed to end the
        // loop.
        if (data) break;
    }
    // Done unconditionally, so a write without values still produces a record.
    end_record();
}

void Writer::wrong_type(const Layout::Item& it) {
    std::string msg = " ***** LAYOUT ";
    msg += walk_.layout().text();
    msg += ": ITEM " + walk_.layout().describe(it) + " DOES NOT MATCH THE VALUE WRITTEN";
    fatal_error(msg);
}

Writer& Writer::put_int(i64 v) {
    const Layout::Item* it = next_data();
    // An integer under Gw.d is written as Iw, with d ignored.
    if (it->op != Layout::Op::I && it->op != Layout::Op::G) wrong_type(*it);
    int w = it->w;
    if (w == 0) {
        // I0: the value in as many columns as it needs
        w = 1;
        // Dividing before negating keeps the most negative value from overflowing. For -120, a
        // runs through 12 and 1, giving three digits, and the sign makes the width 4.
        for (i64 a = v < 0 ? -(v / 10) : v / 10; a > 0; a /= 10) ++w;
        if (v < 0) ++w;
    }
    numfmt::put_i(room(w), w, v);
    return *this;
}

Writer& Writer::operator<<(double v) {
    const Layout::Item* it = next_data();
    switch (it->op) {
        case Layout::Op::E: numfmt::put_e(room(it->w), it->w, it->d, walk_.scale, 'E', v); break;
        case Layout::Op::D: numfmt::put_e(room(it->w), it->w, it->d, walk_.scale, 'D', v); break;
        // The scale factor is not passed on here, so it has no effect on F items.
        case Layout::Op::F: numfmt::put_f(room(it->w), it->w, it->d, v); break;
        case Layout::Op::G: numfmt::put_g(room(it->w), it->w, it->d, walk_.scale, v); break;
        default: wrong_type(*it);
    }
    return *this;
}

Writer& Writer::operator<<(std::string_view s) {
    const Layout::Item* it = next_data();
    if (it->op != Layout::Op::A) wrong_type(*it);
    int len = int(s.size());
    int w = it->w < 0 ? len : it->w;
    // Happens for an empty string under a bare A; the item is still used up.
    if (w == 0) return *this;
    char* p = room(w);
    // Text is right-justified in a wider field and cut on the right in a narrower one: AB under A5
    // gives three blanks and AB, ABCDEF under A4 gives ABCD.
    if (w >= len) {
        std::memset(p, ' ', std::size_t(w - len));
        std::memcpy(p + (w - len), s.data(), std::size_t(len));
    } else {
        std::memcpy(p, s.data(), std::size_t(w));
    }
    return *this;
}

// ------------------------------------------------------ integer fields

bool int_of_field(std::string_view field, i64& v) {
    // Reading into x first leaves v unchanged when the field is refused.
    std::int64_t x = 0;
    if (numfmt::get_i(field, x) != numfmt::ReadStatus::ok) return false;
    v = x;
    return true;
}

bool fits_int_field(i64 v, int w) {
    int need = v < 0 ? 2 : 1;  // the sign and the first digit
    // Division truncates toward zero, so negative values also reach 0 and need no negation. For
    // -45, need goes from 2 to 3, which fits width 3 but not 2.
    for (i64 a = v / 10; a != 0; a /= 10) ++need;
    return need <= w;
}

}  // namespace qx
