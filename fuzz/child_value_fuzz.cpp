/*
 * The host's child-value parser (parseChildValueFromSoapResponse) on any
 * text.
 *
 * Input: one byte that picks the parent and child names (those the plug-in
 * asks for, and a few that are not there), then the answer.  The parser must
 * answer with one of its statuses and hand over a value only on success.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli_host.h"
#include "fuzz_support.h"
#include "rowset_status.h"

namespace {

constexpr const char *kTarget = "child_value";

struct NamePair {
  const char *parent;
  const char *child;
};

const NamePair kNames[] = {
    {"HOSTADDR", "NM"},
    {"Row", "NODE"},
    {"Rowset", "Row"},
    {"Fault", "faultstring"},
    {"Body", "Fault"},
    {"NM", "NM"},
    {"SOAP-ENV:Body", "QueryResponse"},
    {"x", "y"},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  const NamePair &names = kNames[data[0] % (sizeof kNames / sizeof kNames[0])];
  const std::string text = fuzzing::textOf(data + 1, size - 1);

  char *value = nullptr;
  const int status =
      parseChildValueFromSoapResponse(names.parent, names.child, text.c_str(), &value);
  if (status == moncli::kParseOk) {
    // Decoding never lengthens a text by more than one declared in Latin-1
    // or UTF-16 grows when it becomes UTF-8.
    if (value != nullptr)
      FUZZ_REQUIRE(std::strlen(value) <= 2 * text.size(), kTarget,
                   "the value is longer than the answer it came from");
  } else {
    FUZZ_REQUIRE(status == moncli::kParseMalformed || status == moncli::kParseDoctypeRefused ||
                     status == moncli::kParseNoMemory,
                 kTarget, "unknown status " + std::to_string(status));
    FUZZ_REQUIRE(value == nullptr, kTarget, "a failed parse handed a value over");
  }
  std::free(value);
  return 0;
}
