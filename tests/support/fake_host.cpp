// The scriptable host's services, defined in the test executable so that the
// plug-in under test resolves them here.
#include "fake_host.h"

#include <stdlib.h>
#include <string.h>

#include "cli_host.h"

namespace testing_support {

// The static is made on the first call and lives until the process ends, so the tests and the
// extern "C" services below share one set of scripts and recordings.
FakeHost &FakeHost::get() {
  static FakeHost host;
  return host;
}

// Assigns a fresh value to the same object, so a reference from get() stays valid while authorised
// returns to 1, outputResult to 0 and the queues and recordings to empty.
void FakeHost::reset() { get() = FakeHost(); }

namespace {

// Uses malloc so the receiver can release the text with free; the extra byte carries the
// terminator.
char *copyOf(const std::string &s) {
  char *p = static_cast<char *>(malloc(s.size() + 1));
  memcpy(p, s.c_str(), s.size() + 1);
  return p;
}

Cell cellOf(const char *p) { return p ? Cell(p) : std::nullopt; }

// A null array gives an empty result whatever the count. The callers record insertsNull beside it,
// which tells a null array from an empty one.
std::vector<std::string> insertsOf(char **inserts, int count) {
  std::vector<std::string> out;
  for (int i = 0; inserts != nullptr && i < count; ++i)
    out.emplace_back(inserts[i] ? inserts[i] : "(null)");
  return out;
}

} // namespace
} // namespace testing_support

using namespace testing_support;

extern "C" int getUserAuthorization(void) {
  ++FakeHost::get().authorisationCalls;
  return FakeHost::get().authorised;
}

extern "C" int parseSoapResponseIntoArray(const char *soapResponse, int *rowCount, int columnCount,
                                          char ***values) {
  FakeHost &host = FakeHost::get();
  // Recorded before anything is written back, so the row count and table pointer are the ones the
  // caller passed in.
  host.parseCalls.push_back(
      {soapResponse ? soapResponse : "(null)", columnCount, *rowCount, *values == nullptr});
  ParseScript script;
  if (!host.parseScripts.empty()) {
    script = host.parseScripts.front();
    host.parseScripts.pop_front();
  }
  // Leaves *rowCount and *values untouched here, so the caller keeps whatever it had set before
  // the call.
  if ((script.status != 0 && script.status != 5) || script.rows.empty())
    return script.status;
  const size_t columns = static_cast<size_t>(columnCount);
  const size_t cells = script.rows.size() * columns;
  // The zeroed table makes each cell null until it is filled: with 3 columns, a scripted row of
  // just "a" becomes "a", null, null. Cells beyond columnCount are dropped. Row 1, column 2 lands
  // at index 1 * 3 + 2 = 5.
  char **table = static_cast<char **>(calloc(cells, sizeof(char *)));
  for (size_t r = 0; r < script.rows.size(); ++r)
    for (size_t c = 0; c < columns && c < script.rows[r].size(); ++c)
      if (script.rows[r][c])
        table[r * columns + c] = copyOf(*script.rows[r][c]);
  *rowCount = static_cast<int>(script.rows.size());
  *values = table;
  return script.status;
}

extern "C" int parseChildValueFromSoapResponse(const char *parent, const char *child,
                                               const char *soapResponse, char **value) {
  FakeHost &host = FakeHost::get();
  host.childCalls.push_back({parent, child, soapResponse, *value == nullptr});
  ChildScript script;
  if (!host.childScripts.empty()) {
    script = host.childScripts.front();
    host.childScripts.pop_front();
  }
  // A value scripted with a status other than 0 is not handed over; *value then stays as the
  // caller set it.
  if (script.status == 0 && script.value)
    *value = copyOf(*script.value);
  return script.status;
}

extern "C" int outputResourceData(char ***keys, int columnCount, int keyRows, char headerFlag,
                                  const char *resourceFile, char ***values, int valueFlag,
                                  int rowCount) {
  OutputCall call{{}, columnCount, keyRows, headerFlag, resourceFile, {}, valueFlag, rowCount};
  for (int c = 0; c < columnCount; ++c)
    call.keys.emplace_back((*keys)[c]);
  for (int r = 0; r < rowCount; ++r) {
    std::vector<Cell> row;
    // Reads the same row-by-row layout that parseSoapResponseIntoArray builds. The texts are
    // copied, so the recording outlives a table the caller frees afterwards.
    for (int c = 0; c < columnCount; ++c)
      row.push_back(cellOf((*values)[r * columnCount + c]));
    call.rows.push_back(row);
  }
  FakeHost::get().outputCalls.push_back(call);
  return FakeHost::get().outputResult;
}

extern "C" int vOutputResourceData(char ***keys, const char *resourceFile, int keyCount,
                                   int valueCount, char ***values, char rawFlag) {
  // The counts are stored as passed, and they alone decide how many keys and values are read; null
  // entries become nullopt.
  VOutputCall call{{}, resourceFile, keyCount, valueCount, {}, rawFlag};
  for (int i = 0; i < keyCount; ++i)
    call.keys.push_back(cellOf((*keys)[i]));
  for (int i = 0; i < valueCount; ++i)
    call.values.push_back(cellOf((*values)[i]));
  FakeHost::get().vOutputCalls.push_back(call);
  return 0;
}

extern "C" int displayMsg(const char *messageKey, char **inserts, const char *messageFile,
                          int style, int insertCount, char flag) {
  FakeHost::get().displayMsgCalls.push_back({messageKey, inserts == nullptr,
                                             insertsOf(inserts, insertCount), messageFile, style,
                                             insertCount, flag});
  return 0;
}

extern "C" int displayCliXmlMsg(const char *messageKey, char **inserts, const char *messageFile,
                                int insertCount, int style) {
  FakeHost::get().cliXmlMsgCalls.push_back({messageKey, inserts == nullptr,
                                            insertsOf(inserts, insertCount), messageFile,
                                            insertCount, style});
  return 0;
}
