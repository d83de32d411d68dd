/*
 * The text of one trace record: a single line that the log writer hands to
 * one write(2).
 *
 *   2026-12-22 15:25:35.123456 [4242:4243] wptclilistnodes.cpp listnodes:117 Entry
 *
 * local time to the microsecond, [process id:thread id], unit, label:line,
 * then the text.  Control characters other than tab in the unit, label and
 * text are escaped (\n, \r, \xNN) so that a record is always one line.
 *
 * A line holds at most kRecordLimit bytes, its newline included.  A longer
 * record is cut, never at a UTF-8 sequence or an escape, and ends in
 * " ...[cut N bytes]", N counting the bytes of the record (before escaping)
 * that it lost.
 */
#ifndef PLATFORM_RAS1_RECORD_LINE_H
#define PLATFORM_RAS1_RECORD_LINE_H

#include <stddef.h>
#include <time.h>

#include <string_view>

namespace ras1 {

inline constexpr size_t kRecordLimit = 8192;

// Where and when a record was made.
struct RecordOrigin {
  struct timespec time; // CLOCK_REALTIME
  long processId;
  long threadId;
  std::string_view unit;
  std::string_view label;
  int line;
};

// Formats the record into out (kRecordLimit bytes) and returns the length
// of the line, newline included.  lostTextBytes counts text that the caller
// could not even format (it is added to the cut count).
size_t formatRecordLine(const RecordOrigin &origin, std::string_view text, size_t lostTextBytes,
                        char *out);

} // namespace ras1

#endif
