#include "recordio/units.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "recordio/types.h"

namespace qx {
namespace {

Unit g_units[kMaxUnit + 1];
StopHook g_stop_hook = nullptr;
void (*g_closing_hook)(int) = nullptr;
void (*g_interrupt_hook)() = nullptr;
int g_lock_fd = -1;

// The deck on standard input is read through this buffer, so that a wait
// for input can be interrupted by a signal (stdio would resume it).
struct InputBuffer {
    char data[1 << 16];
    std::size_t pos = 0, len = 0;
    bool eof = false;
    int err = 0;
};
InputBuffer g_in;

// The next byte of standard input, EOF at its end or after a failure
// (g_in.err then holds the errno).
int input_byte(int fd) {
    InputBuffer& b = g_in;
    if (b.pos < b.len) return static_cast<unsigned char>(b.data[b.pos++]);
    if (b.eof || b.err != 0) return EOF;
    for (;;) {
        if (g_interrupt_hook) g_interrupt_hook();
        // a poll is never resumed after a signal: the hook sees it
        struct pollfd pf {fd, POLLIN, 0};
        if (::poll(&pf, 1, -1) < 0 && errno == EINTR) continue;
        const ssize_t n = ::read(fd, b.data, sizeof b.data);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            b.err = errno;
            return EOF;
        }
        if (n == 0) {
            b.eof = true;
            return EOF;
        }
        b.pos = 0;
        b.len = std::size_t(n);
        return static_cast<unsigned char>(b.data[b.pos++]);
    }
}
bool g_stdout_buffered = false;
// No record of the program comes near this length.
constexpr long kMaxRecordBytes = 1L << 20;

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

// The diagnostic of a failed transfer: the file and the system's reason.
std::string failure_text(const Unit& u, const char* what, int err) {
    std::string msg = " ***** CANNOT ";
    msg += what;
    msg += " FILE *";
    msg += u.name;
    msg += "*: ";
    msg += std::strerror(err);
    msg += " --- STOP EXECUTION *****";
    return msg;
}

// A transfer of unit u failed with errno err: the unit takes no more
// transfers and the run stops.
[[noreturn]] void unit_failed(Unit& u, const char* what, int err) {
    u.failed = true;
    fatal_error(failure_text(u, what, err));
}

// Flushes the stream of u; the errno of a failure, else 0.
int flush_stream(Unit& u) {
    if (!u.fp || u.failed) return 0;
    if (std::fflush(u.fp) != 0 || std::ferror(u.fp)) return errno != 0 ? errno : EIO;
    return 0;
}

void flush_checked(Unit& u) {
    errno = 0;
    if (const int err = flush_stream(u)) unit_failed(u, "WRITE", err);
}

// Drops the new version of a file that was being written (the file
// itself was never touched).
void discard_new_version(Unit& u) {
    if (u.tmp.empty()) return;
    if (u.fp) std::fclose(u.fp);
    u.fp = nullptr;
    ::unlink(u.tmp.c_str());
    u.tmp.clear();
    u.failed = true;
}

void close_unit(Unit& u) {
    discard_new_version(u);
    if (u.kind == UnitKind::disk && u.fp) std::fclose(u.fp);
    if (u.kind == UnitKind::std_out && u.fp && !u.failed) std::fflush(u.fp);
    int n = u.number;
    u = Unit{};
    u.number = n;
}

[[noreturn]] void open_failed(const char* what, const char* name, int err) {
    std::string msg = " ***** CANNOT ";
    msg += what;
    msg += " FILE *";
    msg += name;
    msg += "*: ";
    msg += std::strerror(err);
    msg += " --- STOP EXECUTION *****";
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
        if (u.last == 'w') flush_checked(u);
        errno = 0;
        if (std::fseek(u.fp, u.pos, SEEK_SET) != 0) unit_failed(u, "POSITION", errno != 0 ? errno : EIO);
        u.last = op;
    }
}

// Ends the file after `length` bytes; a device or a pipe has no end to
// move.
void truncate_at(Unit& u, long length) {
    flush_checked(u);
    struct stat st;
    const int fd = ::fileno(u.fp);
    if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) return;
    if (::ftruncate(fd, length) != 0) unit_failed(u, "TRUNCATE", errno);
    u.size = length;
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
    if (!fp) open_failed("OPEN EXISTING", name, errno);
    bind_disk(n, name, fp);
}

void open_new(int n, const char* name) {
    std::FILE* fp = std::fopen(name, "w+");
    if (!fp) open_failed("CREATE", name, errno);
    bind_disk(n, name, fp);
}

bool open_readonly(int n, const char* name) {
    // no link is followed, and a pipe does not block the open
    const int fd = ::open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    std::FILE* fp = ::fdopen(fd, "r");
    if (!fp) {
        ::close(fd);
        return false;
    }
    bind_disk(n, name, fp);
    return true;
}

bool is_open(int n) { return unit(n).kind != UnitKind::closed; }

namespace {

// Reads the next record of u from a source of bytes: next() gives a byte or
// EOF, error() the errno of a failed read (0 at the end of the input).  At
// the end the record last read stays in u.rec.
template <class Next, class Error>
bool read_line(Unit& u, Next next, Error error) {
    int c = next();
    if (c == EOF) {
        if (const int err = error()) unit_failed(u, "READ", err);
        return false;
    }
    u.rec.clear();
    long nbytes = 0;
    for (; c != EOF; c = next()) {
        ++nbytes;
        if (c == '\n') break;
        u.rec.push_back(char(c));
        if (nbytes == kMaxRecordBytes) {
            // a device that never ends a line (a link to /dev/zero)
            u.rec.resize(80);
            ++u.recno;
            fatal_input(u.number, "A RECORD OF MORE THAN 1048576 CHARACTERS: THIS IS NOT A FILE OF RECORDS");
        }
    }
    if (c == EOF)
        if (const int err = error()) unit_failed(u, "READ", err);
    u.pos += nbytes;
    strip_line_end(u.rec);
    ++u.recno;
    return true;
}

}  // namespace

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
        case UnitKind::std_in: {
            if (u.failed) return false;
            const int fd = ::fileno(u.fp);
            return read_line(u, [fd] { return input_byte(fd); }, [] { return g_in.err; });
        }
        case UnitKind::disk: {
            if (u.failed) return false;
            position_for(u, 'r');
            return read_line(u, [&u] { return getc_unlocked(u.fp); },
                             [&u] { return std::ferror(u.fp) ? (errno != 0 ? errno : EIO) : 0; });
        }
        default:
            return false;
    }
}

namespace {

// A control character at p[i] (C0 but the tab, DEL, or a C1 control in
// UTF-8): its length in bytes, else 0.
std::size_t control_at(const char* p, std::size_t n, std::size_t i) {
    const unsigned char c = static_cast<unsigned char>(p[i]);
    if ((c < 0x20 && c != '\t') || c == 0x7F) return 1;
    if (c == 0xC2 && i + 1 < n) {
        const unsigned char d = static_cast<unsigned char>(p[i + 1]);
        if (d >= 0x80 && d <= 0x9F) return 2;
    }
    return 0;
}

// A record of the report as it is shown: every control character replaced
// but the form feed of a page eject in column 1.  `scratch` holds the
// copy when one is needed.
std::string_view shown(std::string_view text, std::string& scratch) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == 0 && text[0] == '\f') continue;
        if (control_at(text.data(), text.size(), i) == 0) continue;
        scratch.assign(text);
        make_printable(scratch.data() + (text[0] == '\f' ? 1 : 0), scratch.size() - (text[0] == '\f' ? 1 : 0));
        return scratch;
    }
    return text;
}

}  // namespace

namespace {
bool g_report_muted = false;

std::string* g_report_sink = nullptr;
}  // namespace

void mute_report(bool on) { g_report_muted = on; }

void divert_report(std::string* sink) { g_report_sink = sink; }

namespace {
bool g_defer_stops = false;
std::string g_deferred;
}  // namespace

void defer_stops(bool on) { g_defer_stops = on; }

const std::string& deferred_diagnostic() { return g_deferred; }

void write_record(Unit& u, std::string_view text) {
    if (g_report_muted && u.number == U_OUT) return;
    // names and texts from the input reach the report: none of them may
    // drive the terminal it is viewed on
    static std::string scratch;
    if (u.number == U_OUT) text = shown(text, scratch);
    if (u.number == U_OUT && g_report_sink != nullptr) {
        g_report_sink->append(text);
        g_report_sink->push_back('\n');
        ++u.recno;
        return;
    }
    switch (u.kind) {
        case UnitKind::std_out:
            if (u.failed) return;
            errno = 0;
            if (std::fwrite(text.data(), 1, text.size(), u.fp) != text.size() || putc_unlocked('\n', u.fp) == EOF)
                unit_failed(u, "WRITE", errno != 0 ? errno : EIO);
            break;
        case UnitKind::memory_out:
            if (u.sink) {
                u.sink->append(text);
                u.sink->push_back('\n');
            }
            break;
        case UnitKind::disk: {
            if (u.failed) return;
            position_for(u, 'w');
            errno = 0;
            if (std::fwrite(text.data(), 1, text.size(), u.fp) != text.size() || putc_unlocked('\n', u.fp) == EOF)
                unit_failed(u, "WRITE", errno != 0 ? errno : EIO);
            u.pos += long(text.size()) + 1;
            if (u.pos < u.size) {
                // a record written inside the file becomes its last record
                truncate_at(u, u.pos);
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
        flush_checked(u);
        u.pos = 0;
        u.last = 0;
    } else if (u.kind == UnitKind::memory_in) {
        u.mem_pos = 0;
    }
    u.recno = 0;
}

void write_records(Unit& u, std::string_view text) {
    for (std::size_t b = 0; b < text.size();) {
        std::size_t e = text.find('\n', b);
        if (e == std::string_view::npos) e = text.size();
        write_record(u, text.substr(b, e - b));
        b = e + 1;
    }
}

void endfile_unit(int n) {
    Unit& u = unit(n);
    if (u.kind != UnitKind::disk || u.failed) return;
    truncate_at(u, u.pos);
    u.last = 0;
}

void backspace_unit(int n) {
    Unit& u = unit(n);
    if (u.kind != UnitKind::disk || u.pos <= 0 || u.failed) return;
    flush_checked(u);
    // the preceding record starts after the newline before its own newline
    long p = u.pos - 1;
    char buf[512];
    long start = 0;
    bool found = false;
    while (p > 0 && !found) {
        long lo = p - long(sizeof buf) > 0 ? p - long(sizeof buf) : 0;
        long len = p - lo;
        if (::pread(::fileno(u.fp), buf, std::size_t(len), lo) != len) unit_failed(u, "READ", errno != 0 ? errno : EIO);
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
    g_report_muted = false;
    g_report_sink = nullptr;
    g_defer_stops = false;
    g_deferred.clear();
    for (int n = 0; n <= kMaxUnit; ++n) {
        close_unit(g_units[n]);
        g_units[n].number = n;
    }
    g_in.pos = g_in.len = 0;
    g_in.eof = false;
    g_in.err = 0;
    if (g_lock_fd >= 0) ::close(g_lock_fd);
    g_lock_fd = -1;
}

int lock_working_directory() {
    if (g_lock_fd >= 0) return 0;
    // a lock file that is a link is refused, not followed
    int fd = ::open(kLockFile, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0 && (errno == EACCES || errno == EROFS)) fd = ::open(kLockFile, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return errno != 0 ? errno : EIO;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno == EWOULDBLOCK ? EWOULDBLOCK : (errno != 0 ? errno : EIO);
        ::close(fd);
        return err;
    }
    g_lock_fd = fd;
    return 0;
}

void set_interrupt_hook(void (*hook)()) { g_interrupt_hook = hook; }

void flush_all() {
    for (Unit& u : g_units)
        if (u.kind == UnitKind::disk || u.kind == UnitKind::std_out) flush_checked(u);
    std::fflush(stderr);
}

void report_kept_on_stdout() {
    Unit& out = unit(U_OUT);
    if (out.kind != UnitKind::memory_out || out.sink == nullptr || out.sink->empty()) return;
    // the records are already as the report shows them
    (void)std::fwrite(out.sink->data(), 1, out.sink->size(), stdout);
    (void)std::fflush(stdout);
    out.sink->clear();
}

void finish_units() {
    for (Unit& u : g_units) {
        if (u.kind == UnitKind::disk && u.fp && !u.failed) {
            commit_unit_file(u.number);
            flush_checked(u);
            errno = 0;
            const int rc = std::fclose(u.fp);
            u.fp = nullptr;
            u.failed = true;  // closed: takes no more transfers
            if (rc != 0) unit_failed(u, "CLOSE", errno != 0 ? errno : EIO);
        }
    }
    Unit& out = unit(U_OUT);
    if (out.kind == UnitKind::std_out && !out.failed) {
        flush_checked(out);
        errno = 0;
        const int rc = std::fclose(out.fp);
        out.failed = true;
        if (rc != 0) unit_failed(out, "CLOSE", errno != 0 ? errno : EIO);
    }
}

// --- new versions of whole files

namespace {

// Copies the first `length` bytes of file descriptor `from` to `to`.
bool copy_prefix(int from, int to, long length) {
    char buf[1 << 15];
    long done = 0;
    while (done < length) {
        const long want = length - done < long(sizeof buf) ? length - done : long(sizeof buf);
        const ssize_t got = ::pread(from, buf, std::size_t(want), done);
        if (got <= 0) return false;
        for (ssize_t off = 0; off < got;) {
            const ssize_t put = ::write(to, buf + off, std::size_t(got - off));
            if (put < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            off += put;
        }
        done += got;
    }
    return true;
}

// The file a new version of the file `name` replaces: the file itself, or
// the file its symbolic link names; false for anything but a plain file,
// which is written in place.
bool replacement_target(const std::string& name, std::string& dest, struct stat& st) {
    dest = name;
    if (::lstat(dest.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (!::realpath(dest.c_str(), resolved)) return false;
        dest = resolved;
    }
    return ::stat(dest.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

void check_replaceable(const char* name) {
    std::string dest;
    struct stat st;
    if (!replacement_target(name, dest, st)) return;
    std::string tmp = dest + ".XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) open_failed("CREATE A NEW VERSION BESIDE", name, errno != 0 ? errno : EIO);
    ::close(fd);
    ::unlink(tmp.c_str());
}

void begin_unit_file(int n) {
    Unit& u = unit(n);
    if (u.kind != UnitKind::disk || u.failed || !u.tmp.empty()) return;
    std::string dest;
    struct stat st;
    if (!replacement_target(u.name, dest, st)) return;

    flush_checked(u);
    std::string tmp = dest + ".XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    // no new file can be made beside it: the file stays as it is and the
    // run stops (writing it in place could leave it cut off)
    if (fd < 0) unit_failed(u, "CREATE A NEW VERSION BESIDE", errno != 0 ? errno : EIO);
    (void)::fchmod(fd, st.st_mode & 07777);
    std::FILE* fp = nullptr;
    if (!copy_prefix(::fileno(u.fp), fd, u.pos) || !(fp = ::fdopen(fd, "w+"))) {
        const int err = errno != 0 ? errno : EIO;
        ::close(fd);
        ::unlink(tmp.c_str());
        unit_failed(u, "CREATE A NEW VERSION OF", err);
    }
    // the old file stays as it is until the new version is complete
    std::fclose(u.fp);
    u.fp = fp;
    u.size = u.pos;
    u.last = 0;
    u.tmp = tmp;
    u.dest = dest;
    if (std::fseek(fp, u.pos, SEEK_SET) != 0) unit_failed(u, "POSITION", errno != 0 ? errno : EIO);
}

void commit_unit_file(int n) {
    Unit& u = unit(n);
    if (u.kind != UnitKind::disk || u.failed || u.tmp.empty()) return;
    flush_checked(u);
    if (::fsync(::fileno(u.fp)) != 0 || ::rename(u.tmp.c_str(), u.dest.c_str()) != 0) {
        const int err = errno;
        unit_failed(u, "REPLACE", err);  // the stop path removes the new version
    }
    u.tmp.clear();
    // make the rename itself durable
    const std::size_t slash = u.dest.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : u.dest.substr(0, slash + 1);
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        (void)::fsync(dfd);
        ::close(dfd);
    }
}

void replace_unit_file(int n, void (*write)()) {
    rewind_unit(n);
    begin_unit_file(n);
    write();
    commit_unit_file(n);
}

// --- the stop path

void set_stop_hook(StopHook hook) { g_stop_hook = hook; }
void set_closing_hook(void (*hook)(int status)) { g_closing_hook = hook; }

[[noreturn]] void stop_run(int status) {
    static bool stopping = false;
    if (!stopping) {
        stopping = true;
        // what was diverted belongs in the report, before the diagnostic
        // that follows it
        if (std::string* diverted = g_report_sink) {
            g_report_sink = nullptr;
            write_records(unit(U_OUT), *diverted);
            diverted->clear();
        }
        // new versions of files not complete: the old files stay
        for (Unit& u : g_units) discard_new_version(u);
        // every other file is flushed; a failure is told on the error
        // stream (and in the report while it works) and ends the run
        // with a nonzero status
        for (Unit& u : g_units) {
            if (u.kind != UnitKind::disk && u.kind != UnitKind::std_out) continue;
            errno = 0;
            const int err = flush_stream(u);
            if (err == 0) continue;
            u.failed = true;
            const std::string msg = failure_text(u, "WRITE", err);
            std::fwrite(msg.data(), 1, msg.size(), stderr);
            std::fputc('\n', stderr);
            Unit& out = unit(U_OUT);
            if (out.kind == UnitKind::memory_out || (out.kind == UnitKind::std_out && !out.failed)) {
                write_record(out, msg);
                (void)flush_stream(out);
            }
            if (status == 0) status = 1;
        }
        if (g_closing_hook) g_closing_hook(status);
        stopping = false;
    }
    std::fflush(stderr);
    if (g_stop_hook) g_stop_hook(status);
    std::exit(status);
}

void echo_on_stderr(std::string_view text) {
    // as in the report, no control character but a page eject reaches the
    // terminal
    std::string shown_text;
    std::string line;
    for (std::size_t b = 0; b <= text.size();) {
        std::size_t e = text.find('\n', b);
        if (e == std::string_view::npos) e = text.size();
        if (b > 0) shown_text.push_back('\n');
        shown_text += shown(text.substr(b, e - b), line);
        b = e + 1;
    }
    std::fwrite(shown_text.data(), 1, shown_text.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

[[noreturn]] void fatal_error(std::string_view text) {
    // the stop of a copy: the process that holds the original tells it
    if (g_defer_stops && g_deferred.empty()) {
        g_deferred.assign(text.data(), text.size());
        stop_run(1);
    }
    // the error stream first: a report that can no longer be written
    // must not take the diagnostic with it
    echo_on_stderr(text);
    // the diagnostic is never left out of the report
    g_report_muted = false;
    Unit& out = unit(U_OUT);
    std::size_t b = 0;
    while (b <= text.size()) {
        std::size_t e = text.find('\n', b);
        if (e == std::string_view::npos) e = text.size();
        if ((out.kind == UnitKind::std_out && !out.failed) || out.kind == UnitKind::memory_out)
            write_record(out, text.substr(b, e - b));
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

void make_printable(char* p, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
        const std::size_t k = control_at(p, n, i);
        if (k == 0) {
            ++i;
            continue;
        }
        for (const std::size_t e = i + k; i < e; ++i) p[i] = '?';
    }
}

std::string printable(std::string_view text) {
    std::string s(text);
    make_printable(s.data(), s.size());
    return s;
}

}  // namespace qx
