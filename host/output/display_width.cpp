// Terminal columns of a character (see display_width.h).
#include "display_width.h"

#include <clocale>
#include <cwchar>
#include <initializer_list>

#include <locale.h>

namespace moncli {
namespace {

// A locale that is "C" but for its UTF-8 character type; null when the
// system has none.  Made once and kept for the process.
locale_t utf8CharacterType() {
  static const locale_t locale = [] {
    for (const char *name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
      if (locale_t made = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr)))
        return made;
    return static_cast<locale_t>(nullptr);
  }();
  return locale;
}

} // namespace

namespace {

std::size_t askLibrary(char32_t character) {
  const locale_t utf8 = utf8CharacterType();
  if (utf8 == nullptr)
    return 1;
  // wcwidth has no form that takes a locale; the thread's locale is set for
  // the one call only, so nothing else sees it.
  const locale_t previous = uselocale(utf8);
  const int width = wcwidth(static_cast<wchar_t>(character));
  uselocale(previous);
  return width < 0 ? 1 : static_cast<std::size_t>(width);
}

} // namespace

std::size_t displayColumns(char32_t character) {
  if (character >= 0x20 && character < 0x7F)
    return 1;
  if (character >= 0x10000)
    return askLibrary(character);
  // The characters of the Basic Multilingual Plane, each asked once: a
  // table of CJK names asks for the same few thousand again and again, and
  // switching the locale costs more than the answer.  The host prints from
  // one thread, as it calls the plug-ins.
  static unsigned char known[0x10000]; // the width + 1; 0 not asked yet
  unsigned char &width = known[character];
  if (width == 0)
    width = static_cast<unsigned char>(askLibrary(character) + 1);
  return width - 1u;
}

} // namespace moncli
