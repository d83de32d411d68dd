/*
 * The host service vOutputResourceData: keyed text, each key's text from a
 * resource file followed by its value.
 *
 * vOutputResourceData(keys, resourceFile, keyCount, valueCount, values,
 *                     rawFlag)
 *   One line per key: its text, then its value (when i < valueCount).
 *   rawFlag 0: the value follows after a blank, and a blank value adds
 *   nothing; rawFlag nonzero: text and value as they are, side by side.
 *   A key without text prints as the key.  Results: 0, 1 bad arguments,
 *   2 unknown file, 3 a key had no text, 5 output failed.
 */
#include <cstring>
#include <string>

#include "cli_host.h"
#include "host_export.h"
#include "message_catalog.h"
#include "output_stream.h"
#include "problem_report.h"
#include "resource_output_results.h"

namespace moncli {
namespace {

bool isBlank(const char *text) { return text[std::strspn(text, " \t")] == '\0'; }

} // namespace
} // namespace moncli

extern "C" MONCLI_EXPORT int vOutputResourceData(char ***keys, const char *resourceFile,
                                                 int keyCount, int valueCount, char ***values,
                                                 char rawFlag) {
  using namespace moncli;
  if (keys == nullptr || *keys == nullptr || resourceFile == nullptr || keyCount < 0 ||
      (valueCount > 0 && (values == nullptr || *values == nullptr)))
    return kOutputBadArguments;
  const Catalogue *catalogue = catalogues().get(resourceFile);
  if (catalogue == nullptr)
    return kOutputUnknownFile;

  int result = kOutputOk;
  OutputStream &out = standardOutput();
  std::string line;
  for (int i = 0; i < keyCount; ++i) {
    const char *key = (*keys)[i] ? (*keys)[i] : "";
    const std::string *text = catalogue->find(key);
    if (text == nullptr)
      result = kOutputUnknownKey;
    line = text ? *text : printable(key);
    const char *value = i < valueCount && (*values)[i] ? (*values)[i] : "";
    if (rawFlag != 0) {
      line += printable(value);
    } else if (!isBlank(value)) {
      line += ' ';
      line += printable(value);
    }
    line += '\n';
    out.write(line);
  }
  return out.good() ? result : kOutputWriteFailed;
}
