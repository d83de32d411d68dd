// Running a command again and again (see watch_loop.h).
#include "watch_loop.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <string>

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace moncli {
namespace {

volatile std::sig_atomic_t g_interrupted = 0;
volatile std::sig_atomic_t g_running = 0;

// Between runs the interrupt is noted and the pause ends; during a run the
// signal takes its own action at once.
extern "C" void onInterrupt(int) {
  if (g_running) {
    std::signal(SIGINT, SIG_DFL);
    std::raise(SIGINT);
    return;
  }
  g_interrupted = 1;
}

long long nowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Waits intervalMs, or less when interrupted.  SIGINT is blocked but in
// ppoll, so that one arriving before the wait begins ends it as well.
void pause(long intervalMs) {
  sigset_t interrupt;
  sigset_t previous;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  sigprocmask(SIG_BLOCK, &interrupt, &previous);
  const long long end = nowMs() + intervalMs;
  for (long long left = intervalMs; !g_interrupted && left > 0; left = end - nowMs()) {
    const timespec wait{static_cast<time_t>(left / 1000), static_cast<long>(left % 1000) * 1000000};
    ppoll(nullptr, 0, &wait, &previous); // other signals (a resized window) wait on
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// The rows of the terminal on standard output; 0 when it does not say.
std::size_t terminalRows() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0)
    return 0;
  return size.ws_row;
}

std::string title(const WatchSettings &settings) {
  char stamp[32] = "";
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) != nullptr)
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  const long ms = settings.intervalMs;
  std::string interval = std::to_string(ms / 1000);
  if (ms % 1000 != 0) {
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%03ld", ms % 1000);
    interval += fraction;
    while (interval.back() == '0')
      interval.pop_back();
  }
  return "Every " + interval + " s: " + settings.commandLine + "   " + stamp + "\n";
}

} // namespace

int watchCommand(OutputStream &out, const WatchSettings &settings,
                 const std::function<int()> &runOnce) {
  g_interrupted = 0;
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  struct sigaction previous {};
  sigaction(SIGINT, &action, &previous);

  int status = 0;
  for (int run = 1; !g_interrupted; ++run) {
    if (settings.terminal) {
      out.write("\x1b[H\x1b[J"); // to the top, the screen cleared below
      out.write(title(settings));
      out.put('\n');
      // What the screen shows below the title: a last line end on its last
      // row would scroll the title away.
      const std::size_t rows = terminalRows();
      if (rows > 3)
        out.limitLines(rows - 3);
    } else if (settings.format == OutputFormat::Table) {
      if (run > 1)
        out.put('\n');
      out.write(title(settings));
      out.put('\n');
    } else if (settings.format == OutputFormat::Yaml) {
      out.write("---\n");
    }
    g_running = 1;
    status = runOnce();
    g_running = 0;
    out.limitLines(0);
    if (!out.flush() || (settings.maxRuns > 0 && run >= settings.maxRuns))
      break;
    pause(settings.intervalMs);
  }
  sigaction(SIGINT, &previous, nullptr);
  return g_interrupted ? kExitInterrupted : status;
}

} // namespace moncli
