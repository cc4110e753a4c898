// Opening the files: name rules, device names, statuses and access, failure codes, the identity
// of files under other names, and the scratch files' names and lifetime.
#include "dialogue/opening.h"

#include "conversion/driver.h"
#include "records/error_table.h"
#include "records/record_io.h"
#include "support/fault_files.h"
#include "support/in_process.h"
#include "support/message_texts.h"
#include "support/run_binary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <linux/fs.h>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace rux::test {
namespace {

namespace fs = std::filesystem;

// Expected at the very start of the program's output. Where a run ends at one of its openings, the
// tests compare the whole output with this text plus a single line end.
const std::string prompt = "Eingabefile [.RUX]: ";

// For 6416, OPEN and Q.RUX this gives a line end, then "run-time error F6416: OPEN(Q.RUX)". It is
// used alone where a test leaves the lines after the head open.
std::string report_head(int code, const std::string &statement, const std::string &name) {
  return "\r\nrun-time error F" + std::to_string(code) + ": " + statement + "(" + name + ")";
}

// Mostly compared with the whole of standard error, so a stray line before or after the report
// fails the test as well.
std::string error_report(int code, const std::string &statement, const std::string &name) {
  return report_head(code, statement, name) + "\r\n- " + pinned_message(code) + "\r\n";
}

// Sorted because a directory iterator promises no order, while the tests compare whole lists. An
// empty directory gives an empty list, since the iterator leaves out the dot entries.
std::vector<std::string> entries(const std::string &dir) {
  std::vector<std::string> names;
  for (const auto &e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// rfind with position 0 can only match at the start, so this is a prefix test. Files that a test
// plants under such names are counted too, and the order of entries() is kept.
std::vector<std::string> scratch_files(const std::string &dir) {
  std::vector<std::string> found;
  for (const std::string &n : entries(dir))
    if (n.rfind("ZZ", 0) == 0) found.push_back(n);
  return found;
}

// The iterator's own handle on the directory is counted as well. It adds the same one to each
// call, so only the difference between two calls has a meaning.
int open_descriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto &e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// One run of the record layer inside the test process, with its console on files and its own
// command-line arguments; the body's last statement is followed by the plain stop.
struct InProcessRun {
  // Stays -1 unless the run ends by RunEnded.
  int status = -1;
  std::string out;
  std::string err;
  int descriptors_left = 0; // handles the run left open beyond those it started with
};

// Works in the current directory, where the console files are made too, so a test creates its
// TempDir first. The body runs under a RunScope, and whatever follows a failed opening in it is
// never reached.
InProcessRun run_in_process(const std::string &input, const std::vector<std::string> &arguments,
                            const std::function<void()> &body) {
  Console console = piped_console(input);
  // The first entry stands for the program's own name, so the given arguments begin at index 1 as
  // they do in main.
  std::vector<std::string> storage = {"rux2tov"};
  storage.insert(storage.end(), arguments.begin(), arguments.end());
  std::vector<char *> argv;
  // The pointers are taken only once storage is filled, because a later insertion could move the
  // strings and leave argv dangling. The closing null pointer is not counted in argc.
  for (std::string &s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  RunSetup setup;
  setup.input_handle = rux::platform::Handle{console.input_fd};
  setup.output_handle = rux::platform::Handle{console.output_fd};
  setup.error_handle = rux::platform::Handle{console.error_fd};
  setup.argc = static_cast<int>(storage.size());
  setup.argv = argv.data();
  InProcessRun run;
  // Counted after the console is opened and compared before it is closed, so the console's own
  // handles cancel out of the difference.
  const int before = open_descriptors();
  {
    // The inner block destroys the scope and then the run before the handles are counted again.
    // What their destructors close is therefore not reported as left open.
    Run whole;
    const RunScope scope(whole, setup);
    try {
      body();
      // Reached only when the body returns. A failed opening throws RunEnded from inside the body,
      // and its status is then taken by the same handler.
      stop_run();
    } catch (const RunEnded &end) { run.status = end.status; }
  }
  run.descriptors_left = open_descriptors() - before;
  run.out = console_output(console);
  run.err = console_errors(console);
  close_console(console);
  return run;
}

InProcessRun run_in_process(const std::function<void()> &body) {
  return run_in_process("", {}, body);
}

// The field is filled with blanks and has no terminator, so the string is built from the full 90
// characters and cut after the last non-blank. For Q.TOV that is index 4, which keeps 5
// characters. An entirely blank field gives npos + 1, which is 0, and so an empty string.
std::string name_of(int unit) {
  char name[90];
  connected_name(unit, name, sizeof name);
  std::string s(name, sizeof name);
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

// The name goes over as pointer and length, without relying on a terminator. That lets the tests
// pass names with surrounding blanks or none at all.
void open_existing(int unit, const std::string &name) {
  open_unit(unit, name.data(), static_cast<int>(name.size()), OpenStatus::existing,
            OpenAccess::read, true);
}

// Leaving the access open lets the opening settle for what the file permits: a write-protected
// file ends up connected for reading.
void open_target(int unit, const std::string &name) {
  open_unit(unit, name.data(), static_cast<int>(name.size()), OpenStatus::open_or_create,
            OpenAccess::not_given, true);
}

// ---- In-process: the rules of one opening -----------------------------------------------------

TEST(Opening, ScratchCandidates) {
  struct Case {
    int pid;
    int index;
    const char *name;
  };
  // Index 0 keeps the last six digits of the process number, filled with zeros: 12345678 gives
  // 345678 and 7 gives 000007. Later indexes put a letter in place of the first digit and keep
  // five, so 1234567 with index 2 gives b34567. Index 26 is the letter z, the last one.
  const Case cases[] = {
      {2620, 0, "ZZ002620"},     {2620, 1, "ZZa02620"},    {2620, 26, "ZZz02620"},
      {12345678, 0, "ZZ345678"}, {1234567, 2, "ZZb34567"}, {7, 0, "ZZ000007"},
      {999999, 3, "ZZc99999"},
  };
  for (const Case &c : cases) {
    // Exactly the length of the name, with no room for a terminator, hence the explicit length
    // when the string is built below.
    char out[scratch_name_length];
    scratch_candidate(c.pid, c.index, out);
    EXPECT_EQ(std::string(out, scratch_name_length), c.name) << c.pid << " " << c.index;
  }
}

TEST(Opening, ConnectedNameIsBlankFilledCutOrUnknown) {
  TempDir dir;
  write_file("Q.RUX", "");
  const InProcessRun run = run_in_process([] {
    open_existing(1, "Q.RUX");
    char field[8];
    connected_name(1, field, sizeof field);
    EXPECT_EQ(std::string(field, sizeof field), "Q.RUX   ");
    // A field shorter than the name takes its first characters and gives no error.
    char short_field[3];
    connected_name(1, short_field, sizeof short_field);
    EXPECT_EQ(std::string(short_field, sizeof short_field), "Q.R");
    // Unit 2 was never opened. Units 5 and 6 answer CON although the body did not open them
    // either.
    EXPECT_EQ(name_of(2), "UNKNOWN");
    EXPECT_EQ(name_of(5), "CON");
    EXPECT_EQ(name_of(6), "CON");
  });
  EXPECT_EQ(run.status, 0);
}

TEST(Opening, NameIsCutAt81CharactersAndTrimmed) {
  TempDir dir;
  // 3 blanks, 78 letters and 4 more make 85 characters. The cut at 81 removes TAIL, and trimming
  // the blanks then leaves the 78 letters. Trimming first would leave 82 characters and keep TAI
  // at the end, so the expected name also fixes the order of the two steps.
  const std::string long_name = "   " + std::string(78, 'N') + "TAIL";
  const InProcessRun run = run_in_process([&] {
    open_target(2, long_name);
    EXPECT_EQ(name_of(2), std::string(78, 'N'));
    open_target(3, "  Q.TOV   ");
    EXPECT_EQ(name_of(3), "Q.TOV");
  });
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(exists(std::string(78, 'N')));
  EXPECT_TRUE(exists("Q.TOV"));
}

TEST(Opening, DeviceNames) {
  struct Case {
    const char *given;
    const char *connected; // nullptr: the opening fails with not-found under the given name
    UnitKind kind;
  };
  // The device name must be the whole name, in either case, with at most one suffix, which is
  // dropped while the spelling is kept. CONX, CO, CON.X.Y and a name behind a directory are
  // ordinary names and fail here because no such file exists. The kind in those rows is not looked
  // at.
  const Case cases[] = {
      {"CON", "CON", UnitKind::console},       {"con.RUX", "con", UnitKind::console},
      {"USER.TOV", "USER", UnitKind::console}, {"ERR", "ERR", UnitKind::console},
      {"nul.xyz", "nul", UnitKind::text_file}, {"CONX", nullptr, UnitKind::none},
      {"A.CON", nullptr, UnitKind::none},      {"CON.X.Y", nullptr, UnitKind::none},
      {"CO", nullptr, UnitKind::none},         {"dir\\NUL", nullptr, UnitKind::none},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.given);
    TempDir dir;
    const InProcessRun run = run_in_process([&] {
      open_existing(1, c.given);
      // Not reached in the rows with a null name: the opening before it ends the body, so the null
      // pointer is never compared with a string.
      EXPECT_EQ(name_of(1), c.connected);
      EXPECT_EQ(find_unit(1)->kind, c.kind);
    });
    if (c.connected != nullptr) {
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.err, "");
    } else {
      // The report shows the name as it was given, suffix included.
      EXPECT_EQ(run.err, error_report(6416, "OPEN", c.given));
    }
    // A device must not leave a file of its own name in the directory.
    EXPECT_TRUE(entries(dir.path()).size() == 3); // only the console files of the run
  }
}

TEST(Opening, PrinterIsAnOrdinaryOpeningWhereNoPrinterExists) {
  if (exists("/dev/lp0")) GTEST_SKIP() << "a printer device exists here";
  TempDir dir;
  for (const char *name : {"PRN", "lpt1.TOV"}) {
    const InProcessRun run = run_in_process([&] { open_target(2, name); });
    // The report names the device without its suffix: PRN keeps 3 characters and lpt1.TOV is cut
    // to its first 4.
    EXPECT_EQ(run.err,
              error_report(6416, "OPEN", std::string(name).substr(0, name[0] == 'P' ? 3 : 4)));
    EXPECT_EQ(run.status, 1);
  }
}

TEST(Opening, ErrorDeviceWritesToStandardErrorAsAConsole) {
  TempDir dir;
  const InProcessRun run = run_in_process([] {
    open_target(2, "ERR");
    // The leading blank is the control character of the record and is not shown. The length 6
    // passed below leaves out the terminator that the array also holds.
    char line[] = " first";
    write_record(2, formats::reply, {chars(line, 6)});
    write_record(2, formats::reply, {chars(line, 6)});
  });
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "first\r\nfirst\r\n");
}

TEST(Opening, BlankNameTakesTheNextArgumentsThenAsks) {
  TempDir dir;
  for (const char *f : {"A.TXT", "B.TXT", "C.TXT"}) write_file(f, "");
  // Unit 1 takes A.TXT, and unit 2 passes over the blank argument and takes B.TXT. Unit -12 finds
  // no argument left and asks three times: the empty line and the blank line do not count as
  // answers, and the third line gives C.TXT once its blanks are trimmed.
  const InProcessRun run = run_in_process("\n   \n  C.TXT\n", {"A.TXT", "   ", "B.TXT"}, [] {
    open_existing(1, "    ");
    EXPECT_EQ(name_of(1), "A.TXT");
    open_existing(2, "");
    EXPECT_EQ(name_of(2), "B.TXT"); // a blank argument is passed over
    open_existing(-12, " ");
    EXPECT_EQ(name_of(-12), "C.TXT");
  });
  EXPECT_EQ(run.status, 0);
  const std::string question = "File name missing or blank - please enter file name\r\nUNIT -12? ";
  // On pipes each later question shows its control blank on the line of the unanswered one.
  EXPECT_EQ(run.out.substr(0, question.size()), question);
  // Two questions in a row after the first one: one for the empty line and one for the blank line.
  EXPECT_NE(run.out.find(" " + question + " " + question), std::string::npos);
}

TEST(Opening, BlankNameQuestionEndsTheRunWhenTheConsoleInputEnds) {
  TempDir dir;
  // Both empty lines are refused as names, and the next question meets the end of the input. The
  // failure is therefore reported for reading CON and not for the opening.
  const InProcessRun run = run_in_process("\n\n", {}, [] { open_existing(1, ""); });
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, error_report(6501, "READ", "CON"));
}

// Every cause the platform reports maps to one code; the failed opening leaves no handle, no
// file and no unit.
TEST(Opening, FailureCodes) {
  struct Case {
    const char *what;
    std::function<bool()> prepare; // false: cannot be arranged here (skipped)
    // A std::string and not a plain pointer, because one of the names contains a NUL byte and
    // needs its length.
    std::string name;
    OpenStatus status;
    OpenAccess access;
    int code;
  };
  // Each row arranges its cause inside a fresh directory. The link named LOOP points to itself and
  // so never resolves. The immutable directory and the device node need rights that the test
  // process may lack.
  const Case cases[] = {
      {"missing file", [] { return true; }, "MISSING.RUX", OpenStatus::existing, OpenAccess::read,
       6416},
      {"missing directory", [] { return true; }, "nodir/Q.TOV", OpenStatus::open_or_create,
       OpenAccess::not_given, 6416},
      {"a directory to write", [] { return ::mkdir("sub", 0755) == 0; }, "sub",
       OpenStatus::open_or_create, OpenAccess::not_given, 6412},
      {"exclusive creation of an existing file",
       [] {
         write_file("OLD", "x");
         return true;
       },
       "OLD", OpenStatus::new_file, OpenAccess::not_given, 6415},
      {"a loop of links", [] { return ::symlink("LOOP", "LOOP") == 0; }, "LOOP",
       OpenStatus::existing, OpenAccess::read, 6412},
      {"a NUL byte in the name", [] { return true; }, std::string("A\0B", 3),
       OpenStatus::open_or_create, OpenAccess::not_given, 6412},
      {"a directory that refuses the creation",
       [] { return ::mkdir("locked", 0755) == 0 && set_immutable("locked", true); }, "locked/Q.TOV",
       OpenStatus::open_or_create, OpenAccess::not_given, 6414},
      {"a device without its driver",
       [] { return ::mknod("NODEV", S_IFCHR | 0600, makedev(240, 0)) == 0; }, "NODEV",
       OpenStatus::existing, OpenAccess::not_given, code_open_failed},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // Only this row is passed over. GTEST_SKIP would leave the whole test and drop the rows after
    // it.
    if (!c.prepare()) {
      std::printf("  (not arranged here: %s)\n", c.what);
      continue;
    }
    // Taken after the preparation, so that what the row itself created is in both lists.
    const std::vector<std::string> before = entries(dir.path());
    const InProcessRun run = run_in_process([&] {
      open_unit(1, c.name.data(), static_cast<int>(c.name.size()), c.status, c.access, true);
      ADD_FAILURE() << "the opening returned";
    });
    // The flag has to go before the directory is cleaned up, as an immutable directory cannot be
    // changed or removed.
    if (exists("locked")) set_immutable("locked", false);
    EXPECT_EQ(run.status, 1);
    // c_str() ends at the first NUL byte, so the name made of A, NUL and B is expected in the
    // report as A.
    EXPECT_EQ(run.err, error_report(c.code, "OPEN", c.name.c_str()));
    EXPECT_EQ(run.descriptors_left, 0);
    std::vector<std::string> after = entries(dir.path());
    // The run's console files appeared after the first list was taken and would otherwise count as
    // files left behind.
    std::erase_if(after, [](const std::string &n) { return n.rfind(".console", 0) == 0; });
    EXPECT_EQ(after, before);
  }
}

TEST(Opening, TooManyOpenFiles) {
  TempDir dir;
  write_file("Q.RUX", "");
  rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  const InProcessRun run = run_in_process([&] {
    rlimit low = saved;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
    // without special rights, and a low number keeps the loop below short.
    low.rlim_cur = 64;
    ::setrlimit(RLIMIT_NOFILE, &low);
    std::vector<int> held;
    // Copies standard input until the system refuses another handle. From then on the opening
    // cannot get one, although the file itself exists.
    for (int fd; (fd = ::dup(0)) >= 0;) held.push_back(fd);
    // The opening leaves the body by an exception, so the clean-up has to sit in a destructor. It
    // runs while the stack unwinds, before run_in_process counts the handles, which itself needs a
    // free one. The object is declared after held and is destroyed before it.
    struct Release {
      std::vector<int> &fds;
      const rlimit &limit;
      ~Release() {
        for (int fd : fds) ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &limit);
      }
    } release{held, saved};
    open_existing(1, "Q.RUX");
  });
  EXPECT_EQ(run.err, error_report(6417, "OPEN", "Q.RUX"));
}

TEST(Opening, NoFreeUnitLeavesNoFileBehind) {
  TempDir dir;
  const InProcessRun run = run_in_process([] {
    // NUL may be connected to many units at once, so the table of units fills without creating a
    // file. The opening after the loop finds no place and must fail before it creates NEW.TOV.
    for (int unit = 100; unit < 100 + max_file_units; ++unit) open_target(unit, "NUL");
    open_target(7, "NEW.TOV");
  });
  EXPECT_EQ(run.err, error_report(6418, "OPEN", "NEW.TOV"));
  EXPECT_FALSE(exists("NEW.TOV"));
  EXPECT_EQ(run.descriptors_left, 0);
}

TEST(Opening, NamesAlreadyConnectedElsewhere) {
  struct Case {
    const char *first;
    const char *second;
    bool refused;
  };
  // Names are compared without regard to case or outer blanks. NUL and CON may be connected to
  // several units, ERR may not. Q.TOV.X shows that the whole name counts and not just its
  // beginning.
  const Case cases[] = {
      {"Q.TOV", "Q.TOV", true},    {"Q.TOV", "q.tov", true},  {"Q.TOV", " Q.TOV ", true},
      {"NUL", "nul.TOV", false},   {"CON", "con.RUX", false}, {"ERR", "ERR", true},
      {"Q.TOV", "Q.TOV.X", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.first) + " then " + c.second);
    TempDir dir;
    const InProcessRun run = run_in_process([&] {
      open_target(1, c.first);
      open_target(2, c.second);
    });
    EXPECT_EQ(run.status, c.refused ? 1 : 0);
    if (c.refused) {
      // The report shows the second name in its own spelling but without outer blanks, so q.tov
      // stays in small letters.
      std::string trimmed = c.second;
      trimmed.erase(0, trimmed.find_first_not_of(' '));
      trimmed.erase(trimmed.find_last_not_of(' ') + 1);
      EXPECT_EQ(run.err, error_report(6413, "OPEN", trimmed));
    }
  }
}

// The same file reached under another name is refused before anything is written to it.
TEST(Opening, SameFileUnderAnotherName) {
  struct Case {
    const char *what;
    std::function<void()> make_second; // makes SECOND name the file FIRST
  };
  // In the last row SECOND leads to here/FIRST, and here leads back to the same directory. The
  // text of the link thus differs from FIRST, while the file reached is the same.
  const Case cases[] = {
      {"a hard link", [] { ::link("FIRST", "SECOND"); }},
      {"a link by name", [] { ::symlink("FIRST", "SECOND"); }},
      {"a path through a linked directory",
       [] {
         ::symlink(".", "here");
         ::symlink("here/FIRST", "SECOND");
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    write_file("FIRST", "structure\n");
    c.make_second();
    const InProcessRun run = run_in_process([] {
      open_existing(1, "FIRST");
      open_target(2, "SECOND");
    });
    EXPECT_EQ(run.err, error_report(6413, "OPEN", "SECOND"));
    // open_target could have created or emptied the file, so its content must still be what the
    // first unit reads.
    EXPECT_EQ(read_file("FIRST"), "structure\n");
    EXPECT_EQ(run.descriptors_left, 0);
  }
}

TEST(Opening, ReopeningAUnit) {
  TempDir dir;
  write_file("A.TXT", "a\n");
  write_file("B.TXT", "b\n");
  std::string scratch;
  const InProcessRun run = run_in_process([&] {
    open_existing(1, "A.TXT");
    // No file of this spelling exists, so on a file system that tells case apart a real second
    // opening would fail here.
    open_existing(1, "a.txt"); // the same name: the connection stays as it is
    EXPECT_EQ(name_of(1), "A.TXT");
    open_unit(3, nullptr, 0, OpenStatus::scratch, OpenAccess::not_given, true);
    scratch = name_of(3);
    EXPECT_TRUE(exists(scratch));
    open_existing(3, "B.TXT"); // another name: the scratch connection is closed and deleted
    EXPECT_FALSE(exists(scratch));
    EXPECT_EQ(name_of(3), "B.TXT");
    // Same unit and same name, but the last argument differs from the one the unit was connected
    // with. That is refused with 6209 and ends the run.
    open_unit(1, "A.TXT", 5, OpenStatus::existing, OpenAccess::read, false);
  });
  EXPECT_EQ(run.err, error_report(6209, "OPEN", "A.TXT"));
  // On a unit with no connection the same request gets another code, 6412. It needs a run of its
  // own because the first one has ended.
  const InProcessRun unformatted = run_in_process(
      [] { open_unit(2, "A.TXT", 5, OpenStatus::existing, OpenAccess::read, false); });
  EXPECT_EQ(unformatted.err, error_report(6412, "OPEN", "A.TXT"));
}

TEST(Opening, WriteProtectedFileIsConnectedForReading) {
  TempDir dir;
  write_file("Q.TOV", "old\r\n");
  // Permission bits would not stop a test that runs as root, whereas the immutable flag refuses
  // writing even to root.
  Immutable guard("Q.TOV");
  if (!guard.on()) GTEST_SKIP() << "no immutable files here";
  const InProcessRun run = run_in_process([] {
    open_target(2, "Q.TOV");
    EXPECT_EQ(find_unit(2)->access, AccessMode::read);
  });
  EXPECT_EQ(run.status, 0);
}

// A handle on `path` that holds the lock a run holds on its target; -1 when it cannot be taken.
int hold_lock_on(const std::string &path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Finds out by trying to take the lock without waiting. Only EWOULDBLOCK counts, so a file that
// cannot be opened is reported as not locked. errno is read before close, which could change it,
// and closing also drops the lock if the attempt succeeded.
bool locked_elsewhere(const std::string &path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const bool locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  if (fd >= 0) ::close(fd);
  return locked;
}

// A file that another run writes is refused before anything touches it; a file only read is not
// locked, and a file written is locked from its opening to the run's end.
TEST(Opening, FileInUseByAnotherRun) {
  TempDir dir;
  const std::string theirs = "another run's records\r\n";
  write_file("Q.TOV", theirs);
  const int other = hold_lock_on("Q.TOV");
  ASSERT_GE(other, 0);
  const InProcessRun reader = run_in_process([] { open_existing(1, "Q.TOV"); });
  EXPECT_EQ(reader.status, 0) << reader.err;
  const InProcessRun refused = run_in_process([] {
    open_target(2, "Q.TOV");
    ADD_FAILURE() << "the opening returned";
  });
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, error_report(code_file_in_use, "OPEN", "Q.TOV"));
  EXPECT_EQ(error_message(code_file_in_use), std::string("the file is in use by another run"));
  EXPECT_EQ(refused.descriptors_left, 0);
  EXPECT_EQ(read_file("Q.TOV"), theirs);
  ::close(other);

  // The other handle is closed by now, so the same target can be opened again.
  const InProcessRun owner = run_in_process([] {
    open_target(2, "Q.TOV");
    EXPECT_TRUE(locked_elsewhere("Q.TOV"));
    open_existing(1, "R.RUX"); // an error end releases the lock as the plain stop does
  });
  EXPECT_EQ(owner.err, error_report(6416, "OPEN", "R.RUX"));
  EXPECT_FALSE(locked_elsewhere("Q.TOV")) << "the lock outlived the run";
}

// ---- Through the program ----------------------------------------------------------------------

BinaryRun in(const TempDir &dir, const std::string &input) {
  BinaryRun run;
  run.directory = dir.path();
  run.input = input;
  return run;
}

TEST(OpeningRun, MissingStructureFile) {
  TempDir dir;
  // The name is typed without a suffix and .RUX is added to it, as the report shows.
  const RunOutcome r = run_binary(in(dir, "QUARZ\n"));
  EXPECT_EQ(r.out, prompt + "\r\n");
  EXPECT_EQ(r.err, error_report(6416, "OPEN", "QUARZ.RUX"));
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_TRUE(entries(dir.path()).empty());
}

TEST(OpeningRun, StructureFileNamedLikeItsTarget) {
  TempDir dir;
  write_file("QUARZ.TOV", complete_structure());
  // A typed suffix is kept, so the structure file and the target derived from it are both
  // QUARZ.TOV, and the second opening is refused.
  const RunOutcome r = run_binary(in(dir, "QUARZ.TOV\n"));
  EXPECT_EQ(r.out, prompt + "\r\n");
  EXPECT_EQ(r.err, error_report(6413, "OPEN", "QUARZ.TOV"));
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"QUARZ.TOV"});
  EXPECT_EQ(read_file("QUARZ.TOV"), complete_structure());
}

TEST(OpeningRun, StructureFileThatIsItsTargetUnderAnotherName) {
  for (const bool hard : {true, false}) {
    SCOPED_TRACE(hard ? "hard link" : "link by name");
    TempDir dir;
    write_file("QUARZ.TOV", complete_structure());
    if (hard)
      ASSERT_EQ(::link("QUARZ.TOV", "QUARZ.RUX"), 0);
    else
      ASSERT_EQ(::symlink("QUARZ.TOV", "QUARZ.RUX"), 0);
    const RunOutcome r = run_binary(in(dir, "QUARZ\n"));
    EXPECT_EQ(r.err, error_report(6413, "OPEN", "QUARZ.TOV"));
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(read_file("QUARZ.TOV"), complete_structure());
    EXPECT_TRUE(scratch_files(dir.path()).empty());
  }
}

// The structure file is a pipe here, so the run waits in the middle until the test has looked.
TEST(OpeningRun, TargetIsCreatedEmptyBeforeAnySectionIsRead) {
  TempDir dir;
  ASSERT_EQ(::mkfifo("QUARZ.RUX", 0600), 0);
  int writer = -1;
  std::string target_seen = "(not seen)";
  BinaryRun run = in(dir, "QUARZ\n");
  run.wait_until = [&](const std::string &) {
    // A non-blocking open for writing fails until the program has opened the pipe for reading, so
    // it is repeated at each poll. The handle is kept once it is there, and the two scratch files
    // show that the run has got past its openings.
    if (writer < 0) writer = ::open("QUARZ.RUX", O_WRONLY | O_NONBLOCK);
    return writer >= 0 && scratch_files(dir.path()).size() == 2;
  };
  run.then = [&] {
    target_seen = exists("QUARZ.TOV") ? read_file("QUARZ.TOV") : "(missing)";
    // Seven bytes, all of the structure the program gets: closing the writer afterwards ends its
    // input.
    const std::string no_title = "CELL D\n";
    EXPECT_EQ(::write(writer, no_title.data(), no_title.size()), 7);
    ::close(writer);
  };
  const RunOutcome r = run_binary(run);
  ASSERT_TRUE(r.waited);
  EXPECT_EQ(target_seen, "");
  EXPECT_EQ(r.err, ""); // stopped at the missing title, not an error end
  EXPECT_EQ(read_file("QUARZ.TOV"), "");
  EXPECT_TRUE(scratch_files(dir.path()).empty());
}

TEST(OpeningRun, ExistingTargetUntouchedBeforeItsFirstRecordAndReplacedByACompleteRun) {
  std::string fresh;
  {
    // A conversion into an empty directory gives the reference that the replaced target must equal
    // byte for byte.
    TempDir dir;
    write_file("QUARZ.RUX", complete_structure());
    ASSERT_EQ(run_binary(in(dir, "QUARZ\n")).exit_status, 0);
    fresh = read_file("QUARZ.TOV");
  }
  std::string old;
  // 2000 lines of 38 bytes make 76000. If a new target were written over the old one without
  // cutting it, the rest of these lines would remain at its end.
  for (int i = 0; i < 2000; ++i) old += "an older and much longer target file\r\n";
  TempDir dir;
  write_file("QUARZ.TOV", old);
  write_file("QUARZ.RUX", "no sections at all\n");
  const RunOutcome stopped = run_binary(in(dir, "QUARZ\n"));
  EXPECT_EQ(stopped.err, "");
  // Status 1 belongs to an error end. This run stops because it finds no sections, before the
  // first record is written.
  EXPECT_NE(stopped.exit_status, 1);
  EXPECT_EQ(read_file("QUARZ.TOV"), old);

  write_file("QUARZ.RUX", complete_structure());
  const RunOutcome complete = run_binary(in(dir, "QUARZ\n"));
  EXPECT_EQ(complete.exit_status, 0);
  EXPECT_EQ(read_file("QUARZ.TOV"), fresh);
}

// The console is the structure file, so the run waits for more input while the test looks.
BinaryRun waiting_on_console(const TempDir &dir, int &pid, std::vector<std::string> &seen) {
  // The callbacks hold dir, pid and seen by reference, so the caller's variables must outlive the
  // run. The process number arrives in before_start, and only then can the scratch names be worked
  // out. Callers may replace a callback or add late input or a signal before they start the run.
  BinaryRun run = in(dir, "CON\n");
  run.before_start = [&pid](int p) { pid = p; };
  run.wait_until = [&dir, &pid](const std::string &) {
    return exists(dir.path() + "/" + scratch_name_for(pid, 0)) &&
           exists(dir.path() + "/" + scratch_name_for(pid, 1));
  };
  run.then = [&dir, &seen] { seen = scratch_files(dir.path()); };
  return run;
}

TEST(OpeningRun, ScratchFilesLiveOnlyDuringTheRun) {
  TempDir dir;
  int pid = 0;
  std::vector<std::string> seen;
  BinaryRun run = waiting_on_console(dir, pid, seen);
  run.late_input = "TITLE\n"; // then the input ends inside the section: an error end
  const RunOutcome r = run_binary(run);
  ASSERT_TRUE(r.waited);
  std::vector<std::string> expected = {scratch_name_for(pid, 0), scratch_name_for(pid, 1)};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.err.find(report_head(6501, "READ", "CON")), std::string::npos);
  EXPECT_TRUE(entries(dir.path()).empty());

  write_file("QUARZ.RUX", complete_structure());
  const RunOutcome complete = run_binary(in(dir, "QUARZ\n"));
  EXPECT_EQ(complete.exit_status, 0);
  EXPECT_TRUE(scratch_files(dir.path()).empty());
}

TEST(OpeningRun, SignalsDeleteTheScratchFiles) {
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    TempDir dir;
    int pid = 0;
    std::vector<std::string> seen;
    BinaryRun run = waiting_on_console(dir, pid, seen);
    run.signal = sig;
    const RunOutcome r = run_binary(run);
    ASSERT_TRUE(r.waited);
    EXPECT_EQ(seen.size(), 2u);
    // The program must still die of the signal itself after deleting its files, so that its parent
    // sees the true cause.
    EXPECT_EQ(r.signal, sig);
    EXPECT_TRUE(entries(dir.path()).empty());
  }
}

TEST(OpeningRun, TakenScratchNamesArePassedOver) {
  TempDir dir;
  int pid = 0;
  std::vector<std::string> seen;
  BinaryRun run = waiting_on_console(dir, pid, seen);
  // Replaces the callback set by waiting_on_console, so it has to store the process number as
  // well. The name depends on that number and can be taken only at this moment.
  run.before_start = [&](int p) {
    pid = p;
    write_file(dir.path() + "/" + scratch_name_for(p, 0), "not ours\n");
  };
  run.wait_until = [&](const std::string &) {
    // With index 0 taken, the two scratch files move on to indexes 1 and 2, and waiting for index
    // 2 covers both.
    return exists(dir.path() + "/" + scratch_name_for(pid, 2));
  };
  const RunOutcome r = run_binary(run);
  ASSERT_TRUE(r.waited);
  // Already in sorted order, because index 0 has a digit where the others have the letters a and
  // b.
  EXPECT_EQ(seen, (std::vector<std::string>{scratch_name_for(pid, 0), scratch_name_for(pid, 1),
                                            scratch_name_for(pid, 2)}));
  // The run deletes only what it created, so the planted file stays with its content.
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{scratch_name_for(pid, 0)});
  EXPECT_EQ(read_file(scratch_name_for(pid, 0)), "not ours\n");
}

TEST(OpeningRun, NoFreeScratchNameAfter27TakenOnes) {
  TempDir dir;
  write_file("QUARZ.RUX", complete_structure());
  write_file("QUARZ.TOV", "kept\r\n");
  int pid = 0;
  BinaryRun run = in(dir, "QUARZ\n");
  run.before_start = [&](int p) {
    pid = p;
    // Takes each candidate, indexes 0 to 26, before the program looks for a free one. The report
    // below names the last one tried.
    for (int i = 0; i < scratch_candidates; ++i)
      write_file(dir.path() + "/" + scratch_name_for(p, i), "");
  };
  const RunOutcome r = run_binary(run);
  EXPECT_EQ(r.err, error_report(6701, "OPEN", scratch_name_for(pid, 26)));
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(read_file("QUARZ.TOV"), "kept\r\n");
  // The two QUARZ files and the 27 planted ones: nothing was added, and none of the planted files
  // was deleted.
  EXPECT_EQ(entries(dir.path()).size(), 2u + scratch_candidates);
}

TEST(OpeningRun, WriteProtectedTargetFailsAtItsFirstRecord) {
  TempDir dir;
  write_file("QUARZ.RUX", complete_structure());
  write_file("QUARZ.TOV", "protected\r\n");
  Immutable guard(dir.path() + "/QUARZ.TOV");
  if (!guard.on()) GTEST_SKIP() << "no immutable files here";
  const RunOutcome r = run_binary(in(dir, "QUARZ\n"));
  // The opening falls back to reading and succeeds, so the failure comes with the first record and
  // is reported for WRITE. Only the beginning of the report is compared.
  EXPECT_EQ(r.err.rfind(report_head(6421, "WRITE", "QUARZ.TOV"), 0), 0u) << r.err;
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(read_file("QUARZ.TOV"), "protected\r\n");
  EXPECT_TRUE(scratch_files(dir.path()).empty());
}

// A target that may be written but not read is connected by the last attempt, writing only. Root
// may read any file, so as root the program runs as an unprivileged user.
TEST(OpeningRun, WriteOnlyTargetIsConnectedForWritingAndReplaced) {
  std::string fresh;
  {
    TempDir dir;
    write_file("QUARZ.RUX", complete_structure());
    ASSERT_EQ(run_binary(in(dir, "QUARZ\n")).exit_status, 0);
    fresh = read_file("QUARZ.TOV");
  }
  TempDir dir;
  write_file("QUARZ.RUX", complete_structure());
  write_file("QUARZ.TOV", std::string(200, 'x'));
  BinaryRun run = in(dir, "QUARZ\n");
  if (::geteuid() == 0) {
    const uid_t nobody = 65534;
    const std::string setpriv = "/usr/bin/setpriv";
    const std::vector<std::string> drop = {"--reuid=65534", "--regid=65534", "--clear-groups"};
    // Tries the change of user first, and whether that user may execute the program at all. Either
    // can fail on a given machine, which says nothing about the opening.
    BinaryRun probe;
    probe.program = setpriv;
    probe.arguments = drop;
    probe.arguments.insert(probe.arguments.end(), {"/usr/bin/test", "-x", RUX_BINARY});
    if (!fs::exists(setpriv) || run_binary(probe).exit_status != 0)
      GTEST_SKIP() << "the program cannot be run as an unprivileged user here";
    // The unprivileged user has to create the scratch files in this directory.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    // Mode 0200, set below, gives the right to write to the owner alone, so the file must belong
    // to the user the program runs as.
    ASSERT_EQ(::chown("QUARZ.TOV", nobody, nobody), 0);
    run.program = setpriv;
    run.arguments = drop;
    run.arguments.push_back(RUX_BINARY);
  }
  ASSERT_EQ(::chmod("QUARZ.TOV", 0200), 0);
  const RunOutcome r = run_binary(run);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(read_file("QUARZ.TOV"), fresh);
  EXPECT_TRUE(scratch_files(dir.path()).empty());
}

TEST(OpeningRun, NullDeviceAsStructureAndTarget) {
  TempDir dir;
  const RunOutcome r = run_binary(in(dir, "NUL\n"));
  // The name is filled with blanks to 40 characters: 7 for NUL.TOV and 33 after it.
  const std::string dialogue = prompt + " Ausgabefile : NUL.TOV" + std::string(33, ' ');
  EXPECT_EQ(r.out.substr(0, dialogue.size()), dialogue);
  EXPECT_NE(r.out.find("vorzeitiges Fileende"), std::string::npos);
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.exit_status, 1);
  // The null device leaves no target, and the scratch files are gone too.
  EXPECT_TRUE(entries(dir.path()).empty());
}

// The target is held by another run: this run ends at the opening, the target as it was.
TEST(OpeningRun, TargetInUseByAnotherRunIsLeftWhole) {
  TempDir dir;
  write_file("QUARZ.RUX", complete_structure());
  const std::string theirs = "another run's records\r\n";
  write_file("QUARZ.TOV", theirs);
  const int other = hold_lock_on("QUARZ.TOV");
  ASSERT_GE(other, 0);
  const RunOutcome r = run_binary(in(dir, "QUARZ\n"));
  ::close(other);
  EXPECT_EQ(r.out, prompt + "\r\n");
  EXPECT_EQ(r.err, error_report(code_file_in_use, "OPEN", "QUARZ.TOV"));
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(read_file("QUARZ.TOV"), theirs);
  EXPECT_TRUE(scratch_files(dir.path()).empty());
}

// Converts in a directory of its own and returns the target as a reference. Both callers do this
// before they create their own directory, since the file names here are relative.
std::string converted(const std::string &structure, int status = 0) {
  TempDir dir;
  write_file("X.RUX", structure);
  const RunOutcome r = run_binary(in(dir, "X\n"));
  EXPECT_EQ(r.exit_status, status) << r.err;
  return read_file("X.TOV");
}

// X.RUX and X.DAT share the target X.TOV. The first run reads a pipe, so it waits, its target
// opened, while the second one starts.
TEST(OpeningRun, SecondRunOnTheSameTargetEndsAtTheOpening) {
  const std::string first = structure_with_atoms(300);
  const std::string expected = converted(first);
  TempDir dir;
  ASSERT_EQ(::mkfifo("X.RUX", 0600), 0);
  // Close-on-exec matters here: a started program that inherited this handle would keep the pipe
  // open for writing, and the first run would never see the end of its structure.
  const int writer = ::open("X.RUX", O_RDWR | O_CLOEXEC); // opens a pipe without a reader
  ASSERT_GE(writer, 0);
  write_file("X.DAT", structure_with_atoms(200));
  const std::string earlier = "an earlier run's target\r\n";
  write_file("X.TOV", earlier);
  RunOutcome second;
  std::string target_after_second;
  BinaryRun run = in(dir, "X\n");
  // The output line with the target's name is the sign that the first run has got as far as its
  // target.
  run.wait_until = [](const std::string &out) {
    return out.find("Ausgabefile : X.TOV") != std::string::npos;
  };
  run.then = [&] {
    // Runs to its end while the first run is still waiting for its structure. The target is read
    // before the first run gets any data, so a change could only come from the second.
    second = run_binary(in(dir, "X.DAT\n"));
    target_after_second = read_file("X.TOV");
    EXPECT_EQ(::write(writer, first.data(), first.size()), static_cast<ssize_t>(first.size()));
    ::close(writer);
  };
  const RunOutcome r = run_binary(run);
  ASSERT_TRUE(r.waited);
  EXPECT_EQ(second.err, error_report(code_file_in_use, "OPEN", "X.TOV"));
  EXPECT_EQ(second.exit_status, 1);
  EXPECT_EQ(target_after_second, earlier);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(read_file("X.TOV"), expected);
  EXPECT_TRUE(scratch_files(dir.path()).empty());
}

// Runs started together in a parallel batch: the target always holds one run's whole output,
// and every run either converts or names the file in use.
TEST(OpeningRun, RunsStartedTogetherOnOneTargetNeverMixTheirRecords) {
  const std::string a = structure_with_atoms(3000);
  const std::string b = structure_with_atoms(2000);
  // More atoms than the header's three columns count: each conversion ends with the note and 3.
  const std::string whole_a = converted(a, 3);
  const std::string whole_b = converted(b, 3);
  const std::string note = overflow_note_line(1, "2, columns 11-13");
  TempDir dir;
  write_file("X.RUX", a);
  write_file("X.DAT", b);
  const std::string in_use = error_report(code_file_in_use, "OPEN", "X.TOV");
  for (int attempt = 0; attempt < 20; ++attempt) {
    SCOPED_TRACE(attempt);
    // Each attempt starts without a target, so the two runs also compete to create it.
    fs::remove("X.TOV");
    BinaryRun both = in(dir, "");
    both.program = "/bin/sh";
    // Both programs run in the background of one shell. A wait without operands returns 0 whatever
    // they returned, so the exit status checked below says nothing about the conversions; the two
    // error files do.
    both.arguments = {"-c", std::string("p='") + RUX_BINARY +
                                "'; echo X | \"$p\" >/dev/null 2>a.err & "
                                "echo X.DAT | \"$p\" >/dev/null 2>b.err & wait"};
    const RunOutcome r = run_binary(both);
    ASSERT_EQ(r.exit_status, 0);
    const std::string target = read_file("X.TOV");
    // Either one run was refused, or the second started after the first had finished and replaced
    // its target. Both cases leave one complete output.
    EXPECT_TRUE(target == whole_a || target == whole_b)
        << "a mixed target of " << target.size() << " bytes";
    for (const char *err : {"a.err", "b.err"}) {
      const std::string report = read_file(err);
      // The note means that this run converted its structure, the other text that it was refused
      // at the opening.
      EXPECT_TRUE(report == note || report == in_use) << report;
    }
    EXPECT_TRUE(scratch_files(dir.path()).empty());
  }
}

} // namespace
} // namespace rux::test
