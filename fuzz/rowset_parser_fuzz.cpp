/*
 * The host's rowset parser (parseSoapResponseIntoArray) on any text.
 *
 * Input: one byte that gives the column count (1 to 8), then the answer.
 * Whatever the text, the parser must answer with one of its statuses and
 * hand over a complete table (every cell a string) or nothing at all.
 */
#include <cstdlib>
#include <string>

#include "cli_host.h"
#include "fuzz_support.h"
#include "rowset_parser.h"
#include "rowset_status.h"

namespace {

constexpr const char *kTarget = "rowset_parser";

bool isFailureStatus(int status) {
  return status >= moncli::kParseMalformed && status <= moncli::kParseNoMemory &&
         status != moncli::kParseBadArguments;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  const int columns = 1 + (data[0] & 7);
  const std::string text = fuzzing::textOf(data + 1, size - 1);

  int rows = 0;
  char **values = nullptr;
  const int status = parseSoapResponseIntoArray(text.c_str(), &rows, columns, &values);
  if (status == moncli::kParseOk || status == moncli::kParseRowLimit) {
    FUZZ_REQUIRE(rows >= 0, kTarget, "negative row count " + std::to_string(rows));
    FUZZ_REQUIRE((rows == 0) == (values == nullptr), kTarget,
                 "a table is handed over exactly when there are rows");
    FUZZ_REQUIRE(moncli::lastRowsetProblem().empty(), kTarget, "a success leaves a problem behind");
    for (int i = 0; i < rows * columns; ++i) {
      FUZZ_REQUIRE(values[i] != nullptr, kTarget, "cell " + std::to_string(i) + " is null");
      std::free(values[i]);
    }
    std::free(values);
  } else {
    FUZZ_REQUIRE(isFailureStatus(status), kTarget, "unknown status " + std::to_string(status));
    FUZZ_REQUIRE(rows == 0 && values == nullptr, kTarget, "a failed parse handed something over");
    FUZZ_REQUIRE(!moncli::lastRowsetProblem().empty(), kTarget, "a failure without a reason");
  }
  return 0;
}
