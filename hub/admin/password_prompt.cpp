/*
 * Password input.  While echo is off, a signal that ends the program first
 * turns echo back on, so that the terminal is never left silent.
 */
#include "password_prompt.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <termios.h>
#include <unistd.h>

namespace monhub {

namespace {

// Reads a password as one line, hiding it while typed on a terminal. The saved settings are global
// because the signal handler needs them: EchoOff fills them before it installs the handler, and
// echoIsOff tells both whether there is anything to restore.
termios savedTerminal;
volatile sig_atomic_t echoIsOff = 0;

void restoreAndReraise(int signal) {
  if (echoIsOff != 0)
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
  // Puts the default action back and raises the signal again, so that it takes its usual effect
  // once the terminal is restored.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

class EchoOff {
public:
  EchoOff() {
    if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0)
      return;
    // Installed before echo goes off, so that no signal can fall in between and leave the terminal
    // silent.
    for (int signal : {SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGTSTP})
      std::signal(signal, restoreAndReraise);
    termios quiet = savedTerminal;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // Still shows the line break the user types, so the next output starts on a new line.
    quiet.c_lflag |= ECHONL;
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0)
      echoIsOff = 1;
  }
  ~EchoOff() {
    if (echoIsOff != 0)
      tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    echoIsOff = 0;
    for (int signal : {SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGTSTP})
      std::signal(signal, SIG_DFL);
  }
  EchoOff(const EchoOff &) = delete;
  EchoOff &operator=(const EchoOff &) = delete;
};

bool readLine(std::string &line) {
  line.clear();
  int c;
  while ((c = std::getchar()) != EOF && c != '\n') {
    // Keeps one byte more than allowed, so that checked can tell an overlong password, and reads
    // the rest of the line without storing it.
    if (line.size() <= kMaxPasswordBytes)
      line.push_back(static_cast<char>(c));
  }
  // A last line without a line break still counts; only end of input with nothing read is a
  // failure.
  if (c == EOF && line.empty())
    return false;
  if (!line.empty() && line.back() == '\r')
    line.pop_back();
  return true;
}

std::optional<std::string> checked(std::string password, std::string &error) {
  if (password.empty()) {
    error = "the password is empty";
    return std::nullopt;
  }
  if (password.size() > kMaxPasswordBytes) {
    error = "the password is longer than " + std::to_string(kMaxPasswordBytes) + " bytes";
    return std::nullopt;
  }
  return password;
}

} // namespace

std::optional<std::string> readPassword(const std::string &prompt, bool confirm,
                                        std::string &error) {
  std::string first;
  if (isatty(STDIN_FILENO) == 0) {
    if (!readLine(first)) {
      error = "no password on standard input";
      return std::nullopt;
    }
    return checked(std::move(first), error);
  }
  // Lives until the function returns, so echo stays off for both entries.
  EchoOff quiet;
  std::cerr << prompt << std::flush;
  if (!readLine(first)) {
    error = "no password entered";
    return std::nullopt;
  }
  if (confirm) {
    std::string second;
    std::cerr << "Again: " << std::flush;
    if (!readLine(second) || second != first) {
      error = "the two passwords differ";
      return std::nullopt;
    }
  }
  return checked(std::move(first), error);
}

} // namespace monhub
