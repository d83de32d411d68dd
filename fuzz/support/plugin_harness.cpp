// The host's side of a plug-in call (see plugin_harness.h).
#include "plugin_harness.h"

#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "message_catalog.h"
#include "message_reference.h"
#include "request_buffer.h"

namespace fuzzing {
namespace {

// N is deduced from the array, so each field is filled to its own width. With full set and N = 4
// the field becomes "n'&" and the terminator; the pattern's own terminator is left out of the
// cycle. Otherwise a value too long for the field is cut to N - 1 characters.
template <std::size_t N> void fill(char (&field)[N], bool full, const char *value) {
  if (full) {
    // The characters that builders escape or that split a reference.
    static const char kPattern[] = "n'&@<>";
    for (std::size_t i = 0; i + 1 < N; ++i)
      field[i] = kPattern[i % (sizeof kPattern - 1)];
    field[N - 1] = '\0';
  } else {
    std::strncpy(field, value, N - 1);
    field[N - 1] = '\0';
  }
}

// Searches N bytes at most, so an unterminated field is detected without reading beyond it.
template <std::size_t N> bool terminated(const char (&field)[N]) {
  return std::memchr(field, '\0', N) != nullptr;
}

} // namespace

void initialisePluginHost() {
  discardStandardOutput();
  moncli::catalogues().setDirectories({resourceDirectory()});
}

PluginCall::PluginCall() : buffer_(static_cast<char *>(std::malloc(WPT_REQUEST_BUFFER_CAPACITY))) {
  if (buffer_ == nullptr)
    setupFailed("no memory for the request buffer");
  // Gives the buffer known, terminated text, as malloc leaves its bytes undefined.
  std::strcpy(buffer_, kStaleRequest);
}

PluginCall::~PluginCall() { std::free(buffer_); }

// A null record is accepted, since there may be none installed. The online flag is a single
// character and needs no terminator.
void PluginCall::checkBounds(const char *target) const {
  FUZZ_REQUIRE(std::memchr(buffer_, '\0', WPT_REQUEST_BUFFER_CAPACITY) != nullptr, target,
               "the request buffer is not terminated within its capacity");
  const AgentInfo *record = m_currentAgentInfo;
  if (record == nullptr)
    return;
  FUZZ_REQUIRE(terminated(record->managedSystemName) && terminated(record->nodeId) &&
                   terminated(record->hostname) && terminated(record->extraText1) &&
                   terminated(record->version) && terminated(record->managedSystemList) &&
                   terminated(record->productCode) && terminated(record->extraText2),
               target, "a field of the agent information record is not terminated");
}

// Reads the buffer as a C string, so it needs the termination that checkBounds establishes.
void PluginCall::requireMessageReference(const char *target, const std::string &context) const {
  FUZZ_REQUIRE(processed == 'Y', target, context + ": a failure without 'Y' in processed");
  FUZZ_REQUIRE(moncli::parseMessageReference(buffer_).has_value(), target,
               context + ": the buffer holds no message reference the host can read: \"" +
                   std::string(buffer_) + "\"");
}

// Sets every text field and the flag, because malloc leaves them undefined. The global pointer is
// simply replaced, so release an installed record first.
void installAgentInfo(bool full) {
  auto *record = static_cast<AgentInfo *>(std::malloc(sizeof(AgentInfo)));
  if (record == nullptr)
    setupFailed("no memory for the agent information record");
  fill(record->managedSystemName, full, "orcl:lnxdb01:DB");
  fill(record->nodeId, full, "lnxdb01:PV");
  fill(record->hostname, full, "lnxdb01");
  fill(record->extraText1, full, "");
  fill(record->version, full, "06.31.00");
  fill(record->managedSystemList, full, "");
  fill(record->productCode, full, "DB");
  record->online = 'N';
  fill(record->extraText2, full, "");
  m_currentAgentInfo = record;
}

void releaseAgentInfo() {
  std::free(m_currentAgentInfo);
  // Clearing the pointer makes a second release harmless and lets checkBounds skip the record.
  m_currentAgentInfo = nullptr;
}

} // namespace fuzzing
