/*
 * What may reach a terminal as it is.  Text from the hub, a plug-in or a
 * file is shown in tables and messages; a character in it that steers the
 * terminal (moves the cursor, retitles the window, reorders the line) must
 * not be passed on.  The table writer and the messages neutralise each in
 * their own way ('?' in a cell, \xNN in a message); this says which.
 */
#ifndef MONCLI_TERMINAL_TEXT_H
#define MONCLI_TERMINAL_TEXT_H

#include <cstddef>
#include <string_view>

namespace moncli {

// The C0 controls and DEL; the C1 controls U+0080-U+009F (U+009B alone
// opens a control sequence as ESC [ does, U+009D an operating system
// command as ESC ] does); and the bidirectional embeddings, overrides and
// isolates U+202A-U+202E and U+2066-U+2069, which reorder what follows
// them, so that a line shows something else than it holds.
constexpr bool steersTerminal(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

struct TerminalUnit {
  std::size_t length; // bytes: of the character, or 1 for a byte that is not UTF-8
  bool shown;         // false: a character that steers the terminal, or no character
  char32_t character; // the character read; 0 for a byte that is not UTF-8
};

// The character at the start of text (not empty), read as UTF-8.  A byte
// that begins no UTF-8 character is a unit of its own that is not shown:
// a lone 0x9B is CSI to a terminal that takes 8-bit controls.
TerminalUnit firstTerminalUnit(std::string_view text);

} // namespace moncli

#endif
