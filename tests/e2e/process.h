// Running the real programs from the end-to-end tests.
#ifndef TESTS_E2E_PROCESS_H
#define TESTS_E2E_PROCESS_H

#include <map>
#include <string>
#include <vector>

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

// Runs argv to its end (killed after timeoutSeconds), feeding input.
Result runProgram(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                  const std::string &input = "", int timeoutSeconds = 60);

// A program that runs in the background until the object goes.
class Background {
public:
  Background(const std::vector<std::string> &argv, const std::vector<std::string> &env);
  ~Background();
  // The first line the program writes on standard output ("" at its end).
  std::string firstLine(int timeoutSeconds = 20);
  pid_t pid() const { return m_pid; }

private:
  pid_t m_pid = -1;
  int m_out = -1;
};

#endif
