/*
 * The block a rowset's rows are written into, charged to the reply memory
 * budget as it grows.
 */
#ifndef MONHUB_ROWS_BUFFER_H
#define MONHUB_ROWS_BUFFER_H

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "monhub/reply_memory.h"
#include "xml_text.h"

namespace monhub {

// Thrown when the reply memory budget cannot take a block.
struct RowsetOverBudget {};

// Asks the kernel to back a block of bytes at data with huge pages.
void adviseHugePages(const char *data, std::size_t bytes);

// The rows as they are written: a block that doubles through realloc
// (which moves large blocks by remapping their pages, neither copying nor
// touching them again), the place to write next kept as a pointer, so that
// an append after makeRoom is a plain copy.  The text is copied once, into
// the response, when the counts for the Rowset tag are known.  The block
// is charged to the reply memory budget before it grows, and doubles only
// up to the response limit: past that the rowset is cut anyway, and a
// block of twice the limit would take budget that no reply can use.
class RowsBuffer {
public:
  RowsBuffer(std::shared_ptr<ReplyMemoryBudget> budget, std::size_t doublingLimit);
  ~RowsBuffer();
  RowsBuffer(const RowsBuffer &) = delete;
  RowsBuffer &operator=(const RowsBuffer &) = delete;

  // Makes sure that bytes more can be appended; throws RowsetOverBudget when the
  // budget cannot take the larger block.
  void makeRoom(std::size_t bytes) {
    if (bytes > capacity_ - used_)
      grow(std::max(used_ + bytes, std::min(capacity_ * 2, doublingLimit_)));
  }
  void append(std::string_view part) {
    std::memcpy(data_ + used_, part.data(), part.size());
    used_ += part.size();
  }
  // Appends text when it needs no escaping (see copyPlainXmlText); false,
  // with nothing appended, when it does.
  bool appendIfPlain(std::string_view text) {
    if (!copyPlainXmlText(text, data_ + used_))
      return false;
    used_ += text.size();
    return true;
  }
  std::size_t size() const { return used_; }
  void cutTo(std::size_t size) { used_ = size; }
  std::string_view text() const { return {data_, used_}; }

private:
  void grow(std::size_t bytes);

  ReplyMemoryCharge charge_;
  const std::size_t doublingLimit_;
  char *data_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
};

} // namespace monhub

#endif
