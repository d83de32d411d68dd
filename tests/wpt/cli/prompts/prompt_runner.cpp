/*
 * Runs a prompt in a forked child and carries its effects back as text, since the child's memory
 * is lost when it exits. One pipe feeds the child's standard input, the other returns a report
 * that Writer encodes and Reader decodes. The report has no field names, so report and the parsing
 * end of runPrompt must list the same fields in the same order. A run that times out, crashes or
 * cannot be started comes back as a default PromptRun with returned false.
 */
#include "prompt_runner.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>
#include <string>

namespace testing_support {
namespace {

// The parent's limit. The child's own alarm is set to twice this, 20 seconds, so the parent
// normally gives up first.
const int kTimeLimitSeconds = 10;

// Length-prefixed fields, so that any byte (a newline insert, say) survives.
class Writer {
public:
  // Writes "abc" as 3:abc. The length makes escaping unnecessary.
  Writer &put(const std::string &s) {
    out_ << s.size() << ':' << s;
    return *this;
  }
  // Integers, enumerators and single characters convert to long and travel as decimal text, so 'A'
  // becomes 2:65.
  Writer &put(long n) { return put(std::to_string(n)); }
  std::string text() const { return out_.str(); }

private:
  std::ostringstream out_;
};

class Reader {
public:
  explicit Reader(std::string text) : text_(std::move(text)) {}
  // In "3:a:b1:7" the first call finds the colon at 1, takes the three characters "a:b" and moves
  // pos_ to 5, so colons inside a value do no harm.
  std::string str() {
    const size_t colon = text_.find(':', pos_);
    if (colon == std::string::npos)
      throw std::runtime_error("truncated report from the prompt's process");
    const size_t size = std::stoul(text_.substr(pos_, colon - pos_));
    std::string s = text_.substr(colon + 1, size);
    pos_ = colon + 1 + size;
    return s;
  }
  long num() { return std::stol(str()); }

private:
  std::string text_;
  size_t pos_ = 0;
};

// A pipe may take just part of the data, so the rest is retried. Errors other than an interrupted
// call end the writing silently, and the reader sees a short text.
void writeAll(int fd, const std::string &s) {
  size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = write(fd, s.data() + done, s.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return;
    done += static_cast<size_t>(n);
  }
}

// Each list is preceded by its count, which tells the parser how many groups of fields to read.
std::string report(const std::string &label, int result) {
  Writer w;
  w.put(result);
  const FakeHost &host = FakeHost::get();
  w.put(static_cast<long>(host.displayMsgCalls.size()));
  for (const DisplayMsgCall &c : host.displayMsgCalls) {
    w.put(c.key).put(c.insertsNull ? 1 : 0).put(static_cast<long>(c.inserts.size()));
    for (const std::string &i : c.inserts)
      w.put(i);
    w.put(c.file).put(c.style).put(c.insertCount).put(c.flag);
  }
  const std::vector<TraceRecord> records = RecordingTrace::of(label);
  w.put(static_cast<long>(records.size()));
  for (const TraceRecord &r : records)
    w.put(r.kind).put(r.line).put(r.value).put(r.text);
  const RAS1_TraceBlock *block = RecordingTrace::blockOf(label);
  w.put(block ? block->flags : -1).put(block ? block->entryLine : -1);
  std::string unread;
  // Reads through stdio to catch characters already buffered from the pipe. c is an int so that
  // EOF differs from every byte value.
  for (int c; (c = getchar()) != EOF;)
    unread.push_back(static_cast<char>(c));
  w.put(unread);
  return w.text();
}

[[noreturn]] void runChild(const std::string &label, const std::function<int()> &prompt,
                           int inputFd, Input input, int reportFd) {
  alarm(kTimeLimitSeconds * 2); // in case the parent is gone
  if (input == Input::Closed) {
    close(inputFd);
    close(STDIN_FILENO);
  } else {
    dup2(inputFd, STDIN_FILENO);
    close(inputFd);
  }
  // The forked stream may carry over an end-of-file or error flag from the parent.
  clearerr(stdin);
  FakeHost::reset();
  RecordingTrace::setLevel(RAS1_DETAIL | RAS1_FLOW | RAS1_ERROR);
  const int result = prompt();
  writeAll(reportFd, report(label, result));
  close(reportFd);
  // Skips exit handlers and stdio flushing, which belong to the parent's test run.
  _exit(0);
}

// Reads the child's report until it closes its end or the time is up.
bool readReport(int fd, std::string &text) {
  // A fixed deadline: each poll waits just for the time left, so slow partial output cannot extend
  // the limit.
  const time_t deadline = time(nullptr) + kTimeLimitSeconds;
  char chunk[4096];
  for (;;) {
    const time_t left = deadline - time(nullptr);
    if (left <= 0)
      return false;
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left * 1000));
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready <= 0)
      return false;
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return true;
    text.append(chunk, static_cast<size_t>(n));
  }
}

} // namespace

PromptRun runPrompt(const std::string &label, const std::function<int()> &prompt,
                    const std::string &text, Input input) {
  PromptRun run;
  int toChild[2];
  int fromChild[2];
  if (pipe(toChild) != 0)
    return run;
  if (pipe(fromChild) != 0) {
    close(toChild[0]);
    close(toChild[1]);
    return run;
  }
  // Output still buffered here would be copied into the child and could appear twice.
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // The child must drop its copy of the write end, or its standard input would never reach the
    // end.
    close(toChild[1]);
    close(fromChild[0]);
    runChild(label, prompt, toChild[0], input, fromChild[1]);
  }
  close(toChild[0]);
  close(fromChild[1]);
  if (pid < 0) {
    close(toChild[1]);
    close(fromChild[0]);
    return run;
  }
  // All answers at once, as a pipe or a file delivers them; then end of input.
  void (*previous)(int) = signal(SIGPIPE, SIG_IGN);
  // With SIGPIPE ignored, writing to a child that has already gone fails with an error instead of
  // killing the test process.
  if (input == Input::Pipe)
    writeAll(toChild[1], text);
  close(toChild[1]);
  signal(SIGPIPE, previous);

  std::string reportText;
  const bool finished = readReport(fromChild[0], reportText);
  close(fromChild[0]);
  // Without the kill, waitpid would block until the hung child's alarm went off.
  if (!finished)
    kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!finished || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return run;

  Reader r(reportText);
  run.result = static_cast<int>(r.num());
  for (long n = r.num(); n > 0; --n) {
    DisplayMsgCall c;
    c.key = r.str();
    c.insertsNull = r.num() != 0;
    for (long i = r.num(); i > 0; --i)
      c.inserts.push_back(r.str());
    c.file = r.str();
    c.style = static_cast<int>(r.num());
    c.insertCount = static_cast<int>(r.num());
    c.flag = static_cast<char>(r.num());
    run.shown.push_back(c);
  }
  for (long n = r.num(); n > 0; --n) {
    TraceRecord t;
    t.kind = static_cast<TraceRecord::Kind>(r.num());
    t.line = static_cast<int>(r.num());
    t.value = static_cast<int>(r.num());
    t.text = r.str();
    run.trace.push_back(t);
  }
  run.blockFlags = static_cast<int>(r.num());
  run.blockEntryLine = static_cast<int>(r.num());
  run.unread = r.str();
  // Set last, after the whole report has been parsed.
  run.returned = true;
  return run;
}

} // namespace testing_support
