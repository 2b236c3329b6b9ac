// Units: the standard input and output and the disk files of a run, each
// reached by its unit number, and the one stop path of the program.
//
// A disk unit is a sequential file of records (lines).  Writing a record
// makes it the last record of the file; rewind, end file (truncate after the
// current record) and step back one record position the unit.  Records read
// lose a trailing carriage return, so decks and files written with Windows
// line endings read as the same records without them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace qx {

// Unit numbers of the run.
inline constexpr int U_INCON = 1;
inline constexpr int U_GENER = 3;
inline constexpr int U_MESH = 4;
inline constexpr int U_IN = 5;   // standard input: the deck
inline constexpr int U_OUT = 6;  // standard output: the report
inline constexpr int U_SAVE = 7;
inline constexpr int U_TABLE = 8;
inline constexpr int U_WFTAB = 9;
inline constexpr int U_MINC = 10;
inline constexpr int U_VERS = 11;
inline constexpr int U_FOFT = 12;
inline constexpr int U_GOFT = 13;
inline constexpr int U_COFT = 14;
inline constexpr int U_LINEQ = 15;
inline constexpr int kMaxUnit = 99;

enum class UnitKind { closed, std_in, std_out, disk, memory_in, memory_out };

struct Unit {
    int number = 0;
    UnitKind kind = UnitKind::closed;
    std::string name;          // file name, or the stream's description
    std::FILE* fp = nullptr;
    long pos = 0;              // byte offset of the next record
    long size = 0;             // length of the file as far as known
    char last = 0;             // last transfer: 'r', 'w' or none
    std::int64_t recno = 0;    // records passed since the last rewind
    std::string rec;           // the record last read
    std::string line;          // the record being written
    std::string mem;           // memory input
    std::size_t mem_pos = 0;
    std::string* sink = nullptr;  // memory output
    bool failed = false;       // a transfer failed: the unit takes no more
    std::string tmp;           // the new version being written (begin_unit_file)
    std::string dest;          // the file the new version replaces
};

// The unit of number n (0..kMaxUnit); an unknown number stops the run.
Unit& unit(int n);

bool file_exists(const char* name);
// Opens an existing file for reading and writing; a failure stops the run.
void open_old(int n, const char* name);
// Creates a new, empty file; a failure stops the run.
void open_new(int n, const char* name);
// Opens an existing plain file read-only, not through a symbolic link;
// returns false when it cannot be opened or is anything else (a link, a
// directory, a device, a pipe).
bool open_readonly(int n, const char* name);
bool is_open(int n);

// While muted, the records written to the report (unit 6) are dropped: a
// process of a run on several processes that evaluates an element it does
// not report (a copy of another process's element) keeps its messages out
// of the report.
void mute_report(bool on);
// While diverted, the records written to the report go to `sink` instead,
// each ended by a newline as a memory unit holds them; nullptr ends the
// diversion.  A stop of the run puts what is diverted into the report
// first.
void divert_report(std::string* sink);
// While set, a fatal stop is another process's as well: it comes at a copy
// of an element (or connection) that another process of a run on several
// processes holds and evaluates the same way, and which tells the stop.
// fatal_error then keeps its diagnostic back, neither on the error stream
// nor in the report, for the stop path (deferred_diagnostic).
void defer_stops(bool on);
// The diagnostic of the fatal stop kept back; empty when there is none.
const std::string& deferred_diagnostic();

// Reads the next record into unit(n).rec; false at end of file.
bool read_record(Unit& u);
// Writes one record (the newline is added).  Every transfer to a file or
// to standard output is checked: the first that fails stops the run with
// a diagnostic naming the file and the system's reason.
void write_record(Unit& u, std::string_view text);
// Writes the records of `text`, each ended by a newline (the last one may
// lack it), as a memory unit holds them.
void write_records(Unit& u, std::string_view text);

void rewind_unit(int n);
void endfile_unit(int n);
void backspace_unit(int n);

// Test and fuzzing support: the deck from memory, the report into memory.
void attach_memory_input(int n, std::string text);
void attach_memory_output(int n, std::string* sink);
// Closes every unit and restores standard input and output to units 5 and 6.
void reset_units();

// Flushes every unit; a failure stops the run.
void flush_all();
// Writes what the report keeps in memory (unit 6 attached to memory
// output) onto the standard output stream of the process, flushed, and
// empties it.  A process whose report reaches another process's (a rank
// of a run on several processes) calls it when it stops on its own: what
// it kept would never reach the report otherwise.  Failures are not told
// (the run is stopping, its diagnostic is on standard error).
void report_kept_on_stdout();
// The normal end of the output: flushes and closes every disk unit and
// flushes and closes standard output; a failure stops the run.
void finish_units();

// The working directory of the run is held by one run at a time: an
// exclusive lock (flock) on the lock file kLockFile in it, held until the
// program ends (or the units are reset).  Returns 0 when the lock is held,
// EWOULDBLOCK when another process holds it, else the errno of the lock
// file that could be neither created nor opened.
inline constexpr const char* kLockFile = ".quorax.lock";
int lock_working_directory();

// A read of standard input that waits for the deck calls the hook when a
// signal interrupts the wait; the hook may stop the run.  Without a hook,
// or when it returns, the wait goes on.
void set_interrupt_hook(void (*hook)());

// Stops the run with a diagnostic naming the file when no new version of
// the file `name` could be created beside it (a directory without write
// permission, a file system without free inodes); the file is not
// touched.  A file that does not exist, or is not a plain file (written
// in place), passes.
void check_replaceable(const char* name);

// Writes the whole content of disk unit n anew through `write` without ever
// leaving a half-written file in place of the old one: the records go to a
// temporary file beside it, which is flushed to disk and then renamed over
// the unit's file; the unit stays open on the new file.  A unit that is not
// a disk file, or a file beside which no new file can be created, is
// written in place.
void replace_unit_file(int n, void (*write)());

// The same for a file written in several steps: begin_unit_file starts a
// new version of disk unit n's file that holds the records before the
// unit's current position (none after a rewind), and the unit reads and
// writes the new version from there on; the file itself stays as it was
// until commit_unit_file(n) puts the new version in its place.  A stop of
// the run before the commit discards the new version.  A unit that is not
// a plain file (a device, a pipe) is written in place; a file beside which
// no new file can be created stops the run with a diagnostic naming it,
// the file untouched; a symbolic link is followed to the file it names.
// Calls while a new version is being
// written, and commits without one, do nothing.
void begin_unit_file(int n);
void commit_unit_file(int n);

// The stop path.  Flushes every file and ends the program with the status;
// a hook (tests, fuzzing) may take over and must not return.
using StopHook = void (*)(int status);
void set_stop_hook(StopHook hook);
// Called once by the stop path, after the files are flushed and before the
// program ends, with the exit status: the main program tells there how the
// run ended.
void set_closing_hook(void (*hook)(int status));
[[noreturn]] void stop_run(int status);

// Writes the lines of a diagnostic on the standard error stream, control
// characters shown as in the report.  Used by the fatal stops, and by the
// stops that still write their final files after the diagnostic.
void echo_on_stderr(std::string_view text);

// Prints a fatal diagnostic (each line as a record of the report, and on
// the standard error stream) and stops the run with status 1.  A
// diagnostic written in a layout goes through fatal_report
// (recordio/record.h), which ends here.
[[noreturn]] void fatal_error(std::string_view text);

// A fatal input error found in the record last read from unit n: prints
// what is wrong, the unit, the record number and the record, and stops.
[[noreturn]] void fatal_input(int n, std::string_view what);

// Text as it is shown in the report and on the error stream: control
// characters (C0 but the tab, DEL and the C1 controls in UTF-8) are
// replaced by '?', byte for byte, so that viewing a report cannot drive a
// terminal.  Every record of the report (unit 6) and every fatal
// diagnostic is shown so, with one exception: the form feed of a page
// eject in column 1.  The names, titles and records read keep their
// characters; only their echo changes.
std::string printable(std::string_view text);
void make_printable(char* p, std::size_t n);

}  // namespace qx
