/*
 * The node listing command's response step (listnodes, then displayInfo)
 * on any hub answer, through the real host parser and the real table output
 * (to /dev/null).
 *
 * Input: a byte that picks the output format (bits 0-1), whether headings
 * are shown (bit 2) and the --sort-by heading (bits 3-4); then the answer.
 * The step must end the command, leave only the documented references, free
 * the agent information record, and agree with the parser on what the
 * answer holds.
 */
#include <cstring>
#include <string>

#include "cli_host.h"
#include "fuzz_support.h"
#include "output_options.h"
#include "output_stream.h"
#include "plugin_harness.h"

namespace {

constexpr const char *kTarget = "listnodes_response";
const char *const kSortHeadings[] = {"", "Node", "online", "no such heading"};

void chooseOutput(uint8_t choice) {
  moncli::OutputOptions &options = moncli::outputOptions();
  const moncli::OutputFormat formats[] = {moncli::OutputFormat::Table, moncli::OutputFormat::Csv,
                                          moncli::OutputFormat::Json, moncli::OutputFormat::Table};
  options.format = formats[choice & 3];
  options.headings = (choice & 4) == 0;
  options.sortBy = kSortHeadings[(choice >> 3) & 3];
}

// What the parser makes of the answer: -1 when it refuses it, else its rows.
int rowsOf(const std::string &text) {
  int rows = 0;
  char **values = nullptr;
  const int status = parseSoapResponseIntoArray(text.c_str(), &rows, 4, &values);
  if (rows > 0)
    deleteValuesArray(values, rows * 4);
  return status == 0 ? rows : -1;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzzing::initialisePluginHost();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  chooseOutput(data[0]);
  const std::string text = fuzzing::textOf(data + 1, size - 1);

  // listnodes releases whatever record a deployment command left behind.
  fuzzing::installAgentInfo(false);
  fuzzing::PluginCall call;
  char argument[] = "listnodes";
  char *argv[] = {argument, nullptr};
  int requestCount = 1;
  m_currentQueryType = 0;
  const int result = listnodes(1, argv, call.request(), text.c_str(), 0, &requestCount,
                               &call.processed, &call.sendSoapReq);
  call.checkBounds(kTarget);
  FUZZ_REQUIRE(m_currentAgentInfo == nullptr, kTarget, "the agent information record was kept");
  FUZZ_REQUIRE(call.processed == 'Y', kTarget, "the response step did not end the command");

  const int rows = rowsOf(text);
  const bool sortable = moncli::outputOptions().sortBy != kSortHeadings[3];
  const std::string left = call.requestText();
  if (rows > 0 && sortable) {
    FUZZ_REQUIRE(result == 0 && left.empty() && call.sendSoapReq == 'N', kTarget,
                 "printing " + std::to_string(rows) + " rows ended with " + std::to_string(result) +
                     " and \"" + left + "\"");
  } else if (rows == 0) {
    FUZZ_REQUIRE(result == 0 && left == "002I@S@1@HP", kTarget,
                 "an empty answer ended with " + std::to_string(result) + " and \"" + left + "\"");
  } else {
    FUZZ_REQUIRE(result == 8 && left == "099E@S", kTarget,
                 "an answer that cannot be shown ended with " + std::to_string(result) + " and \"" +
                     left + "\"");
  }
  FUZZ_REQUIRE(moncli::standardOutput().flush(), kTarget, "the output could not be written");
  return 0;
}
