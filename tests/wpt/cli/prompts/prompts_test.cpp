// The prompts, each run in a child process that reads a pipe.
#include <gmock/gmock.h>

#include "prompt_runner.h"
#include "wptcliutil.h"

using testing::ElementsAre;
using testing::IsEmpty;
using testing_support::DisplayMsgCall;
using testing_support::Input;
using testing_support::PromptRun;
using testing_support::runPrompt;
using testing_support::TraceRecord;

namespace {

const char kConfirmLabel[] = "confirmCommandExecution";
const char kChoiceLabel[] = "getRemoveOrUninstallReq";

PromptRun confirm(const std::string &text, Input input = Input::Pipe) {
  return runPrompt(
      kConfirmLabel, [] { return confirmCommandExection("010U", "confirm.xml") ? 1 : 0; }, text,
      input);
}

PromptRun choose(const std::string &text, const std::string &insert = "node1",
                 Input input = Input::Pipe) {
  return runPrompt(
      kChoiceLabel,
      [insert] {
        return static_cast<int>(getRemoveOrUninstallReq(insert.c_str(), "ask.xml", "020U"));
      },
      text, input);
}

// The inserts of the retry messages that confirmCommandExection showed,
// after checking that each was the caller's message.
std::vector<std::string> rejected(const PromptRun &run) {
  std::vector<std::string> out;
  for (const DisplayMsgCall &c : run.shown) {
    EXPECT_EQ(c.key, "010U");
    EXPECT_EQ(c.file, "confirm.xml");
    EXPECT_EQ(c.style, 1);
    EXPECT_EQ(c.insertCount, 1);
    EXPECT_EQ(c.flag, 0);
    EXPECT_EQ(c.inserts.size(), 1u);
    out.push_back(c.inserts.empty() ? "(none)" : c.inserts[0]);
  }
  return out;
}

std::vector<std::string> errorsOf(const PromptRun &run) {
  std::vector<std::string> out;
  for (const TraceRecord &r : run.trace)
    if (r.kind == TraceRecord::Text && r.text.rfind("Message key:", 0) != 0)
      out.push_back(r.text);
  return out;
}

// Failure messages show the input with its line ends visible.
std::string visible(const std::string &text) {
  std::string out = "\"";
  for (char c : text)
    out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return out + "\"";
}

struct ConfirmCase {
  const char *input;
  bool result;
  std::vector<std::string> rejected; // inserts of the retry messages, in order
  const char *unread;
};

void PrintTo(const ConfirmCase &c, std::ostream *os) { *os << visible(c.input); }

class ConfirmTest : public testing::TestWithParam<ConfirmCase> {};

TEST_P(ConfirmTest, FirstCharacterOfALineDecides) {
  const ConfirmCase &c = GetParam();
  const PromptRun run = confirm(c.input);
  ASSERT_TRUE(run.returned);
  EXPECT_EQ(run.result, c.result ? 1 : 0);
  EXPECT_EQ(rejected(run), c.rejected);
  EXPECT_EQ(run.unread, c.unread);
  EXPECT_THAT(errorsOf(run), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ConfirmTest,
    testing::Values(ConfirmCase{"y\n", true, {}, "\n"}, ConfirmCase{"Y\n", true, {}, "\n"},
                    ConfirmCase{"n\n", false, {}, "\n"},
                    // Further letters after the accepted one stay pending, newline too.
                    ConfirmCase{"yes please\nnext\n", true, {}, "es please\nnext\n"},
                    ConfirmCase{"No\n", false, {}, "o\n"},
                    // An empty line: the newline itself is rejected, and the next line
                    // is read, not thrown away.
                    ConfirmCase{"\ny\n", true, {"\n"}, "\n"},
                    // A blank before the letter is rejected with the rest of its line.
                    ConfirmCase{" y\nn\n", false, {" "}, "\n"},
                    // Several answers at once: one per line, the rest of a rejected line
                    // never counts as the next answer, the following lines all stay.
                    ConfirmCase{"xn\nq\ny\nN\n", true, {"x", "q"}, "\nN\n"},
                    ConfirmCase{"maybe\n\nyes\n", true, {"m", "\n"}, "es\n"}));

TEST(ConfirmPromptTest, TracesTheKeyAndTheResultUnderThePromptBlock) {
  const PromptRun run = confirm("x\nY\n");
  ASSERT_TRUE(run.returned);
  EXPECT_EQ(run.blockFlags, 0x200);
  ASSERT_EQ(run.trace.size(), 3u);
  EXPECT_EQ(run.trace[0].kind, TraceRecord::Entry);
  EXPECT_EQ(run.blockEntryLine, run.trace[0].line);
  EXPECT_EQ(run.trace[1].text, "Message key: [010U] Message File [confirm.xml]");
  EXPECT_EQ(run.trace[2].kind, TraceRecord::ExitValue);
  EXPECT_EQ(run.trace[2].value, 1);
}

struct EndCase {
  const char *input;
  Input kind;
  std::vector<std::string> rejected;
  const char *error;
};

void PrintTo(const EndCase &c, std::ostream *os) {
  *os << (c.kind == Input::Closed ? std::string("no standard input") : visible(c.input));
}

class ConfirmEndTest : public testing::TestWithParam<EndCase> {};

// No answer can come any more: no is the safe answer, and it comes at once.
TEST_P(ConfirmEndTest, EndOfInputAnswersNo) {
  const EndCase &c = GetParam();
  const PromptRun run = confirm(c.input, c.kind);
  ASSERT_TRUE(run.returned) << "the prompt did not return";
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(rejected(run), c.rejected);
  EXPECT_THAT(errorsOf(run), ElementsAre(c.error));
  ASSERT_FALSE(run.trace.empty());
  EXPECT_EQ(run.trace.back().kind, TraceRecord::ExitValue);
  EXPECT_EQ(run.trace.back().value, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ConfirmEndTest,
    testing::Values(
        EndCase{"", Input::Pipe, {}, "no answer to message [010U]: end of standard input"},
        EndCase{"x", Input::Pipe, {"x"}, "no answer to message [010U]: end of standard input"},
        EndCase{"x\n\n",
                Input::Pipe,
                {"x", "\n"},
                "no answer to message [010U]: end of standard input"},
        EndCase{
            "", Input::Closed, {}, "no answer to message [010U]: read error on standard input"}));

struct ChoiceCase {
  const char *input;
  char result;
  int retries; // "037U" shown
  const char *unread;
};

void PrintTo(const ChoiceCase &c, std::ostream *os) { *os << visible(c.input); }

class ChoiceTest : public testing::TestWithParam<ChoiceCase> {};

TEST_P(ChoiceTest, OneLetterWordPerLine) {
  const ChoiceCase &c = GetParam();
  const PromptRun run = choose(c.input);
  ASSERT_TRUE(run.returned);
  EXPECT_EQ(run.result, c.result);
  ASSERT_EQ(run.shown.size(), 1u + static_cast<unsigned>(c.retries));
  // First the caller's question with the caller's insert.
  EXPECT_EQ(run.shown[0].key, "020U");
  EXPECT_THAT(run.shown[0].inserts, ElementsAre("node1"));
  EXPECT_EQ(run.shown[0].file, "ask.xml");
  EXPECT_EQ(run.shown[0].style, 1);
  EXPECT_EQ(run.shown[0].insertCount, 1);
  EXPECT_EQ(run.shown[0].flag, 0);
  // Then the fixed retry message without inserts after each rejected word.
  for (size_t i = 1; i < run.shown.size(); ++i) {
    EXPECT_EQ(run.shown[i].key, "037U");
    EXPECT_TRUE(run.shown[i].insertsNull);
    EXPECT_EQ(run.shown[i].file, "gxcgroupsUsg.xml");
    EXPECT_EQ(run.shown[i].style, 1);
    EXPECT_EQ(run.shown[i].insertCount, 0);
    EXPECT_EQ(run.shown[i].flag, 0);
  }
  EXPECT_EQ(run.unread, c.unread);
  EXPECT_THAT(errorsOf(run), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ChoiceTest,
    testing::Values(ChoiceCase{"r\n", 'r', 0, ""}, ChoiceCase{"U\n", 'U', 0, ""},
                    // The rest of an accepted line is dropped, later lines stay.
                    ChoiceCase{"R and more words\nnext\n", 'R', 0, "next\n"},
                    // Empty lines and leading blanks do not count as words.
                    ChoiceCase{"\n\n   u\n", 'u', 0, ""},
                    // Only the single letters count.
                    ChoiceCase{"remove\nu\n", 'u', 1, ""},
                    ChoiceCase{"x\nuninstall\nR\nu\n", 'R', 2, "u\n"},
                    // Beyond fifteen characters a word's rest is dropped with its
                    // line: the sixteenth letter is no answer.
                    ChoiceCase{"xxxxxxxxxxxxxxxr\nu\n", 'u', 1, ""},
                    // The last word needs no newline.
                    ChoiceCase{"q\nr", 'r', 1, ""}));

TEST(ChoicePromptTest, LongInsertIsCutToSixtyThreeCharacters) {
  const std::string exact(63, 'a');
  PromptRun run = choose("r\n", exact);
  ASSERT_TRUE(run.returned);
  EXPECT_THAT(run.shown[0].inserts, ElementsAre(exact));

  run = choose("r\n", std::string(63, 'b') + "cdef");
  ASSERT_TRUE(run.returned);
  EXPECT_THAT(run.shown[0].inserts, ElementsAre(std::string(63, 'b')));
  EXPECT_EQ(run.result, 'r');
}

TEST(ChoicePromptTest, TracesFlowWithTheLetter) {
  const PromptRun run = choose("U\n");
  ASSERT_TRUE(run.returned);
  EXPECT_EQ(run.blockFlags, 0x800);
  ASSERT_EQ(run.trace.size(), 2u);
  EXPECT_EQ(run.trace[0].kind, TraceRecord::Entry);
  EXPECT_EQ(run.blockEntryLine, run.trace[0].line);
  EXPECT_EQ(run.trace[1].kind, TraceRecord::ExitValue);
  EXPECT_EQ(run.trace[1].value, 'U');
}

class ChoiceEndTest : public testing::TestWithParam<EndCase> {};

// No answer can come any more: the NUL character, which is none of the
// letters, and it comes at once.
TEST_P(ChoiceEndTest, EndOfInputAnswersNul) {
  const EndCase &c = GetParam();
  const PromptRun run = choose(c.input, "node1", c.kind);
  ASSERT_TRUE(run.returned) << "the prompt did not return";
  EXPECT_EQ(run.result, 0);
  ASSERT_EQ(run.shown.size(), 1u + c.rejected.size());
  for (size_t i = 1; i < run.shown.size(); ++i)
    EXPECT_EQ(run.shown[i].key, "037U");
  EXPECT_THAT(errorsOf(run), ElementsAre(c.error));
  ASSERT_FALSE(run.trace.empty());
  EXPECT_EQ(run.trace.back().kind, TraceRecord::ExitValue);
  EXPECT_EQ(run.trace.back().value, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ChoiceEndTest,
    testing::Values(
        EndCase{"", Input::Pipe, {}, "no answer to message [020U]: end of standard input"},
        EndCase{"\n  \n", Input::Pipe, {}, "no answer to message [020U]: end of standard input"},
        // The rejected word is not handed back.
        EndCase{"remove\n",
                Input::Pipe,
                {"remove"},
                "no answer to message [020U]: end of standard input"},
        EndCase{
            "", Input::Closed, {}, "no answer to message [020U]: read error on standard input"}));

} // namespace
