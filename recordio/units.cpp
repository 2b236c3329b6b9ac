#include "recordio/units.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "recordio/types.h"

namespace qx {
namespace {

Unit g_units[kMaxUnit + 1];
StopHook g_stop_hook = nullptr;
bool g_stdout_buffered = false;

void init_standard(Unit& u) {
    if (u.number == U_IN) {
        u.kind = UnitKind::std_in;
        u.fp = stdin;
        u.name = "STANDARD INPUT";
    } else if (u.number == U_OUT) {
        u.kind = UnitKind::std_out;
        u.fp = stdout;
        u.name = "STANDARD OUTPUT";
        if (!g_stdout_buffered) {
            static char buf[1 << 16];
            std::setvbuf(stdout, buf, _IOFBF, sizeof buf);
            g_stdout_buffered = true;
        }
    }
}

void close_unit(Unit& u) {
    if (u.kind == UnitKind::disk && u.fp) std::fclose(u.fp);
    if (u.kind == UnitKind::std_out && u.fp) std::fflush(u.fp);
    int n = u.number;
    u = Unit{};
    u.number = n;
}

[[noreturn]] void open_failed(const char* what, const char* name) {
    std::string msg = " ***** CANNOT ";
    msg += what;
    msg += " FILE *";
    msg += name;
    msg += "* --- STOP EXECUTION *****";
    fatal_error(msg);
}

void bind_disk(int n, const char* name, std::FILE* fp) {
    Unit& u = unit(n);
    close_unit(u);
    u.kind = UnitKind::disk;
    u.fp = fp;
    u.name = name;
    std::fseek(fp, 0, SEEK_END);
    u.size = std::ftell(fp);
    std::fseek(fp, 0, SEEK_SET);
}

void strip_line_end(std::string& s) {
    if (!s.empty() && s.back() == '\n') s.pop_back();
    if (!s.empty() && s.back() == '\r') s.pop_back();
}

// Moves the stream to the unit's position before a transfer of the other
// direction (a stream must be repositioned between reading and writing).
void position_for(Unit& u, char op) {
    if (u.last != op) {
        std::fseek(u.fp, u.pos, SEEK_SET);
        u.last = op;
    }
}

}  // namespace

[[noreturn]] void index_fault(i64 index, i64 capacity) {
    std::string msg = " ***** ARRAY INDEX ";
    msg += std::to_string(index);
    msg += " OUTSIDE CAPACITY 1..";
    msg += std::to_string(capacity);
    msg += " --- STOP EXECUTION *****";
    fatal_error(msg);
}

Unit& unit(int n) {
    if (n < 0 || n > kMaxUnit) {
        std::string msg = " ***** UNIT NUMBER " + std::to_string(n) + " IS NOT AVAILABLE *****";
        fatal_error(msg);
    }
    Unit& u = g_units[n];
    if (u.kind == UnitKind::closed) {
        u.number = n;
        init_standard(u);
    }
    return u;
}

bool file_exists(const char* name) {
    struct stat st;
    return ::stat(name, &st) == 0;
}

void open_old(int n, const char* name) {
    std::FILE* fp = std::fopen(name, "r+");
    if (!fp) open_failed("OPEN EXISTING", name);
    bind_disk(n, name, fp);
}

void open_new(int n, const char* name) {
    std::FILE* fp = std::fopen(name, "w+");
    if (!fp) open_failed("CREATE", name);
    bind_disk(n, name, fp);
}

bool open_readonly(int n, const char* name) {
    struct stat st;
    if (::stat(name, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::FILE* fp = std::fopen(name, "r");
    if (!fp) return false;
    bind_disk(n, name, fp);
    return true;
}

bool is_open(int n) { return unit(n).kind != UnitKind::closed; }

bool read_record(Unit& u) {
    switch (u.kind) {
        case UnitKind::memory_in: {
            if (u.mem_pos >= u.mem.size()) return false;
            std::size_t e = u.mem.find('\n', u.mem_pos);
            if (e == std::string::npos) e = u.mem.size();
            u.rec.assign(u.mem, u.mem_pos, e - u.mem_pos);
            u.mem_pos = e + 1;
            if (!u.rec.empty() && u.rec.back() == '\r') u.rec.pop_back();
            ++u.recno;
            return true;
        }
        case UnitKind::std_in:
        case UnitKind::disk: {
            if (u.kind == UnitKind::disk) position_for(u, 'r');
            u.rec.clear();
            int c;
            long nbytes = 0;
            while ((c = getc_unlocked(u.fp)) != EOF) {
                ++nbytes;
                if (c == '\n') break;
                u.rec.push_back(char(c));
            }
            if (nbytes == 0) return false;
            u.pos += nbytes;
            strip_line_end(u.rec);
            ++u.recno;
            return true;
        }
        default:
            return false;
    }
}

void write_record(Unit& u, std::string_view text) {
    switch (u.kind) {
        case UnitKind::std_out:
            std::fwrite(text.data(), 1, text.size(), u.fp);
            putc_unlocked('\n', u.fp);
            break;
        case UnitKind::memory_out:
            if (u.sink) {
                u.sink->append(text);
                u.sink->push_back('\n');
            }
            break;
        case UnitKind::disk: {
            position_for(u, 'w');
            std::fwrite(text.data(), 1, text.size(), u.fp);
            putc_unlocked('\n', u.fp);
            u.pos += long(text.size()) + 1;
            if (u.pos < u.size) {
                // a record written inside the file becomes its last record
                std::fflush(u.fp);
                if (::ftruncate(::fileno(u.fp), u.pos) != 0) open_failed("TRUNCATE", u.name.c_str());
                u.size = u.pos;
            } else {
                u.size = u.pos;
            }
            break;
        }
        default: {
            std::string msg = " ***** UNIT " + std::to_string(u.number) + " IS NOT OPEN FOR WRITING *****";
            fatal_error(msg);
        }
    }
    ++u.recno;
}

void rewind_unit(int n) {
    Unit& u = unit(n);
    if (u.kind == UnitKind::disk) {
        std::fflush(u.fp);
        u.pos = 0;
        u.last = 0;
    } else if (u.kind == UnitKind::memory_in) {
        u.mem_pos = 0;
    }
    u.recno = 0;
}

void endfile_unit(int n) {
    Unit& u = unit(n);
    if (u.kind != UnitKind::disk) return;
    std::fflush(u.fp);
    if (::ftruncate(::fileno(u.fp), u.pos) != 0) open_failed("TRUNCATE", u.name.c_str());
    u.size = u.pos;
    u.last = 0;
}

void backspace_unit(int n) {
    Unit& u = unit(n);
    if (u.kind != UnitKind::disk || u.pos <= 0) return;
    std::fflush(u.fp);
    // the preceding record starts after the newline before its own newline
    long p = u.pos - 1;
    char buf[512];
    long start = 0;
    bool found = false;
    while (p > 0 && !found) {
        long lo = p - long(sizeof buf) > 0 ? p - long(sizeof buf) : 0;
        long len = p - lo;
        if (::pread(::fileno(u.fp), buf, std::size_t(len), lo) != len) break;
        for (long i = len - 1; i >= 0; --i)
            if (buf[i] == '\n') {
                start = lo + i + 1;
                found = true;
                break;
            }
        p = lo;
    }
    u.pos = found ? start : 0;
    u.last = 0;
    if (u.recno > 0) --u.recno;
}

void attach_memory_input(int n, std::string text) {
    Unit& u = unit(n);
    close_unit(u);
    u.kind = UnitKind::memory_in;
    u.name = n == U_IN ? "STANDARD INPUT" : "MEMORY INPUT";
    u.mem = std::move(text);
}

void attach_memory_output(int n, std::string* sink) {
    Unit& u = unit(n);
    close_unit(u);
    u.kind = UnitKind::memory_out;
    u.name = n == U_OUT ? "STANDARD OUTPUT" : "MEMORY OUTPUT";
    u.sink = sink;
}

void reset_units() {
    for (int n = 0; n <= kMaxUnit; ++n) {
        close_unit(g_units[n]);
        g_units[n].number = n;
    }
}

void flush_all() {
    for (Unit& u : g_units)
        if (u.fp) std::fflush(u.fp);
    std::fflush(stdout);
    std::fflush(stderr);
}

// --- whole-file replacement (the restart file)

void replace_unit_file(int n, void (*write)()) {
    Unit& u = unit(n);
    if (u.kind != UnitKind::disk) {
        write();
        return;
    }
    const std::string target = u.name;
    std::string tmp = target + ".XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) {
        // no new file can be made beside it: write the file in place
        write();
        return;
    }
    struct stat st;
    if (::fstat(::fileno(u.fp), &st) == 0) (void)::fchmod(fd, st.st_mode & 07777);
    std::FILE* fp = ::fdopen(fd, "w+");
    if (!fp) {
        ::close(fd);
        ::unlink(tmp.c_str());
        open_failed("CREATE A TEMPORARY", target.c_str());
    }
    // the old file stays as it is until the new one is complete
    bind_disk(n, tmp.c_str(), fp);
    write();
    Unit& v = unit(n);
    const bool ok = std::fflush(v.fp) == 0 && ::fsync(::fileno(v.fp)) == 0 && ::rename(tmp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(tmp.c_str());
        open_failed("REPLACE", target.c_str());
    }
    v.name = target;
    // make the rename itself durable
    const std::size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        (void)::fsync(dfd);
        ::close(dfd);
    }
}

void set_stop_hook(StopHook hook) { g_stop_hook = hook; }

[[noreturn]] void stop_run(int status) {
    flush_all();
    if (g_stop_hook) g_stop_hook(status);
    std::exit(status);
}

[[noreturn]] void fatal_error(std::string_view text) {
    Unit& out = unit(U_OUT);
    std::size_t b = 0;
    while (b <= text.size()) {
        std::size_t e = text.find('\n', b);
        if (e == std::string_view::npos) e = text.size();
        std::string_view line = text.substr(b, e - b);
        if (out.kind == UnitKind::std_out || out.kind == UnitKind::memory_out) write_record(out, line);
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fputc('\n', stderr);
        b = e + 1;
    }
    stop_run(1);
}

[[noreturn]] void fatal_input(int n, std::string_view what) {
    Unit& u = unit(n);
    std::string msg = " ***** INPUT ERROR ON UNIT " + std::to_string(u.number) + " (" + u.name + "), RECORD " + std::to_string(u.recno) + ": ";
    msg += what;
    msg += "\n ***** RECORD: \"" + u.rec + "\"";
    msg += "\n ----------------- STOP EXECUTION -----------------";
    fatal_error(msg);
}

}  // namespace qx
