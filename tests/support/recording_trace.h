// A trace facility for tests: records every event and formatted record with
// its block's label, at a level the test chooses.
#ifndef TESTS_SUPPORT_RECORDING_TRACE_H
#define TESTS_SUPPORT_RECORDING_TRACE_H

#include <string>
#include <vector>

#include "ras1.h"

namespace testing_support {

struct TraceRecord {
  enum Kind { Entry, ExitValue, Exit, Text };
  Kind kind;
  std::string label;
  int line;
  int value;          // ExitValue only
  std::string text;   // Text only
  std::string format; // Text only: the format the record was written with
};

class RecordingTrace {
public:
  // Sets the level that every block synchronises to and sends all blocks
  // seen so far back to RAS1_Sync.  Clears the records.
  static void setLevel(int level);
  static void clear();
  static const std::vector<TraceRecord> &records();
  // The texts of the Text records, in order.
  static std::vector<std::string> texts();
  // The texts of the Text records of one label.
  static std::vector<std::string> texts(const std::string &label);
  static bool hasText(const std::string &text);
  // Records of one label.
  static std::vector<TraceRecord> of(const std::string &label);
  static int syncCount();
  // The block of the most recent record of a label (null when none).
  static const RAS1_TraceBlock *blockOf(const std::string &label);
};

} // namespace testing_support

#endif
