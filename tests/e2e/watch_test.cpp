// moncli --watch with the real programs, its output on a pseudo-terminal
// and on a pipe, driven by watch_driver.py (which ends it with SIGINT).
#include <csignal>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_fixture.h"

namespace {

struct Watched {
  int status = -1; // as the driver saw it: negative for a signal
  std::string out;
  std::string err;
  std::vector<long> fds; // open descriptors after the first and the last run counted
};

// Takes one string field of the driver's JSON line (json.dumps escapes
// only ", \, controls and non-ASCII, all as \uXXXX or \n-style escapes).
std::string jsonString(const std::string &json, const std::string &name) {
  const std::string key = "\"" + name + "\": \"";
  std::size_t i = json.find(key);
  if (i == std::string::npos)
    return "";
  std::string value;
  for (i += key.size(); i < json.size() && json[i] != '"'; ++i) {
    if (json[i] != '\\') {
      value += json[i];
      continue;
    }
    const char e = json[++i];
    if (e == 'u') {
      const unsigned long code = std::stoul(json.substr(i + 1, 4), nullptr, 16);
      i += 4;
      if (code < 0x80) {
        value += static_cast<char>(code);
      } else if (code < 0x800) {
        value += static_cast<char>(0xC0 | (code >> 6));
        value += static_cast<char>(0x80 | (code & 0x3F));
      } else {
        value += static_cast<char>(0xE0 | (code >> 12));
        value += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        value += static_cast<char>(0x80 | (code & 0x3F));
      }
    } else {
      value += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
    }
  }
  return value;
}

std::vector<long> jsonNumbers(const std::string &json, const std::string &name) {
  std::vector<long> numbers;
  std::size_t i = json.find("\"" + name + "\": [");
  if (i == std::string::npos)
    return numbers;
  i = json.find('[', i) + 1;
  while (i < json.size() && json[i] != ']') {
    std::size_t used = 0;
    numbers.push_back(std::stol(json.substr(i), &used));
    i += used;
    while (i < json.size() && (json[i] == ',' || json[i] == ' '))
      ++i;
  }
  return numbers;
}

std::size_t count(const std::string &text, const std::string &part) {
  std::size_t n = 0;
  for (std::size_t i = text.find(part); i != std::string::npos; i = text.find(part, i + 1))
    ++n;
  return n;
}

class Watch : public EndToEnd {
protected:
  Watched watch(const char *mode, const char *marker, int first, int last,
                const std::vector<std::string> &command,
                const std::map<std::string, std::string> &extra) {
    std::vector<std::string> argv{
        PYTHON, WATCH_DRIVER, mode, marker, std::to_string(first), std::to_string(last), "--"};
    argv.insert(argv.end(), command.begin(), command.end());
    const Result run = runProgram(argv, environment(extra), "", 120);
    EXPECT_EQ(run.status, 0) << run.err;
    Watched watched;
    const std::size_t at = run.out.find("\"status\": ");
    if (at != std::string::npos)
      watched.status = std::stoi(run.out.substr(at + 10));
    watched.out = jsonString(run.out, "out");
    watched.err = jsonString(run.out, "err");
    watched.fds = jsonNumbers(run.out, "fds");
    return watched;
  }
};

// On a terminal each run redraws the screen from its top: the title, then
// the table; Ctrl-C between runs ends the watch with 130.  (The intervals
// of these tests leave the driver time to look at the process in the pause
// before it interrupts it.)
TEST_F(Watch, RedrawsInPlaceOnATerminal) {
  const Watched w = watch("pty", "Every ", 2, 3, {MONCLI_BIN, "--watch", "0.3", "listnodes"},
                          {{"MONCLI_DB", sampleStore()}});
  EXPECT_EQ(w.status, 130) << w.err;
  const std::string redraw = "\x1b[H\x1b[JEvery 0.3 s: moncli --watch 0.3 listnodes   ";
  EXPECT_GE(count(w.out, redraw), 3u) << w.out;
  EXPECT_EQ(w.out.compare(0, redraw.size(), redraw), 0) << w.out;
  // The terminal turns each line end into CR LF.
  EXPECT_GE(count(w.out, "\r\n\r\nNode          Product  Version   Online\r\n"), 3u) << w.out;
  EXPECT_EQ(w.err, "");
}

// A table taller than the screen is cut at its last row, so that the
// redraw does not scroll the title away: a window of 8 rows shows the
// title, a blank line and 5 lines of the table, and the cursor stays on the
// last row.
TEST_F(Watch, CutsTheTableAtTheScreensLastRow) {
  const Watched w = watch("pty", "Every ", 2, 3, {MONCLI_BIN, "--watch", "0.3", "listnodes"},
                          {{"MONCLI_DB", sampleStore()}, {"WATCH_ROWS", "8"}});
  EXPECT_EQ(w.status, 130) << w.err;
  const std::string redraw = "\x1b[H\x1b[J";
  std::vector<std::string> screens;
  for (std::size_t at = w.out.find(redraw); at != std::string::npos;) {
    const std::size_t next = w.out.find(redraw, at + 1);
    screens.push_back(w.out.substr(at, next == std::string::npos ? next : next - at));
    at = next;
  }
  ASSERT_GE(screens.size(), 3u) << w.out;
  for (std::size_t i = 0; i + 1 < screens.size(); ++i) {
    EXPECT_EQ(count(screens[i], "\r\n"), 7u) << screens[i];
    EXPECT_NE(screens[i].find("\r\n\r\nNode          Product"), std::string::npos) << screens[i];
  }
}

// On a pipe the runs follow one another, each under its title line, a
// blank line between them, with no control sequence.  Run after run the
// process holds the same descriptors: the hub's database is closed after
// each run, and the plug-ins are not loaded again.
TEST_F(Watch, RepeatsOnAPipeWithoutGrowing) {
  const Watched w = watch("pipe", "Every ", 3, 12, {MONCLI_BIN, "--watch=0.2", "listnodes"},
                          {{"MONCLI_DB", sampleStore()}});
  EXPECT_EQ(w.status, 130) << w.err;
  EXPECT_EQ(w.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(w.out.compare(0, 6, "Every "), 0) << w.out;
  EXPECT_GE(count(w.out, "\n\nEvery 0.2 s: moncli --watch=0.2 listnodes   "), 11u);
  ASSERT_EQ(w.fds.size(), 2u);
  EXPECT_GT(w.fds[0], 0);
  EXPECT_EQ(w.fds[1], w.fds[0]);
}

// In JSON each run prints a whole array, and nothing else reaches
// standard output: a program reads one array per run.
TEST_F(Watch, PrintsOneJsonArrayPerRunOnAPipe) {
  const Watched w =
      watch("pipe", "]\\n", 2, 3, {MONCLI_BIN, "--output", "json", "--watch", "0.3", "listnodes"},
            {{"MONCLI_DB", emptyStore()}});
  EXPECT_EQ(w.status, 130) << w.err;
  ASSERT_GE(w.out.size(), 9u);
  EXPECT_EQ(w.out.substr(0, 9), "[]\n[]\n[]\n");
  EXPECT_EQ(w.out.find_first_not_of("[]\n"), std::string::npos) << w.out;
  EXPECT_GE(count(w.err, "002I: No nodes were found.\n"), 3u);
}

// A run that fails shows its messages and watching goes on.  A failing
// run's message flushes the title before the run ends, so the interrupt
// may come during a run or between runs: either way SIGINT ends it.
TEST_F(Watch, GoesOnAfterAFailure) {
  const Watched w = watch("pipe", "Every ", 3, 3, {MONCLI_BIN, "--watch", "0.05", "listnodes"},
                          {{"MONCLI_DB", m_home + "/none.db"}});
  EXPECT_TRUE(w.status == 130 || w.status == -SIGINT) << w.status;
  EXPECT_GE(count(w.err, "there is no hub database at "), 2u) << w.err;
}

// Without a number the interval is 2 seconds, and the next word is the
// command.
TEST_F(Watch, TheIntervalIsOptional) {
  const Watched w = watch("pipe", "Every ", 1, 1, {MONCLI_BIN, "--watch", "listnodes"},
                          {{"MONCLI_DB", sampleStore()}});
  EXPECT_EQ(w.status, 130) << w.err;
  EXPECT_EQ(w.out.rfind("Every 2 s: moncli --watch listnodes   ", 0), 0u) << w.out;
}

// login and logout print no table: --watch and --where are refused rather
// than ignored (a watched login would ask for the password again and again).
TEST_F(Watch, BuiltinCommandsRefuseTheTableOptions) {
  const Result watched = moncli({"--watch", "logout"});
  EXPECT_EQ(watched.status, 64);
  EXPECT_EQ(watched.err, "moncli: --watch: logout prints no table; the option applies to the "
                         "commands of the plug-ins\n");
  const Result where =
      moncli({"--where", "Node=x", "login", "--hub", "http://127.0.0.1:9", "--user", "bob"});
  EXPECT_EQ(where.status, 64);
  EXPECT_EQ(where.err.rfind("moncli: --where: login prints no table", 0), 0u) << where.err;
}

TEST_F(Watch, AnIntervalOutOfRangeIsAUsageError) {
  const Result run = moncli({"--watch=0", "listnodes"});
  EXPECT_EQ(run.status, 64);
  EXPECT_NE(run.err.find("--watch: \"0\" is not a number of seconds"), std::string::npos)
      << run.err;
}

// Under memcheck: runs that free all they take, the plug-in loaded once.
TEST_F(Watch, LeaksNothingRunAfterRunUnderMemcheck) {
  if (std::string(VALGRIND).empty())
    GTEST_SKIP() << "no valgrind in this build";
  const Watched w = watch("pipe", "Every ", 2, 6,
                          {VALGRIND, "--quiet", "--leak-check=full",
                           "--show-leak-kinds=definite,indirect,possible",
                           "--errors-for-leak-kinds=definite,indirect,possible",
                           "--error-exitcode=1", MONCLI_BIN, "--watch", "0.5", "listnodes"},
                          {{"MONCLI_DB", sampleStore()}});
  EXPECT_EQ(w.status, 130) << w.err; // 1 when memcheck found anything
}

} // namespace
