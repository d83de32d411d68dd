/*
 * monhub serve as a child process of a test, on the address its arguments
 * give; its first line tells the port.
 */
#ifndef MONHUB_SERVE_PROCESS_H
#define MONHUB_SERVE_PROCESS_H

#include <csignal>
#include <string>
#include <vector>

#include "child_process.h"

namespace monhub::test {

class ServeProcess {
public:
  explicit ServeProcess(const std::vector<std::string> &args)
      : process_(serveCommand(args), inheritedEnvironment(), serveOptions()) {
    // The first line as the server wrote it, or what came before the end of
    // its output when it does not start.
    firstLine_ = process_.firstLine(20) + "\n";
    std::size_t colon = firstLine_.rfind(':');
    if (firstLine_.rfind("listening on ", 0) == 0 && colon != std::string::npos)
      port_ = std::stoi(firstLine_.substr(colon + 1));
  }

  int port() const { return port_; }
  const std::string &firstLine() const { return firstLine_; }
  std::string url(const std::string &path, const char *scheme = "http") const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_) + path;
  }

  // Sends signal and waits up to 10 s; returns the exit status, or -1.
  int stop(int signal = SIGTERM) { return process_.stop(signal, 10); }

  // Everything it wrote on standard error (after it stopped).
  std::string log() { return process_.errors(); }

private:
  static std::vector<std::string> serveCommand(const std::vector<std::string> &args) {
    std::vector<std::string> argv = {MONHUB_PROGRAM, "serve"};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }
  static BackgroundOptions serveOptions() {
    BackgroundOptions options;
    options.captureErrors = true;
    options.endSignal = SIGKILL;
    return options;
  }

  Background process_;
  int port_ = 0;
  std::string firstLine_;
};

} // namespace monhub::test

#endif
