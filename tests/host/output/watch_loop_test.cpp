// What --watch writes between runs, by format and by where the output goes.
#include <csignal>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "fd_capture.h"
#include "watch_loop.h"

namespace {

std::string watched(moncli::OutputFormat format, bool terminal, int *status = nullptr) {
  char path[] = "/tmp/moncli-watch-XXXXXX";
  const int fd = mkstemp(path);
  unlink(path);
  int runs = 0;
  {
    moncli::OutputStream out(fd);
    const int result =
        moncli::watchCommand(out, {"moncli listnodes", 10, format, terminal, 3}, [&] {
          out.write("run " + std::to_string(++runs) + "\n");
          return runs == 2 ? 8 : 0; // a failing run does not end the watch
        });
    if (status)
      *status = result;
  }
  std::string text = readFromStart(fd);
  close(fd);
  return text;
}

// The title line with its time stamp taken out.
std::string withoutStamps(std::string text) {
  for (std::size_t at = text.find("listnodes   "); at != std::string::npos;
       at = text.find("listnodes   ", at + 1))
    text.erase(at + 12, text.find('\n', at) - at - 12);
  return text;
}

TEST(WatchLoop, SeparatesRunsByFormatAndOutput) {
  int status = -1;
  EXPECT_EQ(withoutStamps(watched(moncli::OutputFormat::Table, false, &status)),
            "Every 0.01 s: moncli listnodes   \n\nrun 1\n"
            "\nEvery 0.01 s: moncli listnodes   \n\nrun 2\n"
            "\nEvery 0.01 s: moncli listnodes   \n\nrun 3\n");
  EXPECT_EQ(status, 0); // the last run's
  EXPECT_EQ(watched(moncli::OutputFormat::Yaml, false), "---\nrun 1\n---\nrun 2\n---\nrun 3\n");
  EXPECT_EQ(watched(moncli::OutputFormat::Json, false), "run 1\nrun 2\nrun 3\n");
  EXPECT_EQ(withoutStamps(watched(moncli::OutputFormat::Csv, true)),
            "\x1b[H\x1b[JEvery 0.01 s: moncli listnodes   \n\nrun 1\n"
            "\x1b[H\x1b[JEvery 0.01 s: moncli listnodes   \n\nrun 2\n"
            "\x1b[H\x1b[JEvery 0.01 s: moncli listnodes   \n\nrun 3\n");
}

// Ctrl-C during a run does not wait for the run to end (a slow hub): the
// signal takes its own action, so the shell sees the program end by it.
TEST(WatchLoopDeathTest, AnInterruptDuringARunEndsTheProgramAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        moncli::OutputStream out(STDOUT_FILENO);
        moncli::watchCommand(out, {"moncli listnodes", 10, moncli::OutputFormat::Json, false, 5},
                             [] {
                               std::raise(SIGINT);
                               return 0;
                             });
        std::_Exit(0); // not reached
      },
      testing::KilledBySignal(SIGINT), "");
}

} // namespace
