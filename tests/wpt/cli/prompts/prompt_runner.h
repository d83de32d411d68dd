// Runs a prompt in a child process whose standard input is a pipe fed with
// a given text, and brings back what the prompt did: its result, the
// messages it had the host show, its trace records and what it left unread.
// A prompt that does not return within the time limit is killed and the run
// reports that it hung.
#ifndef TESTS_CLI_PROMPTS_PROMPT_RUNNER_H
#define TESTS_CLI_PROMPTS_PROMPT_RUNNER_H

#include <functional>
#include <string>
#include <vector>

#include "fake_host.h"
#include "recording_trace.h"

namespace testing_support {

enum class Input {
  Pipe,  // the text, then end of input
  Closed // no standard input at all: every read fails
};

struct PromptRun {
  bool returned = false; // false: killed after the time limit, or crashed
  int result = -1;
  std::vector<DisplayMsgCall> shown;
  std::vector<TraceRecord> trace; // records of the prompt's label
  int blockFlags = -1;            // flags word of the prompt's trace block
  int blockEntryLine = -1;
  std::string unread; // what standard input held after the prompt returned
};

PromptRun runPrompt(const std::string &label, const std::function<int()> &prompt,
                    const std::string &text, Input input = Input::Pipe);

} // namespace testing_support

#endif
