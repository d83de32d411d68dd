/*
 * The plug-in's side of the trace facility.
 *
 * WPT_TRACE_UNIT defines a source file's unit block and unit stamp.
 * WPT_TRACE_ENTRY opens a traced routine: it defines the routine's static
 * trace block with the line it stands on as the entry line, takes the level
 * once (the cached level while the block's stamp matches the unit's, else
 * RAS1_Sync), and writes the entry event when the flow bit is set.  That
 * level governs every record of the call.  The exit macros write the exit
 * event only when the entry event was written.
 *
 * With tracing off the cost of a routine is one compare of two stamps and a
 * bit test per record site.
 */
#ifndef WPT_CLI_WPTTRACE_H
#define WPT_CLI_WPTTRACE_H

#include "ras1.h"
#include "wptbldinfo.h"

namespace wpt {
inline int traceLevel(RAS1_TraceBlock *block) {
  return block->cachedStamp == *block->unitStamp ? block->cachedLevel : RAS1_Sync(block);
}
} // namespace wpt

#define WPT_TRACE_UNIT(file, revision)                                                         \
  static const RAS1_UnitBlock RAS1__CUB_ = {400,                                               \
                                            {0, 0, 0},                                         \
                                            2,                                                 \
                                            {file, sizeof(file) - 1},                          \
                                            {__DATE__, sizeof(__DATE__) - 1},                  \
                                            {__TIME__, sizeof(__TIME__) - 1},                  \
                                            {revision, sizeof(revision) - 1},                  \
                                            {"*", 1},                                          \
                                            {0, 0},                                            \
                                            qzbld00};                                          \
  static int32_t RAS1__INIT_ = 1

#define WPT_TRACE_ENTRY_FLAGS(label, blockFlags)                                               \
  static RAS1_TraceBlock wpt_trace_block = {&RAS1__CUB_,     label, sizeof(label) - 1,        \
                                            __LINE__,        &RAS1__INIT_, blockFlags,         \
                                            0,               0,     {0, 0, 0, 0, 0}};          \
  const int wpt_trace_level = wpt::traceLevel(&wpt_trace_block);                               \
  const bool wpt_trace_entered = (wpt_trace_level & RAS1_FLOW) != 0;                           \
  if (wpt_trace_entered)                                                                       \
  RAS1_Event(&wpt_trace_block, __LINE__, RAS1_EV_ENTRY)

#define WPT_TRACE_ENTRY(label) WPT_TRACE_ENTRY_FLAGS(label, RAS1_FLAGS_DEFAULT)

#define WPT_TRACE_EXIT_VALUE(value)                                                            \
  do {                                                                                         \
    if (wpt_trace_entered)                                                                     \
      RAS1_Event(&wpt_trace_block, __LINE__, RAS1_EV_EXIT_VALUE, static_cast<int>(value));     \
  } while (0)

#define WPT_TRACE_EXIT()                                                                       \
  do {                                                                                         \
    if (wpt_trace_entered)                                                                     \
      RAS1_Event(&wpt_trace_block, __LINE__, RAS1_EV_EXIT);                                    \
  } while (0)

#define WPT_TRACE_DETAIL(...)                                                                  \
  do {                                                                                         \
    if (wpt_trace_level & RAS1_DETAIL)                                                         \
      RAS1_Printf(&wpt_trace_block, __LINE__, __VA_ARGS__);                                    \
  } while (0)

#define WPT_TRACE_ERROR(...)                                                                   \
  do {                                                                                         \
    if (wpt_trace_level & RAS1_ERROR)                                                          \
      RAS1_Printf(&wpt_trace_block, __LINE__, __VA_ARGS__);                                    \
  } while (0)

#endif
