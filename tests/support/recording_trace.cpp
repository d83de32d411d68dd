// A trace facility for tests.  Defined in the test executable, these symbols
// take the place of the real facility's for the plug-in under test.
#include "recording_trace.h"

#include <stdarg.h>
#include <stdio.h>

#include <algorithm>
#include <map>
#include <set>

namespace testing_support {
namespace {

// What the facility remembers between calls. unitStamps is a set because several blocks can share
// one stamp, which setLevel must then change only once.
struct State {
  int level = 0;
  int syncs = 0;
  std::vector<TraceRecord> records;
  std::set<int32_t *> unitStamps;
  std::map<std::string, const RAS1_TraceBlock *> blocks;
};

State &state() {
  static State s;
  return s;
}

// Takes the length from the block, so the label need not end in a null byte.
std::string labelOf(const RAS1_TraceBlock *block) {
  return std::string(block->label, static_cast<size_t>(block->labelLength));
}

// The label is filled in here, so callers leave it empty. When two blocks share a label, the later
// one replaces the earlier in blocks.
void add(RAS1_TraceBlock *block, TraceRecord record) {
  record.label = labelOf(block);
  state().blocks[record.label] = block;
  state().records.push_back(std::move(record));
}

} // namespace

void RecordingTrace::setLevel(int level) {
  State &s = state();
  s.level = level;
  // A changed stamp no longer equals the cachedStamp that RAS1_Sync left in the block. The step
  // skips 0: 5 becomes 6, but -1 becomes 1.
  for (int32_t *stamp : s.unitStamps)
    *stamp = *stamp + 1 == 0 ? 1 : *stamp + 1;
  clear();
}

void RecordingTrace::clear() {
  // Drops records and the sync count only; the level, the known stamps and the blocks stay, so
  // blockOf still finds a block after a clear.
  state().records.clear();
  state().syncs = 0;
}

const std::vector<TraceRecord> &RecordingTrace::records() { return state().records; }

std::vector<std::string> RecordingTrace::texts() {
  std::vector<std::string> out;
  for (const TraceRecord &r : state().records)
    if (r.kind == TraceRecord::Text)
      out.push_back(r.text);
  return out;
}

std::vector<std::string> RecordingTrace::texts(const std::string &label) {
  std::vector<std::string> out;
  for (const TraceRecord &r : state().records)
    if (r.kind == TraceRecord::Text && r.label == label)
      out.push_back(r.text);
  return out;
}

bool RecordingTrace::hasText(const std::string &text) {
  // Compares whole texts; a part of a recorded text does not count as a match.
  const std::vector<std::string> all = texts();
  return std::find(all.begin(), all.end(), text) != all.end();
}

std::vector<TraceRecord> RecordingTrace::of(const std::string &label) {
  std::vector<TraceRecord> out;
  for (const TraceRecord &r : state().records)
    if (r.label == label)
      out.push_back(r);
  return out;
}

int RecordingTrace::syncCount() { return state().syncs; }

const RAS1_TraceBlock *RecordingTrace::blockOf(const std::string &label) {
  auto it = state().blocks.find(label);
  return it == state().blocks.end() ? nullptr : it->second;
}

} // namespace testing_support

using testing_support::TraceRecord;

extern "C" int RAS1_Sync(RAS1_TraceBlock *block) {
  auto &s = testing_support::state();
  ++s.syncs;
  // Remembering the stamp is what lets a later setLevel reach this block's unit.
  s.unitStamps.insert(block->unitStamp);
  s.blocks[testing_support::labelOf(block)] = block;
  block->cachedLevel = s.level;
  block->cachedStamp = *block->unitStamp;
  return s.level;
}

extern "C" void RAS1_Event(RAS1_TraceBlock *block, int line, int kind, ...) {
  // Any kind other than the two exit kinds is recorded as Entry. The variable argument is read
  // just for an exit with a value.
  TraceRecord r{TraceRecord::Entry, "", line, 0, "", ""};
  if (kind == RAS1_EV_EXIT_VALUE) {
    va_list args;
    va_start(args, kind);
    r.kind = TraceRecord::ExitValue;
    r.value = va_arg(args, int);
    va_end(args);
  } else if (kind == RAS1_EV_EXIT) {
    r.kind = TraceRecord::Exit;
  }
  testing_support::add(block, r);
}

extern "C" void RAS1_Printf(RAS1_TraceBlock *block, int line, const char *format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  // Measuring uses up an argument list, so it works on a copy and args is left for the real
  // formatting. "x=%d" with 42 measures 4; the second call may write 5 bytes, the last being the
  // string's own terminator. A negative result gives an empty text.
  va_copy(copy, args);
  const int n = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  vsnprintf(text.data(), text.size() + 1, format, args);
  va_end(args);
  testing_support::add(block, TraceRecord{TraceRecord::Text, "", line, 0, text, format});
}
