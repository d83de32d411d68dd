// The host's own lines on standard error (see problem_report.h).
#include "problem_report.h"

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "output_stream.h"
#include "terminal_text.h"

namespace moncli {

void writeError(std::string_view text) {
  standardOutput().flush();
  while (!text.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    if (n <= 0)
      return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

void reportProblem(std::string_view text) {
  // Put together first, so that prefix, text and line end are handed to writeError as one piece.
  std::string line = "moncli: ";
  line.append(text.data(), text.size());
  line += '\n';
  writeError(line);
}

namespace {
// The pending notes, in the order they were added; addNote and reportNotes share this one list.
std::vector<std::string> &notes() {
  static std::vector<std::string> pending;
  return pending;
}
} // namespace

void addNote(std::string_view text) {
  for (const std::string &note : notes())
    if (note == text)
      return;
  notes().emplace_back(text);
}

void reportNotes() {
  for (const std::string &note : notes())
    reportProblem(note);
  notes().clear();
}

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // The unit is at least one byte long, even where the text is no UTF-8, so the loop always
    // moves on.
    const TerminalUnit unit = firstTerminalUnit(text.substr(i));
    if (unit.shown) {
      out.append(text, i, unit.length);
    } else {
      // A character is escaped byte by byte: U+009B, held as C2 9B, comes out as \xc2\x9b.
      for (std::size_t b = i; b < i + unit.length; ++b) {
        // Backslash, x, two digits and the closing null. The cast to unsigned char keeps a byte
        // from 0x80 up from turning negative and printing more digits.
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(text[b]));
        out += hex;
      }
    }
    i += unit.length;
  }
  return out;
}

} // namespace moncli
