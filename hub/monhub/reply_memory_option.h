/*
 * monhub serve --reply-memory: the budget for the memory of all replies
 * (named in the table of serve_options.cpp).
 */
#ifndef MONHUB_REPLY_MEMORY_OPTION_H
#define MONHUB_REPLY_MEMORY_OPTION_H

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>

#include <unistd.h>

#include "command_line.h"
#include "monhub/reply_memory.h"

namespace monhub {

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

// A reply at maxReplyBytes is held twice while its rows are copied: a
// budget below that would answer every large query 503, however idle the
// hub, so it is refused (and the default raised to it).
inline std::shared_ptr<ReplyMemoryBudget> replyMemoryFrom(const CommandLine &line,
                                                          std::size_t maxReplyBytes) {
  const unsigned long long least = 2ULL * maxReplyBytes;
  const unsigned long long bytes = line.number(
      "reply-memory", std::max(defaultReplyMemoryBytes(), least), 1024 * 1024, 1ULL << 40);
  if (bytes < least)
    throw UsageError("--reply-memory must be at least twice --max-reply (" + std::to_string(least) +
                     " bytes): a reply is held twice while it is built");
  return std::make_shared<ReplyMemoryBudget>(bytes);
}

} // namespace monhub

#endif
