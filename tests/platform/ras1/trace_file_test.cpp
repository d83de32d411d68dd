/*
 * The trace file: what a record line holds, when the file is made and
 * where, what happens when it cannot be, and lines of concurrent writers.
 */
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <map>
#include <thread>

#include "facility_fixture.h"
#include "wpttrace.h"

// Writes records to real files and reads them back to check content, location, modes, refusals and
// lines from concurrent writers. sumOfDigits serves as the traced routine, and its return value
// shows that a command carries on when its records are dropped. A reload takes up RAS1_TRACE_FILE
// but also reads the levels from the environment again, so RAS1_Configure has to come after it.
// The file is opened when a record is written, not at the reload, which is why captures of open
// errors start after both calls.
WPT_TRACE_UNIT("trace_file_test.cpp", "1.0");

// Has C linkage and is not static because the unit block in record_site_test.cpp points to it too.
// It hands back a null record.
extern "C" void qzbld00(const QZBLD_Record **out) { *out = nullptr; }

namespace {

using ras1_test::linesOf;
using ras1_test::StderrCapture;
using ras1_test::TestUnit;
using ras1_test::TraceLine;

TestUnit listUnit("wptclilistnodes.cpp");

// A routine written the way the plug-in writes them.
int sumOfDigits(int value) {
  WPT_TRACE_ENTRY("sumOfDigits");
  WPT_TRACE_DETAIL("value [%d]", value);
  if (value < 0) {
    WPT_TRACE_ERROR("negative value [%d]", value);
    // Both ways out write an exit record, so an Entry is matched by an Exit on the error path as
    // well.
    WPT_TRACE_EXIT_VALUE(-1);
    return -1;
  }
  // 123 gives 3 + 2 + 1 = 6; 0 skips the loop and gives 0.
  int sum = 0;
  for (; value != 0; value /= 10)
    sum += value % 10;
  WPT_TRACE_EXIT_VALUE(sum);
  return sum;
}

// An empty file of the given mode (whatever the umask).
void fileOfMode(const std::string &path, mode_t mode) {
  // open applies the umask to its mode, so the file starts at 0600 and fchmod then sets the exact
  // bits the caller asked for.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(fchmod(fd, mode), 0);
  close(fd);
}

// Falls back to the number when the user has no passwd entry.
std::string userName(uid_t uid) {
  const passwd *user = getpwuid(uid);
  return user != nullptr ? user->pw_name : std::to_string(uid);
}

class TraceFileTest : public ras1_test::FacilityTest {
protected:
  // Starts a new, empty trace file.
  void restartTraceFile() {
    // Removing a file does not stop a process that holds it open from writing to it; the reload
    // makes the next record start a new file at the path. Callers must configure their levels
    // again afterwards.
    std::filesystem::remove(tracePath());
    ASSERT_EQ(RAS1_Reload(), 0);
  }
};

TEST_F(TraceFileTest, WritesOneLinePerRecordWithItsOrigin) {
  ASSERT_EQ(RAS1_Configure("all"), 0);
  RAS1_TraceBlock block = listUnit.block("listnodes");
  RAS1_Event(&block, 117, RAS1_EV_ENTRY);
  RAS1_Printf(&block, 132, "STATUS CODE RETURNED = %d", 500);
  RAS1_Printf(&block, 137, "RESPONSE = [%s]", "<rows>\n<row/>\n</rows>");
  RAS1_Event(&block, 160, RAS1_EV_EXIT_VALUE, -8);
  RAS1_Event(&block, 170, RAS1_EV_EXIT);

  const std::vector<TraceLine> lines = traceLines();
  const std::vector<std::pair<int, std::string>> expected = {
      {117, "Entry"},
      {132, "STATUS CODE RETURNED = 500"},
      {137, "RESPONSE = [<rows>\\n<row/>\\n</rows>]"},
      {160, "Exit: -8"},
      {170, "Exit"},
  };
  // Stops here on a mismatch, since the loop indexes expected by the number of lines read.
  ASSERT_EQ(lines.size(), expected.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].processId, getpid());
    EXPECT_EQ(lines[i].threadId, gettid());
    EXPECT_EQ(lines[i].unit, "wptclilistnodes.cpp");
    EXPECT_EQ(lines[i].label, "listnodes");
    EXPECT_EQ(lines[i].line, expected[i].first);
    EXPECT_EQ(lines[i].text, expected[i].second);
  }
}

TEST_F(TraceFileTest, HoldsTheRecordsOfTheRoutinesLevel) {
  struct Case {
    const char *settings;
    int value;
    std::vector<std::string> texts;
  } cases[] = {
      {"flow", 123, {"Entry", "Exit: 6"}},
      {"detail", 123, {"value [123]"}},
      {"error", 123, {}},
      {"error", -7, {"negative value [-7]"}},
      {"label:sumOfDigits=all; none",
       -7,
       {"Entry", "value [-7]", "negative value [-7]", "Exit: -1"}},
      {"unit:trace_file_test.cpp=flow,error; all",
       -7,
       {"Entry", "negative value [-7]", "Exit: -1"}},
  };
  for (const Case &c : cases) {
    // Without a new file, the records of earlier cases would add to the texts compared below.
    restartTraceFile();
    ASSERT_EQ(RAS1_Configure(c.settings), 0);
    sumOfDigits(c.value);
    // The narrower item wins in the last two cases: the label turns on everything under a default
    // of none, and the unit's flow,error drops the detail record that all would have let through.
    EXPECT_EQ(traceTexts(), c.texts) << c.settings << " with " << c.value;
    for (const TraceLine &line : traceLines())
      EXPECT_EQ(line.unit + " " + line.label, "trace_file_test.cpp sumOfDigits");
  }
}

TEST_F(TraceFileTest, IsNotCreatedWhileTracingIsOff) {
  ASSERT_EQ(RAS1_Configure("none"), 0);
  // The two values take both paths through the routine, so not even an error record may create the
  // file.
  sumOfDigits(42);
  sumOfDigits(-1);
  EXPECT_FALSE(traceFileExists());
}

TEST_F(TraceFileTest, CutsAnOverlongRecordAndSaysHowMuchWasCut) {
  ASSERT_EQ(RAS1_Configure("detail"), 0);
  RAS1_TraceBlock block = listUnit.block("listnodes");
  const std::string response(20000, 'r');
  RAS1_Printf(&block, 137, "RESPONSE = [%s]", response.c_str());

  const std::string text = ras1_test::fileText(tracePath());
  // The limit holds for the whole line, head and newline included.
  ASSERT_LE(text.size(), 8192u);
  const std::vector<TraceLine> lines = traceLines();
  ASSERT_EQ(lines.size(), 1u);
  const std::string &record = lines[0].text;
  unsigned long long cut = 0;
  const size_t marker = record.rfind(" ...[cut ");
  ASSERT_NE(marker, std::string::npos);
  ASSERT_EQ(sscanf(record.c_str() + marker, " ...[cut %llu bytes]", &cut), 1);
  EXPECT_EQ(record.compare(0, 12, "RESPONSE = ["), 0);
  // The marker's position is the length of the text kept. Together with the count it must give the
  // uncut text: 12 + 20000 + 1 = 20013 bytes.
  EXPECT_EQ(marker + cut, std::string("RESPONSE = [" + response + "]").size());
}

TEST_F(TraceFileTest, GoesToTheUsersStateFolderByDefault) {
  const char *const savedHome = getenv("HOME");
  // Copied because later setenv calls can invalidate the pointer from getenv. At the end the
  // pointer serves just to tell an unset HOME from an empty one.
  const std::string home = savedHome != nullptr ? savedHome : "";
  const mode_t savedMask = umask(0); // modes below are the facility's own
  struct Case {
    const char *name;
    const char *stateHome; // relative to the case's folder; nullptr: unset
    const char *traceFile; // relative to the case's folder
    const char *madeFolder;
  } cases[] = {
      {"XDG_STATE_HOME", "state", "state/moncli/trace.log", "state/moncli"},
      {"HOME", nullptr, "home/.local/state/moncli/trace.log", "home/.local"},
      {"relative XDG_STATE_HOME", "", "home/.local/state/moncli/trace.log", "home/.local/state"},
  };
  for (const Case &c : cases) {
    const std::string base = folder / c.name;
    // Makes the home folder alone; the state folders below it have to come from the facility, with
    // its own modes.
    std::filesystem::create_directories(base + "/home");
    setenv("HOME", (base + "/home").c_str(), 1);
    // An empty stateHome stands for a relative XDG_STATE_HOME, which must be ignored in favour of
    // HOME; a null one unsets the variable.
    if (c.stateHome == nullptr)
      unsetenv("XDG_STATE_HOME");
    else if (c.stateHome[0] == '\0')
      setenv("XDG_STATE_HOME", "relative/state", 1);
    else
      setenv("XDG_STATE_HOME", (base + "/" + c.stateHome).c_str(), 1);
    // The fixture set this variable, and it would override the default location.
    unsetenv("RAS1_TRACE_FILE");
    ASSERT_EQ(RAS1_Reload(), 0);
    ASSERT_EQ(RAS1_Configure("error"), 0);
    sumOfDigits(-5);

    const std::string path = base + "/" + c.traceFile;
    struct stat file;
    ASSERT_EQ(stat(path.c_str(), &file), 0) << c.name << ": no " << path;
    EXPECT_EQ(file.st_mode & 0777, 0600u) << c.name;
    // Walks up from the trace file's folder until the path is shorter than madeFolder. In the HOME
    // case that checks moncli, state and .local, and stops before home, which the test made
    // itself.
    for (std::filesystem::path made = std::filesystem::path(path).parent_path();
         made.string().size() >= (base + "/" + c.madeFolder).size(); made = made.parent_path()) {
      struct stat made_stat;
      ASSERT_EQ(stat(made.c_str(), &made_stat), 0);
      EXPECT_EQ(made_stat.st_mode & 0777, 0700u) << c.name << ": " << made;
    }
    EXPECT_EQ(linesOf(ras1_test::fileText(path)).size(), 1u) << c.name;
  }
  // The umask and these variables belong to the process, so later tests would inherit them.
  umask(savedMask);
  unsetenv("XDG_STATE_HOME");
  if (savedHome != nullptr)
    setenv("HOME", home.c_str(), 1);
  else
    unsetenv("HOME");
}

TEST_F(TraceFileTest, ReportsAnUnopenableFileOnceAndDropsTheRecords) {
  // The folder is never made, so opening the file fails.
  const std::string unopenable = folder / "missing/trace.log";
  setenv("RAS1_TRACE_FILE", unopenable.c_str(), 1);
  ASSERT_EQ(RAS1_Reload(), 0);
  ASSERT_EQ(RAS1_Configure("all"), 0);
  StderrCapture capture;
  EXPECT_EQ(sumOfDigits(-3), -1);
  EXPECT_EQ(sumOfDigits(45), 9);
  const std::vector<std::string> lines = linesOf(capture.text());
  // The two calls attempt four and three records; the seven failures must give one message.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "ras1: cannot open trace file \"" + unopenable +
                          "\": No such file or directory; trace records are dropped");

  // Pointed somewhere usable, it writes again.
  setenv("RAS1_TRACE_FILE", tracePath().c_str(), 1);
  ASSERT_EQ(RAS1_Reload(), 0);
  ASSERT_EQ(RAS1_Configure("flow"), 0);
  sumOfDigits(7);
  EXPECT_EQ(traceTexts(), (std::vector<std::string>{"Entry", "Exit: 7"}));
}

// A trace file is written like the session file is read: never through a
// symbolic link (it could point at any file the user can write), never into
// a file another user owns or that group or others can read or write (they
// could read the records, or have planted the file to collect them).
TEST_F(TraceFileTest, RefusesAFileOthersCouldHavePlacedOrRead) {
  const std::string target = folder / "target";
  struct Case {
    const char *name;
    std::function<void(const std::string &)> make;
    std::string reason;
  } cases[] = {
      {"a symbolic link",
       [&](const std::string &path) {
         // The target would be acceptable by itself, so the link is the sole ground for refusal.
         fileOfMode(target, 0600);
         ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
       },
       ": it is a symbolic link"},
      {"a symbolic link to nothing",
       [&](const std::string &path) {
         // Following this link with O_CREAT would make the target, so the test also covers
         // creation through a link.
         std::filesystem::remove(target);
         ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
       },
       ": it is a symbolic link"},
      {"a file others can write", [&](const std::string &path) { fileOfMode(path, 0666); },
       " (mode 0666, owner " + userName(getuid()) + "): group or others can read or write it"},
      {"a file the group can read", [&](const std::string &path) { fileOfMode(path, 0640); },
       " (mode 0640, owner " + userName(getuid()) + "): group or others can read or write it"},
  };
  for (const Case &c : cases) {
    const std::string path = folder / "refused.log";
    // Removes a link itself and not its target, so the next case starts with a free path.
    std::filesystem::remove(path);
    c.make(path);
    setenv("RAS1_TRACE_FILE", path.c_str(), 1);
    ASSERT_EQ(RAS1_Reload(), 0);
    ASSERT_EQ(RAS1_Configure("all"), 0);
    StderrCapture capture;
    EXPECT_EQ(sumOfDigits(-3), -1); // the command goes on
    EXPECT_EQ(sumOfDigits(45), 9);
    const std::vector<std::string> lines = linesOf(capture.text());
    ASSERT_EQ(lines.size(), 1u) << c.name;
    EXPECT_EQ(lines[0], "ras1: refusing trace file \"" + path + "\"" + c.reason +
                            "; trace records are dropped")
        << c.name;
    EXPECT_EQ(ras1_test::fileText(path), "") << c.name; // nothing written, nothing made
    // Passes when the target is absent or empty: no record may have come through the link.
    EXPECT_FALSE(std::filesystem::exists(target) && std::filesystem::file_size(target) != 0)
        << c.name;
  }
}

TEST_F(TraceFileTest, RefusesAFileAnotherUserOwns) {
  if (geteuid() != 0)
    GTEST_SKIP() << "giving a file to another user needs root";
  const passwd *nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  const std::string path = folder / "theirs.log";
  // Mode 0600 rules out the complaint about group or others, which leaves the owner as the reason.
  fileOfMode(path, 0600);
  ASSERT_EQ(chown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  setenv("RAS1_TRACE_FILE", path.c_str(), 1);
  ASSERT_EQ(RAS1_Reload(), 0);
  ASSERT_EQ(RAS1_Configure("all"), 0);
  StderrCapture capture;
  EXPECT_EQ(sumOfDigits(12), 3);
  const std::vector<std::string> lines = linesOf(capture.text());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "ras1: refusing trace file \"" + path +
                          "\" (mode 0600, owner nobody): another user owns it; trace records are "
                          "dropped");
  // The test runs as root, whom file permissions would not have stopped, so an empty file shows a
  // deliberate refusal.
  EXPECT_EQ(ras1_test::fileText(path), "");
}

// A device is not a file anyone could have planted: /dev/null takes records.
TEST_F(TraceFileTest, WritesToACharacterDevice) {
  setenv("RAS1_TRACE_FILE", "/dev/null", 1);
  ASSERT_EQ(RAS1_Reload(), 0);
  ASSERT_EQ(RAS1_Configure("all"), 0);
  StderrCapture capture;
  EXPECT_EQ(sumOfDigits(12), 3);
  // /dev/null is normally open to all users, a mode that gets a regular file refused; here no
  // message may appear.
  EXPECT_EQ(capture.text(), "");
}

// Lines of many writers: each text is one letter repeated, as long as the
// number after it says, so a torn or mixed line shows.
void writeLetterRecords(RAS1_TraceBlock *block, char letter, int count) {
  for (int i = 0; i < count; ++i) {
    // Lengths run from 100 up to at most 7999 and jump about: 100, 1097, 2094, and 176 at i = 8.
    // The longest still leaves room for the head under the 8192-byte limit, so no record is cut.
    const int length = 100 + (i * 997) % 7900;
    const std::string text(static_cast<size_t>(length), letter);
    RAS1_Printf(block, i, "%d %s", length, text.c_str());
  }
}

void expectWholeLetterLines(const std::vector<TraceLine> &lines, int writers, int count) {
  std::map<char, int> perLetter;
  for (const TraceLine &line : lines) {
    int length = 0;
    int used = 0;
    // The space before %n skips the separator, so used is the offset of the first letter. %n does
    // not add to the result of sscanf, hence 1.
    ASSERT_EQ(sscanf(line.text.c_str(), "%d %n", &length, &used), 1) << line.text.substr(0, 80);
    const std::string letters = line.text.substr(static_cast<size_t>(used));
    ASSERT_EQ(letters.size(), static_cast<size_t>(length));
    // A piece of another writer's line would bring in a different letter, and a torn line fails
    // the length check above.
    ASSERT_EQ(letters.find_first_not_of(letters[0]), std::string::npos);
    ++perLetter[letters[0]];
  }
  // Each writer has its own letter, so this finds writers whose records are all lost, and the loop
  // below finds single lost or doubled lines.
  ASSERT_EQ(perLetter.size(), static_cast<size_t>(writers));
  for (const auto &[letter, lineCount] : perLetter)
    EXPECT_EQ(lineCount, count) << letter;
}

TEST_F(TraceFileTest, ThreadsWriteWholeLinesWhileTheConfigurationChanges) {
  const int threads = 4;
  const int count = 300;
  ASSERT_EQ(RAS1_Configure("all"), 0);
  std::atomic<bool> done{false};
  std::thread changer([&] {
    // Both settings leave the label writer with a level, flow in one and error in the other, so a
    // reader must never see 0 while they alternate.
    for (int i = 0; !done; ++i)
      RAS1_Configure(i % 2 == 0 ? "flow" : "detail; label:writer=error");
  });
  std::vector<std::thread> writers;
  std::atomic<int> synced{0};
  for (int t = 0; t < threads; ++t) {
    // t is captured by value because the loop changes it while the threads run.
    writers.emplace_back([&, t] {
      RAS1_TraceBlock block = listUnit.block("writer");
      for (int i = 0; i < count; ++i)
        synced += wpt::traceLevel(&block) != 0;
      // Calls RAS1_Printf without testing the level first, so the number of records does not
      // depend on which setting is in force.
      writeLetterRecords(&block, static_cast<char>('a' + t), count);
    });
  }
  for (std::thread &writer : writers)
    writer.join();
  // Set after the writers are joined, so the configuration keeps changing for as long as they
  // write.
  done = true;
  changer.join();
  // 4 threads with 300 lookups each make 1200; a smaller sum means that some lookup saw level 0 in
  // the middle of a change.
  EXPECT_EQ(synced, threads * count);
  expectWholeLetterLines(traceLines(), threads, count);
}

TEST_F(TraceFileTest, ProcessesAppendWholeLinesToOneFile) {
  const int processes = 4;
  const int count = 300;
  // Configured before the forks so that the children inherit the same levels and trace path.
  ASSERT_EQ(RAS1_Configure("all"), 0);
  std::vector<pid_t> children;
  for (int p = 0; p < processes; ++p) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      RAS1_TraceBlock block = listUnit.block("writer");
      writeLetterRecords(&block, static_cast<char>('A' + p), count);
      // _exit ends the child at once; returning would let it go on with the fixture's teardown and
      // the remaining tests.
      _exit(0);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    // The file is read only after all the children have ended, so no line can still be on its way.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  expectWholeLetterLines(traceLines(), processes, count);
}

} // namespace
