// Running programs from the tests: to their end with input and captured
// output, or in the background until the test is done with them.  The one
// launcher of the tests; every test that starts a program goes through it.
#ifndef TESTS_SUPPORT_CHILD_PROCESS_H
#define TESTS_SUPPORT_CHILD_PROCESS_H

#include <map>
#include <string>
#include <vector>

#include <csignal>
#include <sys/types.h>

struct Result {
  int status = -1; // exit status; 128 + signal when killed
  std::string out;
  std::string err;
  double seconds = 0;     // wall time from start to exit
  long peakMemoryKiB = 0; // the program's peak resident size
};

// The environment of the test process without MONCLI_* and RAS1_* (so the
// developer's own settings never leak in), with overrides applied; an
// override of "" removes the variable.
std::vector<std::string> testEnvironment(const std::map<std::string, std::string> &overrides);

// The environment of the test process as it stands.
std::vector<std::string> inheritedEnvironment();

// Runs argv to its end, feeding input while its output is drained (neither
// side blocks on a full pipe); killed after timeoutSeconds (0: never).
// argv[0] without a '/' is looked for in PATH.
Result runProgram(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                  const std::string &input = "", int timeoutSeconds = 60);

// What a background program does with its output, and how it is ended when
// the test has not stopped it.
struct BackgroundOptions {
  bool captureOutput = true;  // standard output for firstLine(); else dropped
  bool captureErrors = false; // standard error for errors(); else dropped
  int endSignal = SIGTERM;
};

// A program that runs in the background until stopped or the object goes.
class Background {
public:
  Background(const std::vector<std::string> &argv, const std::vector<std::string> &env,
             BackgroundOptions options = {});
  ~Background();
  Background(const Background &) = delete;
  Background &operator=(const Background &) = delete;
  // The first line the program writes on standard output ("" at its end).
  std::string firstLine(int timeoutSeconds = 20);
  pid_t pid() const { return m_pid; }
  // Sends signal and waits up to timeoutSeconds: the exit status (128 +
  // signal when killed), or -1 when it is still running.
  int stop(int signal = SIGTERM, int timeoutSeconds = 10);
  // Waits up to timeoutSeconds for it to end by itself: as stop().
  int wait(int timeoutSeconds = 60);
  // Everything it wrote on standard error; read once it has stopped.
  std::string errors();

private:
  pid_t m_pid = -1;
  int m_out = -1;
  int m_err = -1;
  int m_endSignal = SIGTERM;
  bool m_stopped = false;
};

#endif
