/*
 * Formatting of a trace record line, with escaping and the length limit.
 */
#include "record_line.h"

#include <stdio.h>
#include <string.h>

#include <cstdint>

namespace ras1 {
namespace {

// Room kept for " ...[cut N bytes]" with the widest N, and the newline.
constexpr size_t kMarkerRoom = 48;

size_t escapedSize(unsigned char c) {
  if (c == '\n' || c == '\r')
    return 2;
  if ((c < 0x20 && c != '\t') || c == 0x7F)
    return 4;
  return 1;
}

size_t escapedSize(std::string_view text) {
  size_t size = 0;
  for (char c : text)
    size += escapedSize(static_cast<unsigned char>(c));
  return size;
}

bool isUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Appends pieces up to a capacity; once one piece does not fit, every byte
// from there on counts as cut, so that what is written is always a prefix
// of the whole line.
class BoundedLine {
public:
  BoundedLine(char *out, size_t capacity) : out_(out), capacity_(capacity) {}

  void plain(std::string_view text) {
    if (cutBytes_ != 0 || used_ + text.size() > capacity_) {
      const size_t fits = cutBytes_ != 0 ? 0 : capacity_ - used_;
      memcpy(out_ + used_, text.data(), fits);
      used_ += fits;
      cutBytes_ += text.size() - fits;
      return;
    }
    memcpy(out_ + used_, text.data(), text.size());
    used_ += text.size();
  }

  void escaped(std::string_view text) {
    size_t i = 0;
    for (; i < text.size() && cutBytes_ == 0; ++i) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      const size_t size = escapedSize(c);
      if (used_ + size > capacity_)
        break;
      if (size == 1) {
        out_[used_] = static_cast<char>(c);
      } else if (size == 2) {
        out_[used_] = '\\';
        out_[used_ + 1] = c == '\n' ? 'n' : 'r';
      } else {
        snprintf(out_ + used_, 5, "\\x%02X", c);
      }
      used_ += size;
    }
    if (i == text.size())
      return;
    // Bytes of 0x80 and above are copied as they are, one for one, so a
    // partly written UTF-8 sequence is taken back byte for byte.
    for (int back = 0; back < 3 && i > 0 && isUtf8Continuation(text[i]); ++back) {
      --i;
      --used_;
    }
    cutBytes_ += text.size() - i;
  }

  void cutMore(size_t bytes) { cutBytes_ += bytes; }

  size_t finish() {
    if (cutBytes_ != 0) {
      used_ += static_cast<size_t>(snprintf(out_ + used_, kMarkerRoom, " ...[cut %llu bytes]",
                                            static_cast<unsigned long long>(cutBytes_)));
    }
    out_[used_++] = '\n';
    return used_;
  }

private:
  char *out_;
  size_t capacity_;
  size_t used_ = 0;
  uint64_t cutBytes_ = 0;
};

// "2026-12-22 15:25:35.123456 [4242:4243] "
size_t formatHead(const RecordOrigin &origin, char *out, size_t size) {
  struct tm local;
  localtime_r(&origin.time.tv_sec, &local);
  size_t length = strftime(out, size, "%Y-%m-%d %H:%M:%S", &local);
  length +=
      static_cast<size_t>(snprintf(out + length, size - length, ".%06ld [%ld:%ld] ",
                                   origin.time.tv_nsec / 1000, origin.processId, origin.threadId));
  return length < size ? length : size - 1;
}

} // namespace

size_t formatRecordLine(const RecordOrigin &origin, std::string_view text, size_t lostTextBytes,
                        char *out) {
  char head[96];
  const std::string_view headText(head, formatHead(origin, head, sizeof head));
  char lineNumber[16];
  const std::string_view lineText(
      lineNumber,
      static_cast<size_t>(snprintf(lineNumber, sizeof lineNumber, ":%d ", origin.line)));

  const size_t wholeSize = headText.size() + escapedSize(origin.unit) + 1 +
                           escapedSize(origin.label) + lineText.size() + escapedSize(text) + 1;
  const bool fits = lostTextBytes == 0 && wholeSize <= kRecordLimit;

  BoundedLine line(out, fits ? kRecordLimit - 1 : kRecordLimit - kMarkerRoom);
  line.plain(headText);
  line.escaped(origin.unit);
  line.plain(" ");
  line.escaped(origin.label);
  line.plain(lineText);
  line.escaped(text);
  line.cutMore(lostTextBytes);
  return line.finish();
}

} // namespace ras1
