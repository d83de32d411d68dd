/*
 * The trace facility's entry points: RAS1_Sync, RAS1_Event and RAS1_Printf
 * of the contract and the controls of ras1_config.h, around one state under
 * one lock.
 *
 * Everything is lazy: the levels are read from the environment at the first
 * call, the trace file's place is found and the file opened at the first
 * record, so a process that never traces pays for neither.
 */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics.h"
#include "hangup_request.h"
#include "log_location.h"
#include "ras1.h"
#include "ras1_config.h"
#include "record_line.h"
#include "settings_sources.h"
#include "stamp_registry.h"
#include "trace_log.h"
#include "trace_settings.h"

namespace {

// Decides the level of each trace block and writes its records, around one shared state guarded by
// a mutex. RAS1_Sync looks up a level and caches it in the block beside the unit's stamp;
// RAS1_Configure and RAS1_Reload replace the settings and advance the remembered stamps, which
// makes cached levels stale. RAS1_Event and RAS1_Printf build their text on the stack, and
// writeRecord turns it into a line that goes to the log under the lock.
struct Facility {
  std::mutex mutex;
  // Set by RAS1_Configure as well as by the environment load, so levels given before the first
  // RAS1_Sync are not overwritten by it.
  bool levelsLoaded = false;
  ras1::TraceSettings settings;
  ras1::StampRegistry stamps;
  ras1::TraceLog log;
};

// Never destroyed: a routine that traces from some other object's static
// destructor while the process exits still finds a working facility.
Facility &facility() {
  alignas(Facility) static unsigned char storage[sizeof(Facility)];
  // The local static is initialized once even when threads race for the first call, and placement
  // new registers no destructor to run at exit.
  static Facility *const instance = new (storage) Facility;
  return *instance;
}

const char *environmentValue(const char *name) { return getenv(name); }

// The count becomes the return value of the public controls, so each message has to stand for one
// problem.
int report(const std::vector<std::string> &messages) {
  for (const std::string &message : messages)
    ras1::reportProblem(message);
  return static_cast<int>(messages.size());
}

// The callers below hold the facility's lock.

int loadLevelsFromEnvironment(Facility &state) {
  std::vector<std::string> messages;
  state.settings = ras1::settingsFromEnvironment(environmentValue, &messages);
  state.levelsLoaded = true;
  return report(messages);
}

void writeLine(Facility &state, std::string_view line) {
  if (!state.log.targeted())
    state.log.retarget(ras1::findLogLocation(environmentValue));
  state.log.write(line);
}

// End of the callers that hold the lock.

void takeHangupRequest() {
  // Call this with the mutex free: RAS1_Reload locks it, and a std::mutex cannot be locked twice
  // by one thread.
  if (ras1::takeHangupRequest())
    RAS1_Reload();
}

// The text needs no terminating zero because the length bounds it. Length 0 with a non-null
// pointer stays an empty view and does not become "?".
std::string_view textOf(const char *text, int64_t length) {
  if (text == nullptr || length < 0)
    return "?";
  return {text, static_cast<size_t>(length)};
}

std::string_view unitOf(const RAS1_TraceBlock *block) {
  if (block->unit == nullptr)
    return "?";
  return textOf(block->unit->sourceFile.text, block->unit->sourceFile.length);
}

std::string_view labelOf(const RAS1_TraceBlock *block) {
  return textOf(block->label, block->labelLength);
}

void writeRecord(const RAS1_TraceBlock *block, int line, std::string_view text,
                 size_t lostTextBytes) {
  ras1::RecordOrigin origin;
  clock_gettime(CLOCK_REALTIME, &origin.time);
  origin.processId = static_cast<long>(getpid());
  origin.threadId = static_cast<long>(gettid());
  origin.unit = block != nullptr ? unitOf(block) : "?";
  origin.label = block != nullptr ? labelOf(block) : "?";
  origin.line = line;
  char buffer[ras1::kRecordLimit];
  const size_t length = ras1::formatRecordLine(origin, text, lostTextBytes, buffer);

  // Formatting is finished before locking, so threads do not wait for each other's. The time was
  // taken earlier still, so neighbouring records can be slightly out of time order.
  Facility &state = facility();
  std::lock_guard<std::mutex> lock(state.mutex);
  writeLine(state, {buffer, length});
}

} // namespace

extern "C" int RAS1_Sync(RAS1_TraceBlock *block) {
  takeHangupRequest();
  // Even a null block lets a pending reload happen before it gets level 0.
  if (block == nullptr)
    return 0;
  Facility &state = facility();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (!state.levelsLoaded)
    loadLevelsFromEnvironment(state);
  const int level = state.settings.levelFor(unitOf(block), labelOf(block));
  // The level goes first: a caller that sees the new stamp must not pair it
  // with the old level.
  __atomic_store_n(&block->cachedLevel, level, __ATOMIC_RELAXED);
  // Stamps advance under this same lock, so the stamp copied here belongs to the settings that
  // gave the level. It is remembered first so that later changes reach this unit.
  if (block->unitStamp != nullptr) {
    state.stamps.remember(block->unitStamp);
    __atomic_store_n(&block->cachedStamp, __atomic_load_n(block->unitStamp, __ATOMIC_RELAXED),
                     __ATOMIC_RELEASE);
  }
  return level;
}

extern "C" void RAS1_Event(RAS1_TraceBlock *block, int line, int kind, ...) {
  takeHangupRequest();
  // The longest text is the unknown kind with -2147483648, 22 + 11 = 33 characters, so the length
  // snprintf returns always lies within the buffer.
  char text[64];
  int length = 0;
  switch (kind) {
  case RAS1_EV_ENTRY:
    length = snprintf(text, sizeof text, "Entry");
    break;
  // Only this kind reads a variadic argument; reading one that the caller did not pass would be
  // undefined.
  case RAS1_EV_EXIT_VALUE: {
    va_list args;
    va_start(args, kind);
    const int value = va_arg(args, int);
    va_end(args);
    length = snprintf(text, sizeof text, "Exit: %d", value);
    break;
  }
  case RAS1_EV_EXIT:
    length = snprintf(text, sizeof text, "Exit");
    break;
  default:
    length = snprintf(text, sizeof text, "Event of unknown kind %d", kind);
    break;
  }
  writeRecord(block, line, {text, static_cast<size_t>(length)}, 0);
}

extern "C" void RAS1_Printf(RAS1_TraceBlock *block, int line, const char *format, ...) {
  takeHangupRequest();
  char text[ras1::kRecordLimit];
  size_t length = 0;
  size_t lost = 0;
  // A null format still produces a record, with empty text.
  if (format != nullptr) {
    va_list args;
    va_start(args, format);
    const int needed = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (needed < 0) {
      length = static_cast<size_t>(
          snprintf(text, sizeof text, "[record \"%s\" could not be formatted]", format));
      // snprintf returns the length it wanted, which a long format can push past the buffer, so it
      // is clipped to what was stored.
      length = length < sizeof text ? length : sizeof text - 1;
    } else if (static_cast<size_t>(needed) >= sizeof text) {
      // One byte holds the terminating zero: with a 100-byte buffer and 120 characters needed, 99
      // are kept and 21 are reported as lost.
      length = sizeof text - 1;
      lost = static_cast<size_t>(needed) - length;
    } else {
      length = static_cast<size_t>(needed);
    }
  }
  writeRecord(block, line, {text, length}, lost);
}

extern "C" int RAS1_Configure(const char *settings) {
  ras1::TraceSettings fresh;
  std::vector<std::string> messages;
  // Parsing fills a separate object before the lock is taken, so other threads never meet
  // half-applied settings and no earlier level survives.
  ras1::applySettingText(settings != nullptr ? settings : "", "the given trace settings", &fresh,
                         &messages);
  Facility &state = facility();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.settings = std::move(fresh);
  state.levelsLoaded = true;
  // Stamps advance after the new settings are in place, so a block that notices the change cannot
  // fetch an old level.
  state.stamps.advanceAll();
  return report(messages);
}

extern "C" int RAS1_Reload(void) {
  Facility &state = facility();
  std::lock_guard<std::mutex> lock(state.mutex);
  const int problems = loadLevelsFromEnvironment(state);
  state.log.reset();
  state.stamps.advanceAll();
  return problems;
}

extern "C" int RAS1_ReloadOnHangup(void) { return ras1::installHangupHandler(); }

extern "C" int RAS1_ReportUnmatched(void) {
  std::vector<std::string> messages;
  {
    // The lock covers only the collecting; the messages are written after it is released, so
    // standard error does not hold up tracing.
    Facility &state = facility();
    std::lock_guard<std::mutex> lock(state.mutex);
    for (const std::string &item : state.settings.takeUnmatchedItems())
      messages.push_back("trace setting \"" + item +
                         "\" matched no unit or label of the routines that ran");
  }
  return report(messages);
}
