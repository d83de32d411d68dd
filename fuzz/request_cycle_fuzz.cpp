/*
 * Whole runs of the plug-in commands (listnodes, describesystem) through the
 * host's request cycle, against a hub whose answers are the input.
 *
 * Input: a byte that picks the command line (bits 0-1: listnodes,
 * describesystem -m NAME, describesystem -m NAME -d 5; bits 2-3: the output
 * format), then NUL-separated texts: the managed system's name, then one
 * answer per query the command sends.  A query for which no text is left
 * finds the hub unreachable.  Every query goes through the host's own
 * envelope check and answer handling.
 *
 * Whatever the hub answers, the run must end within the cycle's steps with a
 * status the host knows, leave a message the host can read, and release the
 * agent information record.
 */
#include <string>
#include <string_view>
#include <vector>

#include "cli_host.h"
#include "exchange_status.h"
#include "fuzz_support.h"
#include "hub_connection.h"
#include "message_display.h"
#include "message_reference.h"
#include "output_options.h"
#include "output_stream.h"
#include "plugin_harness.h"
#include "problem_report.h"
#include "request_cycle.h"
#include "wptclidsc.h"
#include "wptcliutil.h"

namespace {

constexpr const char *kTarget = "request_cycle";

// A hub that answers each query with the next of the input's texts.
class ScriptedHub : public moncli::HubConnection {
public:
  explicit ScriptedHub(std::vector<std::string> answers) : answers_(std::move(answers)) {}

  bool isAuthorised(std::string &) override { return true; }

  moncli::Exchange query(std::string_view statement) override {
    moncli::Exchange exchange;
    std::string envelope;
    if (!moncli::buildCheckedEnvelope(statement, envelope, exchange))
      return exchange;
    if (next_ == answers_.size()) {
      exchange.status = moncli::kExchangeUnreachable;
      exchange.problem = "the scripted hub has no more answers";
      return exchange;
    }
    return moncli::exchangeOf(200, answers_[next_++], description());
  }

  std::string description() const override { return "the scripted hub"; }

private:
  std::vector<std::string> answers_;
  std::size_t next_ = 0;
};

std::vector<std::string> textsOf(const uint8_t *data, std::size_t size) {
  std::vector<std::string> texts(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\0')
      texts.emplace_back();
    else
      texts.back().push_back(static_cast<char>(data[i]));
  }
  return texts;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzzing::initialisePluginHost();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  const moncli::OutputFormat formats[] = {moncli::OutputFormat::Table, moncli::OutputFormat::Csv,
                                          moncli::OutputFormat::Json, moncli::OutputFormat::Table};
  moncli::outputOptions().format = formats[(data[0] >> 2) & 3];
  std::vector<std::string> texts = textsOf(data + 1, size - 1);
  std::string managedSystem = texts.front();
  texts.erase(texts.begin());

  std::vector<std::string> line = {"moncli", "listnodes"};
  CNT1_CommandEntry entry = listnodes;
  if ((data[0] & 3) != 0) {
    line = {"moncli", "describesystem", "-m", managedSystem};
    if ((data[0] & 3) == 2)
      line.insert(line.end(), {"-d", "5"});
    entry = describesystem;
  }
  std::vector<char *> argv;
  for (std::string &argument : line)
    argv.push_back(argument.data());
  argv.push_back(nullptr);

  ScriptedHub hub(std::move(texts));
  moncli::setActiveHub(&hub);
  const moncli::CycleOutcome outcome =
      moncli::runRequestCycle(entry, static_cast<int>(argv.size() - 1), argv.data(), hub);
  moncli::setActiveHub(nullptr);

  FUZZ_REQUIRE(outcome.broken.empty(), kTarget, "the request cycle broke: " + outcome.broken);
  // A command's own statuses: 0-63, and the usage error a command line it
  // cannot run ends with.
  FUZZ_REQUIRE((outcome.result >= 0 && outcome.result <= 63) || outcome.result == CLI_STATUS_USAGE,
               kTarget,
               "the command ended with the unknown status " + std::to_string(outcome.result));
  FUZZ_REQUIRE(outcome.message.empty() ||
                   moncli::parseMessageReference(outcome.message).has_value(),
               kTarget, "the command left a message the host cannot read: " + outcome.message);
  FUZZ_REQUIRE(m_currentAgentInfo == nullptr, kTarget,
               "the agent information record outlived the run");
  moncli::showMessageReference(outcome.message);
  moncli::reportNotes();
  FUZZ_REQUIRE(moncli::standardOutput().flush(), kTarget, "the output could not be written");
  return 0;
}
