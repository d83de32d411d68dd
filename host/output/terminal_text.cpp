// What may reach a terminal as it is (see terminal_text.h).
#include "terminal_text.h"

#include "xml_characters.h"

namespace moncli {

TerminalUnit firstTerminalUnit(std::string_view text) {
  char32_t character = 0;
  const std::size_t length = readUtf8(text, character);
  if (length == 0)
    return {1, false, 0};
  return {length, !steersTerminal(character), character};
}

} // namespace moncli
