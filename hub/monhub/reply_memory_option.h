/*
 * monhub serve --reply-memory: the budget for the memory of all replies.
 */
#ifndef MONHUB_REPLY_MEMORY_OPTION_H
#define MONHUB_REPLY_MEMORY_OPTION_H

#include <algorithm>
#include <memory>

#include <unistd.h>

#include "command_line.h"
#include "monhub/reply_memory.h"

namespace monhub {

#define MONHUB_REPLY_MEMORY_HELP                                                                   \
  "  --reply-memory BYTES  memory all replies may hold at once, built or waiting\n"                \
  "                        for their client; past it a query is answered 503\n"                    \
  "                        (default: a quarter of the memory, at most 1 GiB)\n"

// A quarter of the machine's memory, at most 1 GiB: enough for several
// replies at the served cap, far from what would get the hub killed.
inline unsigned long long defaultReplyMemoryBytes() {
  constexpr unsigned long long kMost = 1ULL << 30;
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0)
    return kMost;
  return std::min(kMost, static_cast<unsigned long long>(pages) *
                             static_cast<unsigned long long>(pageSize) / 4);
}

inline std::shared_ptr<ReplyMemoryBudget> replyMemoryFrom(const CommandLine &line) {
  return std::make_shared<ReplyMemoryBudget>(
      line.number("reply-memory", defaultReplyMemoryBytes(), 1024 * 1024, 1ULL << 40));
}

} // namespace monhub

#endif
