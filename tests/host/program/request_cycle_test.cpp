// The request cycle: what the dispatcher hands each step, when it sends,
// and how it stops a command that misbehaves.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "request_buffer.h"
#include "request_cycle.h"

namespace {

// A hub that records the statements and answers from a script.
class ScriptedHub : public moncli::HubConnection {
public:
  std::vector<moncli::Exchange> answers;
  std::vector<std::string> sent;
  bool isAuthorised(std::string &) override { return true; }
  moncli::Exchange query(std::string_view statement) override {
    sent.emplace_back(statement);
    if (answers.empty())
      return {1, "", "no answer scripted"};
    moncli::Exchange next = answers.front();
    answers.erase(answers.begin());
    return next;
  }
  std::string description() const override { return "the scripted hub"; }
};

struct Step {
  std::string response;
  int status;
  int requestCount;
  char processed;
  char sendSoapReq;
  std::string bufferOnEntry;
};
std::vector<Step> g_steps;

void record(char **buffer, const char *response, int status, int *count, char *processed,
            char *send) {
  g_steps.push_back({response, status, *count, *processed, *send, *buffer});
}

// Two queries, then prints nothing and finishes.
int twoQueries(int, char **, char **buffer, const char *response, int status, int *count,
               char *processed, char *send) {
  record(buffer, response, status, count, processed, send);
  if (*count < 2) {
    std::strcpy(*buffer, *count == 0 ? "SELECT 1" : "SELECT 2");
    *send = 'Y';
    return 0;
  }
  (*buffer)[0] = '\0';
  *processed = 'Y';
  return status;
}

int notAuthorised(int, char **, char **buffer, const char *, int, int *, char *processed, char *) {
  std::strcpy(*buffer, "001E@S");
  *processed = 'Y';
  return 2;
}

int asksForever(int, char **, char **buffer, const char *, int, int *, char *, char *send) {
  std::strcpy(*buffer, "SELECT 1");
  *send = 'Y';
  return 0;
}

int fillsTheBuffer(int, char **, char **buffer, const char *, int, int *, char *processed, char *) {
  std::memset(*buffer, 'x', WPT_REQUEST_BUFFER_CAPACITY);
  *processed = 'Y';
  return 0;
}

int replacesTheBuffer(int, char **, char **buffer, const char *, int, int *, char *processed,
                      char *) {
  static char other[16] = "";
  *buffer = other;
  *processed = 'Y';
  return 0;
}

int asksNothing(int, char **, char **buffer, const char *, int, int *, char *, char *) {
  std::strcpy(*buffer, "002I@S@1@HP");
  return 0;
}

TEST(RequestCycle, SendsEachRequestAndHandsOverAnswerAndStatus) {
  g_steps.clear();
  ScriptedHub hub;
  hub.answers = {{0, "<answer1/>", ""}, {500, "<fault/>", "refused"}};
  char *argv[] = {const_cast<char *>("moncli"), const_cast<char *>("cmd"), nullptr};
  const moncli::CycleOutcome outcome = moncli::runRequestCycle(twoQueries, 2, argv, hub);

  EXPECT_EQ(hub.sent, (std::vector<std::string>{"SELECT 1", "SELECT 2"}));
  ASSERT_EQ(g_steps.size(), 3u);
  EXPECT_EQ(g_steps[0].response, "");
  EXPECT_EQ(g_steps[0].status, 0);
  EXPECT_EQ(g_steps[0].requestCount, 0);
  EXPECT_EQ(g_steps[0].processed, 'N');
  EXPECT_EQ(g_steps[0].sendSoapReq, 'N');
  EXPECT_EQ(g_steps[0].bufferOnEntry, "");
  EXPECT_EQ(g_steps[1].response, "<answer1/>");
  EXPECT_EQ(g_steps[1].requestCount, 1);
  EXPECT_EQ(g_steps[1].sendSoapReq, 'N'); // reset after each send
  EXPECT_EQ(g_steps[2].response, "<fault/>");
  EXPECT_EQ(g_steps[2].status, 500);
  EXPECT_EQ(g_steps[2].requestCount, 2);
  EXPECT_EQ(outcome.result, 500);
  EXPECT_EQ(outcome.steps, 3);
  EXPECT_EQ(outcome.requests, 2);
  EXPECT_TRUE(outcome.broken.empty());
}

TEST(RequestCycle, EndsWithTheMessageOfAFinishedCommand) {
  ScriptedHub hub;
  char *argv[] = {nullptr};
  moncli::CycleOutcome outcome = moncli::runRequestCycle(notAuthorised, 0, argv, hub);
  EXPECT_EQ(outcome.result, 2);
  EXPECT_EQ(outcome.message, "001E@S");
  EXPECT_TRUE(hub.sent.empty());

  outcome = moncli::runRequestCycle(asksNothing, 0, argv, hub);
  EXPECT_EQ(outcome.steps, 1);
  EXPECT_EQ(outcome.message, "002I@S@1@HP");
  EXPECT_TRUE(hub.sent.empty());
}

TEST(RequestCycle, StopsCommandsThatBreakTheCycle) {
  char *argv[] = {nullptr};
  ScriptedHub hub;
  for (int i = 0; i < moncli::kMaxSteps + 5; ++i)
    hub.answers.push_back({0, "<a/>", ""});
  moncli::CycleOutcome outcome = moncli::runRequestCycle(asksForever, 0, argv, hub);
  EXPECT_EQ(outcome.steps, moncli::kMaxSteps);
  EXPECT_EQ(hub.sent.size(), static_cast<std::size_t>(moncli::kMaxSteps));
  EXPECT_NE(outcome.broken.find("did not finish within 64 steps"), std::string::npos);

  outcome = moncli::runRequestCycle(fillsTheBuffer, 0, argv, hub);
  EXPECT_NE(outcome.broken.find("without terminating it"), std::string::npos);
  outcome = moncli::runRequestCycle(replacesTheBuffer, 0, argv, hub);
  EXPECT_NE(outcome.broken.find("replaced the request buffer"), std::string::npos);
}

} // namespace
