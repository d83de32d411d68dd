// Reading the password of a login (see password_input.h).
#include "password_input.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace moncli {
namespace {

// The terminal's settings while the echo is off, for the signal handler.
int g_terminal = -1;
termios g_saved;

const int kSignals[] = {SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGTSTP};

void restoreAndRaise(int signal) {
  if (g_terminal >= 0)
    tcsetattr(g_terminal, TCSAFLUSH, &g_saved);
  std::signal(signal, SIG_DFL);
  raise(signal);
}

// Reads one line from fd (without its line end); false on error, on end of
// input before any character, or past kMaxPasswordBytes.
bool readLine(int fd, std::string &line, std::string &problem) {
  line.clear();
  // Room for the longest password, so that growing never leaves a copy
  // behind in freed memory.
  line.reserve(kMaxPasswordBytes + 2);
  char c;
  while (true) {
    const ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      problem = std::string("cannot read the password: ") + std::strerror(errno);
      return false;
    }
    if (n == 0 || c == '\n')
      break;
    line.push_back(c);
    if (line.size() > kMaxPasswordBytes) {
      explicit_bzero(line.data(), line.size());
      line.clear();
      problem = "the password is longer than " + std::to_string(kMaxPasswordBytes) + " bytes";
      return false;
    }
  }
  if (!line.empty() && line.back() == '\r')
    line.pop_back();
  if (line.empty()) {
    problem = "no password given";
    return false;
  }
  return true;
}

bool readFromTerminal(std::string &password, std::string &problem) {
  const int fd = STDIN_FILENO;
  if (tcgetattr(fd, &g_saved) != 0) {
    problem = std::string("cannot switch the terminal's echo off: ") + std::strerror(errno);
    return false;
  }
  const char prompt[] = "Password: ";
  if (write(STDERR_FILENO, prompt, sizeof prompt - 1) < 0) {
    // The prompt is a courtesy; the read goes on without it.
  }
  struct sigaction previous[sizeof kSignals / sizeof kSignals[0]];
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = restoreAndRaise;
  for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
    sigaction(kSignals[i], &action, &previous[i]);
  g_terminal = fd;
  termios quiet = g_saved;
  quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL));
  quiet.c_lflag |= ICANON;
  bool ok = tcsetattr(fd, TCSAFLUSH, &quiet) == 0;
  if (!ok)
    problem = std::string("cannot switch the terminal's echo off: ") + std::strerror(errno);
  ok = ok && readLine(fd, password, problem);
  tcsetattr(fd, TCSAFLUSH, &g_saved);
  g_terminal = -1;
  for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
    sigaction(kSignals[i], &previous[i], nullptr);
  if (write(STDERR_FILENO, "\n", 1) < 0) {
    // As for the prompt.
  }
  return ok;
}

} // namespace

bool readPassword(bool fromStandardInput, std::string &password, std::string &problem) {
  if (!fromStandardInput && isatty(STDIN_FILENO))
    return readFromTerminal(password, problem);
  return readLine(STDIN_FILENO, password, problem);
}

} // namespace moncli
