// Several commands in one process, through the host's own request cycle,
// host services and embedded hub: whichever way a run of describesystem
// ends, it leaves the module globals as the library had them at load, so
// the next command of the process (describesystem again, or listnodes,
// which sends its query only with no query state) starts clean.
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "child_process.h"
#include "exchange_status.h"
#include "fd_capture.h"
#include "hub_connection.h"
#include "message_catalog.h"
#include "request_cycle.h"
#include "wptclidsc.h"
#include "wptcliutil.h"

namespace {

// The embedded hub, with one exchange made to fail or to bring an answer
// that holds no rowset.
class TestHub : public moncli::HubConnection {
public:
  enum Trouble { kNone, kFails, kNoRowset };
  // Exchanges are counted from 1, so the default of 0 in run() matches none and leaves the hub
  // untroubled.
  TestHub(moncli::HubConnection &hub, int troubledExchange, Trouble trouble)
      : m_hub(hub), m_troubled(troubledExchange), m_trouble(trouble) {}
  bool isAuthorised(std::string &problem) override { return m_hub.isAuthorised(problem); }
  moncli::Exchange query(std::string_view statement) override {
    // The increment has to stay first in the condition so that forwarded queries count as well.
    // With m_troubled at 3, queries 1 and 2 go to the real hub, the third is troubled and later
    // ones are forwarded again.
    if (++m_count != m_troubled || m_trouble == kNone)
      return m_hub.query(statement);
    if (m_trouble == kFails)
      return {moncli::kExchangeUnreachable, "", "the test hub failed this exchange"};
    // The exchange itself succeeds and the XML is well formed, so the command can notice the
    // trouble only from the content of the answer.
    return {moncli::kExchangeOk,
            "<?xml version=\"1.0\"?><SOAP-ENV:Envelope "
            "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>"
            "<Other/></SOAP-ENV:Body></SOAP-ENV:Envelope>",
            ""};
  }
  std::string description() const override { return "the test hub"; }

private:
  // Not owned: the wrapped hub must outlive this object.
  moncli::HubConnection &m_hub;
  int m_troubled;
  Trouble m_trouble;
  // Belongs to one TestHub, and run() makes a new one each time, so the count starts again with
  // every command.
  int m_count = 0;
};

struct CommandRun {
  moncli::CycleOutcome outcome;
  std::string out;
  std::string err;
};

class OneProcess : public testing::Test {
protected:
  static void SetUpTestSuite() {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/describesystem-one-process-XXXXXX";
    s_directory = mkdtemp(pattern);
    s_store = s_directory + "/hub.db";
    const std::vector<std::string> env = testEnvironment({});
    // The order matters: init makes the store that the two imports then fill.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{MONHUB_BIN, "init", s_store},
          std::vector<std::string>{MONHUB_BIN, "import", s_store, SAMPLE_NODES},
          std::vector<std::string>{MONHUB_BIN, "import-deployments", s_store,
                                   SAMPLE_DEPLOYMENTS}}) {
      const Result made = runProgram(args, env);
      // A failure returns from this function only, which leaves the later programs unrun and the
      // message directories unset.
      ASSERT_EQ(made.status, 0) << made.err;
    }
    moncli::catalogues().setDirectories({RESOURCE_DIR});
  }
  static void TearDownTestSuite() {
    // The store goes first because rmdir removes only an empty directory.
    unlink(s_store.c_str());
    rmdir(s_directory.c_str());
  }

  // Runs one command through a whole request cycle in this process, so the module globals carry
  // over from one call to the next. The hub and both captures are made afresh.
  static CommandRun run(CNT1_CommandEntry entry, const std::vector<std::string> &line,
                        int troubledExchange = 0, TestHub::Trouble trouble = TestHub::kNone) {
    std::vector<std::string> words{"moncli"};
    words.insert(words.end(), line.begin(), line.end());
    std::vector<char *> argv;
    // These pointers lead into the strings of words, which must be complete by now: a later
    // insertion could move the strings and leave the pointers dangling.
    for (std::string &word : words)
      argv.push_back(word.data());
    // The terminator is not counted in the argument count, which comes from words. For listnodes
    // the count is 2 and argv holds moncli, listnodes and the null pointer.
    argv.push_back(nullptr);

    moncli::Settings settings;
    settings.databasePath = s_store;
    const std::unique_ptr<moncli::HubConnection> embedded = moncli::makeEmbeddedHub(settings);
    // Declared after embedded, so it is destroyed before the hub it refers to.
    TestHub hub(*embedded, troubledExchange, trouble);
    moncli::setActiveHub(&hub);
    FdCapture out(STDOUT_FILENO);
    FdCapture err(STDERR_FILENO);
    CommandRun result;
    result.outcome =
        moncli::runRequestCycle(entry, static_cast<int>(words.size()), argv.data(), hub);
    result.err = err.finish();
    result.out = out.finish();
    // The active hub is a local of this function, so the global pointer has to be cleared before
    // it goes out of scope.
    moncli::setActiveHub(nullptr);
    return result;
  }

  static void expectCleanGlobals(const std::string &what) {
    EXPECT_EQ(m_currentAgentInfo, nullptr) << what;
    EXPECT_EQ(m_currentQueryType, 0) << what;
  }

  // A second witness beside the direct look at the globals: a listnodes that found a query state
  // left over would not make its one request and print the nodes.
  static void expectListnodesWorks(const std::string &after) {
    const CommandRun nodes = run(listnodes, {"listnodes"});
    EXPECT_EQ(nodes.outcome.result, 0) << "listnodes after " << after << ": " << nodes.err;
    EXPECT_EQ(nodes.outcome.requests, 1) << after;
    EXPECT_NE(nodes.out.find("lnxdb01:PV"), std::string::npos) << after;
  }

  static std::string s_directory;
  static std::string s_store;
};

std::string OneProcess::s_directory;
std::string OneProcess::s_store;

TEST_F(OneProcess, EveryEndOfARunLeavesTheGlobalsAsTheyWereAtLoad) {
  struct Case {
    const char *what;
    std::vector<std::string> args;
    int troubledExchange;
    TestHub::Trouble trouble;
    int result;
    // The troubled exchange is counted too: a run whose third exchange fails has made 3 requests.
    // A command line refused by the command itself makes none.
    int requests;
    std::string message;
  };
  // With deployment results a run makes five exchanges, one more than the facts alone, so trouble
  // can be placed at each of 1 to 5.
  const std::vector<std::string> withResults{"-m", "orcl:lnxdb01:DB", "-d", "1"};
  const Case cases[] = {
      {"facts", {"-m", "orcl:lnxdb01:DB"}, 0, TestHub::kNone, 0, 4, ""},
      {"facts and results", withResults, 0, TestHub::kNone, 0, 5, ""},
      {"unknown system", {"-m", "nosuch"}, 0, TestHub::kNone, 9, 1, "005E@S@2@nosuch@HP"},
      {"no OS agent", {"-m", "shop:dmz01:WS"}, 0, TestHub::kNone, 6, 2, "060E@S"},
      // The command's own check, for a host that does not check the usage.
      {"option without value", {"-m"}, 0, TestHub::kNone, 64, 0, "066E@S@2@-m@HP"},
      {"unexpected argument",
       {"-m", "a:b:DB", "b:c:DB"},
       0,
       TestHub::kNone,
       64,
       0,
       "065E@S@2@b:c:DB@HP"},
      {"misspelt option",
       {"--managed-sytem", "a:b:DB"},
       0,
       TestHub::kNone,
       64,
       0,
       "065E@S@2@--managed-sytem@HP"},
      {"1st exchange fails", withResults, 1, TestHub::kFails, 8, 1, "099E@S"},
      {"2nd exchange fails", withResults, 2, TestHub::kFails, 8, 2, "099E@S"},
      {"3rd exchange fails", withResults, 3, TestHub::kFails, 8, 3, "099E@S"},
      {"4th exchange fails", withResults, 4, TestHub::kFails, 8, 4, "099E@S"},
      {"5th exchange fails", withResults, 5, TestHub::kFails, 8, 5, "099E@S"},
      // The node host-address processor finds no host name in it.
      {"no rowset for the agent's host", withResults, 3, TestHub::kNoRowset, 8, 3,
       "061E@S@2@lnxdb01:PV@HP"},
      // The systems processor would take it for a list without systems.
      {"no rowset for the systems", withResults, 4, TestHub::kNoRowset, 8, 4, "099E@S"},
      {"no rowset for the results", withResults, 5, TestHub::kNoRowset, 8, 5, "099E@S"},
  };
  for (const Case &c : cases) {
    const CommandRun described = run(
        describesystem,
        [&] {
          std::vector<std::string> line{"describesystem"};
          line.insert(line.end(), c.args.begin(), c.args.end());
          return line;
        }(),
        c.troubledExchange, c.trouble);
    // Even a failing command must end its cycle in an orderly way; the failure belongs in the
    // result and the message.
    EXPECT_EQ(described.outcome.broken, "") << c.what;
    EXPECT_EQ(described.outcome.result, c.result) << c.what << ": " << described.err;
    EXPECT_EQ(described.outcome.requests, c.requests) << c.what;
    EXPECT_EQ(described.outcome.message, c.message) << c.what;
    // Nothing is printed by a run that fails.
    if (c.result != 0) {
      // This includes trouble in the fifth exchange, when the facts are already known: they must
      // not be printed ahead of the failure.
      EXPECT_EQ(described.out, "") << c.what;
    }
    // Has to come before the listnodes run, which could itself change the globals and hide what
    // this command left.
    expectCleanGlobals(c.what);
    expectListnodesWorks(c.what);
  }
}

// Calls the command entry directly for its first step only, where run() would carry the cycle
// through to its end.
TEST_F(OneProcess, ARunTheHostBrokeOffIsReleasedByTheNext) {
  char buffer[WPT_REQUEST_BUFFER_CAPACITY] = "";
  char *request = buffer;
  char processed = 'N';
  char sendSoapReq = 'N';
  int requestCount = 0;
  // Arrays rather than literals, because argv takes pointers to writable characters.
  char command[] = "describesystem", option[] = "-m", name[] = "orcl:lnxdb01:DB";
  char program[] = "moncli";
  char *argv[] = {program, command, option, name, nullptr};
  moncli::Settings settings;
  settings.databasePath = s_store;
  const std::unique_ptr<moncli::HubConnection> hub = moncli::makeEmbeddedHub(settings);
  moncli::setActiveHub(hub.get());
  EXPECT_EQ(describesystem(4, argv, &request, "", 0, &requestCount, &processed, &sendSoapReq), 0);
  moncli::setActiveHub(nullptr);
  // The first query is ready to be sent but never goes out, so the record and the query state
  // checked below are still live when the next run begins.
  EXPECT_EQ(sendSoapReq, 'Y');
  ASSERT_NE(m_currentAgentInfo, nullptr);
  EXPECT_EQ(m_currentQueryType, GET_MANAGED_SYSTEM_INFO);

  // The host went no further.  The next run starts from its own first step;
  // under the leak checker of the sanitized build the first record would
  // show if it were lost.
  const CommandRun next = run(describesystem, {"describesystem", "-m", "payments:lnxapp01:AS"});
  EXPECT_EQ(next.outcome.result, 0) << next.err;
  // The other system's name shows that nothing of the abandoned run was reused. The 37 is the
  // length of the expected line: 16 for the heading with its space, 20 for the name and 1 for the
  // newline.
  EXPECT_EQ(next.out.compare(0, 37, "Managed system: payments:lnxapp01:AS\n"), 0) << next.out;
  expectCleanGlobals("after the broken-off run");
}

} // namespace
