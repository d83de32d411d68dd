// Reading a password (see password_reader.h).
#include "password_reader.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <termios.h>
#include <unistd.h>

namespace terminal {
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

void wipe(std::string &text) {
  explicit_bzero(text.data(), text.size());
  text.clear();
}

// The prompt is a courtesy; the read goes on without it.
void tell(const std::string &text) {
  if (write(STDERR_FILENO, text.data(), text.size()) < 0) {
  }
}

// Reads one line from fd (without its line end); false on error, on end of
// input before any character, or past kMaxPasswordBytes.  read(2) byte by
// byte: no stdio buffer keeps a copy, and nothing after the line is taken.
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
      wipe(line);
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

// Echo off for the lifetime of the object; a signal that ends the program
// first turns it back on, so that the terminal is never left silent.
class EchoOff {
public:
  EchoOff(int fd, std::string &problem) {
    if (tcgetattr(fd, &g_saved) != 0) {
      problem = std::string("cannot switch the terminal's echo off: ") + std::strerror(errno);
      return;
    }
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = restoreAndRaise;
    for (std::size_t i = 0; i < kSignalCount; ++i)
      sigaction(kSignals[i], &action, &m_previous[i]);
    g_terminal = fd;
    m_active = true;
    termios quiet = g_saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL));
    quiet.c_lflag |= ICANON;
    if (tcsetattr(fd, TCSAFLUSH, &quiet) != 0) {
      problem = std::string("cannot switch the terminal's echo off: ") + std::strerror(errno);
      return;
    }
    m_quiet = true;
  }
  ~EchoOff() {
    if (!m_active)
      return;
    tcsetattr(g_terminal, TCSAFLUSH, &g_saved);
    g_terminal = -1;
    for (std::size_t i = 0; i < kSignalCount; ++i)
      sigaction(kSignals[i], &m_previous[i], nullptr);
  }
  EchoOff(const EchoOff &) = delete;
  EchoOff &operator=(const EchoOff &) = delete;
  bool quiet() const { return m_quiet; }

private:
  static constexpr std::size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];
  struct sigaction m_previous[kSignalCount];
  bool m_active = false;
  bool m_quiet = false;
};

// One entry at the terminal; the line end the user typed is not echoed, so
// the host writes one.
bool ask(const std::string &prompt, std::string &line, std::string &problem) {
  tell(prompt);
  const bool ok = readLine(STDIN_FILENO, line, problem);
  tell("\n");
  return ok;
}

bool readFromTerminal(const PasswordRequest &request, std::string &password, std::string &problem) {
  EchoOff echoOff(STDIN_FILENO, problem);
  if (!echoOff.quiet())
    return false;
  if (!ask(request.prompt, password, problem))
    return false;
  if (!request.confirm)
    return true;
  std::string again;
  const bool same = ask("Again: ", again, problem) && again == password;
  wipe(again);
  if (!same) {
    wipe(password);
    problem = "the two passwords differ";
    return false;
  }
  return true;
}

} // namespace

bool readPassword(const PasswordRequest &request, std::string &password, std::string &problem) {
  if (!request.fromStandardInput && isatty(STDIN_FILENO))
    return readFromTerminal(request, password, problem);
  return readLine(STDIN_FILENO, password, problem);
}

} // namespace terminal
