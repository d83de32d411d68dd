// Row filters of --where (see row_filter.h).
#include "row_filter.h"

namespace moncli {
namespace {

char lowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace

std::optional<RowFilter> parseRowFilter(std::string_view text) {
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos || equals == 0)
    return std::nullopt;
  return RowFilter{std::string(text.substr(0, equals)), std::string(text.substr(equals + 1))};
}

bool matchesPattern(std::string_view text, std::string_view pattern) {
  // The classic scan with one return point: after a star, a mismatch goes
  // back to the star and lets it take one character more.  A later star
  // supersedes an earlier one, so no position is tried twice per star.
  std::size_t t = 0;
  std::size_t p = 0;
  std::size_t starPattern = std::string_view::npos; // the position after the last star
  std::size_t starText = 0;                         // where that star's run ends now
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starPattern = ++p;
      starText = t;
      continue;
    }
    if (p < pattern.size()) {
      const bool escaped = pattern[p] == '\\' && p + 1 < pattern.size();
      const char wanted = pattern[escaped ? p + 1 : p];
      if (lowered(wanted) == lowered(text[t])) {
        p += escaped ? 2 : 1;
        ++t;
        continue;
      }
    }
    if (starPattern == std::string_view::npos)
      return false;
    p = starPattern;
    t = ++starText;
  }
  while (p < pattern.size() && pattern[p] == '*')
    ++p;
  return p == pattern.size();
}

} // namespace moncli
