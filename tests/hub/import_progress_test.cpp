/*
 * The progress of monhub import and its end on SIGINT or SIGTERM: the line
 * as it is drawn, nothing when standard error is no terminal, and the real
 * monhub on a pseudo-terminal, interrupted with Ctrl-C in the middle of a
 * large generated file, or with SIGTERM while it waits for more input,
 * leaving the store as it was and no journal.
 */
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "child_process.h"
#include "hub_test_support.h"
#include "import_progress.h"
#include "sqlite_handles.h"
#include "store_schema.h"

namespace monhub::test {
namespace {

TEST(ImportProgressLine, ShowsRecordsBytesRateAndABarThatFits) {
  struct LineCase {
    std::uint64_t records, bytes, total;
    double seconds;
    std::size_t width;
    std::string expected;
  };
  const LineCase cases[] = {
      // A file: a bar as wide as the terminal allows, one column spare.
      {1234, 5 * 1024 * 1024, 20 * 1024 * 1024, 2.0, 100,
       "1234 records, 5.0 MiB of 20.0 MiB, 2.5 MiB/s "
       "[###########" +
           std::string(36, '.') + "]  25%"},
      {1, 512, 1024, 0.5, 50, "1 record, 512 B of 1.0 KiB, 1.0 KiB/s  50%"},
      // Read to the end, or past what the file measured when it began.
      {7, 2048, 1024, 1.0, 80,
       "7 records, 2.0 KiB of 1.0 KiB, 2.0 KiB/s [" + std::string(31, '#') + "] 100%"},
      // A pipe: no size, so no bar.
      {1000000, 3ULL << 30, 0, 4.0, 100, "1000000 records, 3.0 GiB, 768.0 MiB/s"},
      // A narrow terminal: cut, never wrapped.
      {1000000, 3ULL << 30, 0, 4.0, 30, "1000000 records, 3.0 GiB, 768"},
  };
  for (const LineCase &c : cases) {
    const std::string line =
        ImportProgress::render(c.records, c.bytes, c.total, c.seconds, c.width);
    EXPECT_EQ(line, c.expected);
    EXPECT_LT(line.size(), c.width);
  }
}

std::string readAvailable(int fd) {
  std::string text;
  char buffer[4096];
  pollfd ready = {fd, POLLIN, 0};
  while (poll(&ready, 1, 100) > 0) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0)
      break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

TEST(ImportProgressLine, IsDrawnOnATerminalAtMostEveryIntervalAndOnNothingElse) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  {
    ImportProgress onPipe(pipeEnds[1], 1000);
    EXPECT_FALSE(onPipe.shown());
    std::this_thread::sleep_for(ImportProgress::kRedrawInterval * 2);
    onPipe.update(1, 10);
  }
  close(pipeEnds[1]);
  EXPECT_EQ(readAvailable(pipeEnds[0]), "");
  close(pipeEnds[0]);

  int master = -1;
  int terminal = -1;
  winsize size{};
  size.ws_col = 80;
  size.ws_row = 24;
  ASSERT_EQ(openpty(&master, &terminal, nullptr, nullptr, &size), 0);
  {
    ImportProgress onTerminal(terminal, 1000);
    EXPECT_TRUE(onTerminal.shown());
    onTerminal.update(1, 10);
    EXPECT_EQ(readAvailable(master), "") << "drawn before the interval passed";
    std::this_thread::sleep_for(ImportProgress::kRedrawInterval + std::chrono::milliseconds(20));
    onTerminal.update(2, 500);
    onTerminal.update(3, 600); // too soon after: not drawn
    const std::string drawn = readAvailable(master);
    EXPECT_EQ(drawn.rfind("\r2 records, 500 B of 1000 B, ", 0), 0u) << drawn;
    EXPECT_NE(drawn.find("]  50%\x1b[K"), std::string::npos) << drawn;
    EXPECT_EQ(drawn.find("3 records"), std::string::npos) << drawn;
    const std::size_t lineEnd = drawn.find("\x1b[K");
    EXPECT_LT(lineEnd - 1, 80u) << "wider than the terminal";
  }
  // Gone, it leaves a clean line.
  EXPECT_EQ(readAvailable(master), "\r\x1b[K");
  close(terminal);
  close(master);
}

// A run of a program whose standard input, output and error are a
// pseudo-terminal; watch sees the output so far and the terminal's master
// side, to type on it.
struct TerminalRun {
  int exitCode = -1;
  std::string output;
  double seconds = 0;
};

TerminalRun runOnTerminal(const std::vector<std::string> &args,
                          const std::function<void(const std::string &, int)> &watch = {}) {
  std::vector<char *> argv;
  for (const std::string &arg : args)
    argv.push_back(const_cast<char *>(arg.c_str()));
  argv.push_back(nullptr);
  winsize size{};
  size.ws_col = 100;
  size.ws_row = 24;
  const auto started = std::chrono::steady_clock::now();
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    execv(argv[0], argv.data());
    _exit(127);
  }
  TerminalRun run;
  if (pid < 0) {
    ADD_FAILURE() << "forkpty failed";
    return run;
  }
  const auto giveUp = started + std::chrono::seconds(120);
  char buffer[4096];
  while (std::chrono::steady_clock::now() < giveUp) {
    pollfd ready = {master, POLLIN, 0};
    if (poll(&ready, 1, 100) > 0) {
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0)
        break; // EIO: the program and its terminal are gone
      run.output.append(buffer, static_cast<std::size_t>(n));
    }
    if (watch)
      watch(run.output, master);
  }
  int status = 0;
  if (std::chrono::steady_clock::now() >= giveUp) {
    ADD_FAILURE() << "the program did not end";
    kill(pid, SIGKILL);
  }
  waitpid(pid, &status, 0);
  close(master);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

std::size_t occurrences(const std::string &text, const std::string &what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++count;
  return count;
}

bool exists(const std::string &path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0;
}

constexpr int kLargeImportNodes = 300000;

class LargeImport : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    csv_ = new std::string(dir_->file("nodes.csv"));
    ProcessResult made =
        runProcess({PYTHON3_PROGRAM, GEN_NODES, std::to_string(kLargeImportNodes), "-o", *csv_});
    ASSERT_EQ(made.exitCode, 0) << made.err;
  }
  static void TearDownTestSuite() {
    delete csv_;
    delete dir_;
  }

  void SetUp() override {
    makeStore(db_, "NODE,PRODUCT,VERSION,HOSTADDR,Q7ONLINE,THRUNODE\nold:PV,PV,1,,Y,\n");
  }

  // The store is as it was and holds no journal of the import.
  void expectStoreUntouched() {
    EXPECT_FALSE(exists(db_ + "-journal")) << "the import left its journal";
    EXPECT_FALSE(exists(db_ + "-wal"));
    ProcessResult check = runProcess(
        {SQLITE3_PROGRAM, db_, "PRAGMA integrity_check; SELECT group_concat(NODE) FROM INODESTS;"});
    EXPECT_EQ(check.out, "ok\nold:PV\n") << check.err;
    // And the next command finds nothing to trip over.
    auto engine = Engine::open(db_);
    EXPECT_EQ(parseReply(engine->execute("SELECT NODE FROM Q7SRV.INODESTS").soap).rows.size(), 1u);
  }

  // A monhub import that reads the CSV through a pipe, fed its first third
  // and then left waiting for the rest, its transaction open; the test
  // writes the rest to writer_ or stops it.
  std::unique_ptr<Background> importWaitingForInput() {
    const std::string fifo = mine_.file("nodes.fifo");
    EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    BackgroundOptions options;
    options.captureOutput = false;
    options.captureErrors = true;
    options.endSignal = SIGKILL;
    auto importer =
        std::make_unique<Background>(std::vector<std::string>{MONHUB_PROGRAM, "import", db_, fifo},
                                     inheritedEnvironment(), options);
    writer_ = open(fifo.c_str(), O_WRONLY);
    EXPECT_GE(writer_, 0);
    csvText_ = readFile(*csv_);
    fed_ = csvText_.size() / 3;
    EXPECT_EQ(write(writer_, csvText_.data(), fed_), static_cast<ssize_t>(fed_));
    // Under way: its transaction has written to the journal.
    for (int i = 0; i < 500 && !exists(db_ + "-journal"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(exists(db_ + "-journal")) << "the import never began to write";
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // waiting for input now
    return importer;
  }
  void TearDown() override {
    if (writer_ >= 0)
      close(writer_);
  }

  static ScratchDir *dir_;
  static std::string *csv_;
  ScratchDir mine_;
  std::string db_ = mine_.file("hub.db");
  int writer_ = -1;
  std::string csvText_;
  std::size_t fed_ = 0;
};

ScratchDir *LargeImport::dir_ = nullptr;
std::string *LargeImport::csv_ = nullptr;

TEST_F(LargeImport, ShowsItsProgressOnATerminalOnly) {
  TerminalRun run = runOnTerminal({MONHUB_PROGRAM, "import", db_, *csv_});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const std::size_t drawings = occurrences(run.output, "%\x1b[K");
  EXPECT_GE(drawings, 1u) << run.output;
  // At most every redraw interval, and the first after one has passed.
  EXPECT_LE(static_cast<double>(drawings), run.seconds / 0.2 + 1) << run.output;
  EXPECT_NE(run.output.find(" records, "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(" of 20."), std::string::npos) << "the file's size" << run.output;
  EXPECT_NE(run.output.find("/s ["), std::string::npos) << "rate and bar" << run.output;
  EXPECT_NE(run.output.find("%\x1b[K"), std::string::npos) << run.output;
  // The line is cleared before the result.
  EXPECT_NE(run.output.find("\r\x1b[Kimported 300000 nodes into " + db_ + "\r\n"),
            std::string::npos)
      << run.output;

  // Standard error not a terminal: the result only.
  ProcessResult piped = monhub({"import", db_, *csv_});
  EXPECT_EQ(piped.exitCode, 0);
  EXPECT_EQ(piped.err, "");
  EXPECT_EQ(piped.out, "imported 300000 nodes into " + db_ + "\n");
}

TEST_F(LargeImport, CtrlCLeavesTheStoreAsItWasWithNoJournal) {
  bool typed = false;
  TerminalRun run = runOnTerminal({MONHUB_PROGRAM, "import", db_, *csv_},
                                  [&](const std::string &output, int master) {
                                    // Once it has drawn its progress: in the middle of it.
                                    if (!typed && output.find(" records, ") != std::string::npos) {
                                      typed = write(master, "\x03", 1) == 1;
                                    }
                                  });
  ASSERT_TRUE(typed) << run.output;
  EXPECT_EQ(run.exitCode, 130) << run.output;
  EXPECT_NE(run.output.find("\r\x1b[Kmonhub: import interrupted by SIGINT; nothing imported, the "
                            "store is as it was\r\n"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("imported 300000"), std::string::npos) << run.output;
  expectStoreUntouched();
}

// SIGTERM, as a service manager sends it, while the import waits for input
// that has not come: the waiting read ends, and so does the import.
TEST_F(LargeImport, SigtermWhileItWaitsForInputLeavesTheStoreAsItWas) {
  std::unique_ptr<Background> importer = importWaitingForInput();
  EXPECT_EQ(importer->stop(SIGTERM), 143);
  EXPECT_EQ(importer->errors(), "monhub: import interrupted by SIGTERM; nothing imported, the "
                                "store is as it was\n");
  expectStoreUntouched();
}

// An import's changed pages stay in its memory until it commits, so that
// the old nodes can still be read while it runs: a query neither waits for
// it nor sees its rows.  A third of the file is far more records than
// SQLite's default page cache holds (about 12,000).
TEST_F(LargeImport, QueriesReadTheOldNodesWhileItRuns) {
  std::unique_ptr<Background> importer = importWaitingForInput();
  auto engine = Engine::open(db_);
  const auto asked = std::chrono::steady_clock::now();
  const Reply during = engine->execute("SELECT NODE FROM Q7SRV.INODESTS");
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2));
  ASSERT_EQ(during.httpStatus, 200) << during.soap;
  EXPECT_EQ(parseReply(during.soap).rows, (std::vector<std::vector<std::string>>{{"old:PV"}}));

  const std::size_t rest = csvText_.size() - fed_;
  ASSERT_EQ(write(writer_, csvText_.data() + fed_, rest), static_cast<ssize_t>(rest));
  close(writer_);
  writer_ = -1;
  EXPECT_EQ(importer->wait(), 0) << importer->errors();
  const Reply after = engine->execute("SELECT count(*) AS n FROM Q7SRV.INODESTS");
  EXPECT_EQ(parseReply(after.soap).rows,
            (std::vector<std::vector<std::string>>{{std::to_string(kLargeImportNodes)}}));
}

// Where an import waits before it reads a record: for a writer to open
// the pipe it reads, or for another writer to release the store.  A stop
// signal ends the wait, not only the wait's own time limit.
TEST_F(LargeImport, SigtermEndsAnImportThatWaitsToBegin) {
  const std::string fifo = mine_.file("unopened.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Connection otherWriter = openStoreForWriting(db_);
  execSql(otherWriter.get(), "BEGIN IMMEDIATE");
  struct Wait {
    const char *what;
    std::string input;
  };
  const Wait waits[] = {{"for a writer on its pipe", fifo}, {"for the store", *csv_}};
  for (const Wait &wait : waits) {
    BackgroundOptions options;
    options.captureOutput = false;
    options.captureErrors = true;
    options.endSignal = SIGKILL;
    Background importer({MONHUB_PROGRAM, "import", db_, wait.input}, inheritedEnvironment(),
                        options);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(importer.stop(SIGTERM), 143) << wait.what;
    EXPECT_EQ(importer.errors(), "monhub: import interrupted by SIGTERM; nothing imported, the "
                                 "store is as it was\n")
        << wait.what;
  }
  execSql(otherWriter.get(), "ROLLBACK");
  otherWriter.reset();
  expectStoreUntouched();
}

} // namespace
} // namespace monhub::test
