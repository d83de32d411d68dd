// The tests' launcher (see child_process.h).
#include "child_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts programs for the tests with posix_spawn, each with exactly the environment it is given.
// runProgram feeds a program its input, collects both outputs and returns once it has ended, with
// its status, time and peak memory. Background leaves the program running and keeps its process id
// and the read ends of the captured outputs until it is destroyed. Both go through spawn() to
// start a program and exitStatus() to turn a wait status into one number.
extern char **environ;

namespace {

// The result points into the strings of words, so words must outlive it unchanged. The null
// pointer at the end is what posix_spawn needs to find the end of the list.
std::vector<char *> pointers(const std::vector<std::string> &words) {
  std::vector<char *> out;
  for (const std::string &word : words)
    out.push_back(const_cast<char *>(word.c_str()));
  out.push_back(nullptr);
  return out;
}

// Returns -1 when the program can't be started. The caller keeps its own descriptors and must
// close them; argv must hold at least the program.
pid_t spawn(const std::vector<std::string> &argv, const std::vector<std::string> &env, int in,
            int out, int err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies made by dup2 don't carry the close-on-exec flag, so the program keeps these three
  // while the flagged originals close.
  posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
  std::vector<char *> args = pointers(argv);
  std::vector<char *> vars = pointers(env);
  pid_t pid = -1;
  // Only a name without a slash is looked up in PATH; a path is used as it stands.
  const bool searchPath = argv[0].find('/') == std::string::npos;
  if ((searchPath ? posix_spawnp : posix_spawn)(&pid, args[0], &actions, nullptr, args.data(),
                                                vars.data()) != 0)
    pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// A program ended by a signal gives 128 plus its number, as in a shell: SIGKILL, 9, gives 137.
int exitStatus(int status) {
  if (WIFEXITED(status))
    return WEXITSTATUS(status);
  if (WIFSIGNALED(status))
    return 128 + WTERMSIG(status);
  return -1;
}

} // namespace

std::vector<std::string> inheritedEnvironment() {
  std::vector<std::string> env;
  for (char **entry = environ; *entry; ++entry)
    env.push_back(*entry);
  return env;
}

// Starts from the tests' own environment but drops the variables that could change how the
// programs behave. An override with an empty value removes the variable, since the old entry is
// skipped and no new one is added.
std::vector<std::string> testEnvironment(const std::map<std::string, std::string> &overrides) {
  std::vector<std::string> env;
  for (char **entry = environ; *entry; ++entry) {
    const std::string item = *entry;
    const std::string name = item.substr(0, item.find('='));
    if (name.compare(0, 7, "MONCLI_") == 0 || name.compare(0, 5, "RAS1_") == 0 ||
        overrides.count(name))
      continue;
    env.push_back(item);
  }
  for (const auto &[name, value] : overrides)
    if (!value.empty())
      env.push_back(name + "=" + value);
  return env;
}

Result runProgram(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                  const std::string &input, int timeoutSeconds) {
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC))
    return {};
  const auto started = std::chrono::steady_clock::now();
  const pid_t pid = spawn(argv, env, in[0], out[1], err[1]);
  // The program's ends must be closed here. While this process held a write end, reading would
  // never reach the end of the output.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  Result result;
  if (pid < 0) {
    close(in[1]);
    close(out[0]);
    close(err[0]);
    result.err = "cannot start " + argv[0];
    return result;
  }
  // Feed and drain together, so that neither side blocks on a full pipe.
  signal(SIGPIPE, SIG_IGN);
  std::size_t written = 0;
  int feed = in[1];
  // With no input the pipe is closed at once, so a program that reads its input sees the end of
  // it.
  if (input.empty()) {
    close(feed);
    feed = -1;
  }
  const std::time_t deadline = std::time(nullptr) + timeoutSeconds;
  pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {feed, POLLOUT, 0}};
  std::string *sinks[2] = {&result.out, &result.err};
  // Counts the outputs still open. The loop runs until both have ended, whether or not all input
  // was taken.
  int open = 2;
  bool killed = false;
  while (open > 0) {
    // poll ignores a negative descriptor, so finished pipes can stay in the array.
    fds[2].fd = feed;
    // The limit of one second lets the deadline below be checked even when the program is silent.
    if (poll(fds, 3, 1000) < 0 && errno != EINTR)
      break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
        continue;
      char buffer[65536];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
    if (feed >= 0 && fds[2].revents != 0) {
      // The program may not read all of its input, or none.
      const ssize_t n = write(feed, input.data() + written, input.size() - written);
      if (n > 0)
        written += static_cast<std::size_t>(n);
      // SIGPIPE is ignored, so writing to a program that has closed its input fails here instead
      // of ending the test process.
      if (n <= 0 || written == input.size()) {
        close(feed);
        feed = -1;
      }
    }
    // Both times are whole seconds, so the comparison must be strict to allow at least the time
    // asked for. A timeout of 0 means no limit. After the kill the loop goes on until the outputs
    // close.
    if (timeoutSeconds > 0 && !killed && std::time(nullptr) > deadline) {
      kill(pid, SIGKILL);
      killed = true;
    }
  }
  // A program may close its outputs while still waiting for input; without this close, wait4 could
  // wait forever.
  if (feed >= 0)
    close(feed);
  for (int i = 0; i < 2; ++i)
    if (fds[i].fd >= 0)
      close(fds[i].fd);
  int status = 0;
  rusage usage{};
  // wait4 also reports the resources of this one child, from which the peak memory is taken.
  wait4(pid, &status, 0, &usage);
  result.status = exitStatus(status);
  result.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  result.peakMemoryKiB = usage.ru_maxrss;
  return result;
}

Background::Background(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                       BackgroundOptions options)
    : m_endSignal(options.endSignal) {
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  if ((options.captureOutput && pipe2(out, O_CLOEXEC) != 0) ||
      (options.captureErrors && pipe2(err, O_CLOEXEC) != 0))
    return;
  // Serves as the input and as each output that is not captured.
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  m_pid = spawn(argv, env, null, options.captureOutput ? out[1] : null,
                options.captureErrors ? err[1] : null);
  close(null);
  if (options.captureOutput) {
    close(out[1]);
    m_out = out[0];
  }
  if (options.captureErrors) {
    close(err[1]);
    m_err = err[0];
  }
}

Background::~Background() {
  // m_stopped means that the process was already waited for, so it must not be signalled or waited
  // for again. Otherwise this blocks until the program ends.
  if (m_pid > 0 && !m_stopped) {
    kill(m_pid, m_endSignal);
    int status = 0;
    waitpid(m_pid, &status, 0);
  }
  if (m_out >= 0)
    close(m_out);
  if (m_err >= 0)
    close(m_err);
}

int Background::stop(int signal, int timeoutSeconds) {
  if (m_pid <= 0)
    return -1;
  kill(m_pid, signal);
  return wait(timeoutSeconds);
}

// Asks at least once, even with a timeout of 0. On a timeout it returns -1 and leaves m_stopped
// unset, so the destructor still ends the process.
int Background::wait(int timeoutSeconds) {
  if (m_pid <= 0)
    return -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  do {
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
      m_stopped = true;
      return exitStatus(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < deadline);
  return -1;
}

// Reads until the program's error output is closed, so it blocks while the program runs; call it
// after stop() or wait(). Returns an empty string if errors were not captured.
std::string Background::errors() {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while (m_err >= 0 && (n = read(m_err, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

// Reads one byte at a time so that whatever follows the line stays in the pipe. At the end of the
// output or the deadline it returns what it has, possibly an incomplete line.
std::string Background::firstLine(int timeoutSeconds) {
  std::string line;
  const std::time_t deadline = std::time(nullptr) + timeoutSeconds;
  while (m_out >= 0 && std::time(nullptr) <= deadline) {
    pollfd fd = {m_out, POLLIN, 0};
    if (poll(&fd, 1, 500) <= 0)
      continue;
    char c;
    if (read(m_out, &c, 1) != 1)
      break;
    if (c == '\n')
      return line;
    line.push_back(c);
  }
  return line;
}
