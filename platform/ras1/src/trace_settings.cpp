/*
 * Parsing of trace settings and the level look-up for a routine.
 */
#include "trace_settings.h"

#include <cctype>
#include <cstdint>

#include "ras1.h"

namespace ras1 {
namespace {

// Parses setting texts into a default level and two ordered lists of name patterns, then answers
// level look-ups from them. apply splits a text at ';', and applyItem picks the list by prefix,
// gets the bits from parseLevels and changes the settings only once the whole item has parsed.
// levelFor searches both lists through lastMatch, which also sets the matched flags that
// takeUnmatchedItems reads, so the look-ups have to come before that call.
std::string_view trim(std::string_view text) {
  const char *const blanks = " \t\r\n\f\v";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos)
    return {};
  const size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // The cast matters because tolower is undefined for negative char values other than EOF.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

struct LevelName {
  const char *name;
  int level;
};

const LevelName kLevelNames[] = {
    {"detail", RAS1_DETAIL},
    {"flow", RAS1_FLOW},
    {"error", RAS1_ERROR},
    {"all", RAS1_DETAIL | RAS1_FLOW | RAS1_ERROR},
    {"none", 0},
};

std::optional<int> parseHexLevel(std::string_view digits, std::string *reason) {
  // Eight hex digits fill 32 bits exactly, so the sum built up below cannot overflow.
  if (digits.empty() || digits.size() > 8) {
    *reason = "a level number takes 1 to 8 hex digits after 0x";
    return std::nullopt;
  }
  uint32_t value = 0;
  for (char c : digits) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) {
      *reason = "\"" + std::string(digits) + "\" is not a hex number";
      return std::nullopt;
    }
    const int digit = std::isdigit(static_cast<unsigned char>(c))
                          ? c - '0'
                          : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
    // For "C1", 'C' gives 'c' - 'a' + 10 = 12, and 12 * 16 + 1 = 193.
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  // The result is returned as an int, so 7FFFFFFF is the largest number accepted and 80000000 is
  // refused.
  if (value > 0x7FFFFFFFu) {
    *reason = "level number 0x" + std::string(digits) + " is out of range";
    return std::nullopt;
  }
  return static_cast<int>(value);
}

std::optional<int> parseOneLevel(std::string_view word, std::string *reason) {
  if (word.empty()) {
    *reason = "empty level name";
    return std::nullopt;
  }
  if (startsWithIgnoringCase(word, "0x"))
    return parseHexLevel(word.substr(2), reason);
  for (const LevelName &entry : kLevelNames) {
    if (equalsIgnoringCase(word, entry.name))
      return entry.level;
  }
  *reason = "unknown level \"" + std::string(word) +
            "\" (expected detail, flow, error, all, none or a hex number like 0xC1)";
  return std::nullopt;
}

} // namespace

std::optional<int> parseLevels(std::string_view text, std::string *reason) {
  text = trim(text);
  if (text.empty()) {
    *reason = "no level given";
    return std::nullopt;
  }
  int level = 0;
  for (;;) {
    const size_t separator = text.find_first_of(",|");
    // One bad part fails the whole expression. "flow," leaves an empty last part and is rejected
    // as an empty level name.
    const std::optional<int> one = parseOneLevel(trim(text.substr(0, separator)), reason);
    if (!one)
      return std::nullopt;
    // Levels are bit sets joined by OR, so "none" adds nothing: "none,flow" equals "flow".
    level |= *one;
    if (separator == std::string_view::npos)
      return level;
    text = text.substr(separator + 1);
  }
}

void TraceSettings::apply(std::string_view text, std::vector<SettingProblem> *problems) {
  for (;;) {
    const size_t separator = text.find(';');
    // When no ';' is left, substr with npos takes the rest. An empty item, as after the last ';'
    // in "flow;", is skipped by applyItem without a problem.
    applyItem(trim(text.substr(0, separator)), problems);
    if (separator == std::string_view::npos)
      return;
    text = text.substr(separator + 1);
  }
}

void TraceSettings::applyItem(std::string_view item, std::vector<SettingProblem> *problems) {
  if (item.empty())
    return;
  std::string reason;
  const auto reject = [&](std::string why) {
    problems->push_back({std::string(item), std::move(why)});
  };

  ScopedItems *scope = nullptr;
  std::string_view rest;
  if (startsWithIgnoringCase(item, "unit:")) {
    scope = &unitItems_;
    rest = item.substr(5);
  } else if (startsWithIgnoringCase(item, "label:")) {
    scope = &labelItems_;
    rest = item.substr(6);
  } else if (item.find_first_of("=:") != std::string_view::npos) {
    // A default level holds neither '=' nor ':', so an item with one of them is taken for a scoped
    // item with an unknown prefix, such as "units:a.cpp=flow".
    return reject("expected \"unit:<source file>=<levels>\", \"label:<routine>=<levels>\" or "
                  "a default level");
  }

  if (scope == nullptr) {
    const std::optional<int> level = parseLevels(item, &reason);
    if (!level)
      return reject(reason);
    defaultLevel_ = *level;
    return;
  }

  // The first '=' ends the name; a second one lands in the level text, where parsing rejects it.
  const size_t equals = rest.find('=');
  if (equals == std::string_view::npos)
    return reject("missing \"=<levels>\"");
  const std::string_view name = trim(rest.substr(0, equals));
  if (name.empty())
    return reject("missing name before \"=\"");
  const std::optional<int> level = parseLevels(rest.substr(equals + 1), &reason);
  if (!level)
    return reject(reason);
  // A later item for the same name replaces the earlier one.
  for (auto it = scope->begin(); it != scope->end(); ++it) {
    // Names are compared as plain text, case included, not as patterns: "a*" and "ab" are both
    // kept.
    if (it->name == name) {
      scope->erase(it);
      break;
    }
  }
  // Appending instead of overwriting in place puts the item last, where lastMatch prefers it, and
  // starts it with fresh matched and reported flags.
  scope->push_back({std::string(name), *level, std::string(item)});
}

bool matchesPattern(std::string_view pattern, std::string_view text) {
  // Greedy with one point of return: the last '*' seen takes one more
  // character of text each time the rest fails to match.
  size_t p = 0;
  size_t t = 0;
  size_t star = std::string_view::npos;
  size_t resume = 0;
  while (t < text.size()) {
    // The '*' test comes before the literal one, so a '*' in text cannot use up the pattern's '*'
    // as an ordinary character.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // "a*bc" against "abbc": the '*' first takes nothing, 'c' then fails on the second 'b', so
      // the '*' takes one 'b' and "bc" matches the rest.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  // Stars left over when the text has run out match nothing, so "ab*" matches "ab".
  while (p < pattern.size() && pattern[p] == '*')
    ++p;
  return p == pattern.size();
}

const TraceSettings::ScopedItem *
TraceSettings::lastMatch(const ScopedItems &items, std::initializer_list<std::string_view> names) {
  const ScopedItem *last = nullptr;
  for (const ScopedItem &item : items) {
    for (std::string_view name : names) {
      if (matchesPattern(item.name, name)) {
        // The scan does not stop at the first hit, because every matching item must be marked;
        // matched is mutable so that a const look-up can do this.
        item.matched = true;
        last = &item;
        break;
      }
    }
  }
  return last;
}

int TraceSettings::levelFor(std::string_view unit, std::string_view label) const {
  const ScopedItem *byLabel = lastMatch(labelItems_, {label});
  const size_t slash = unit.rfind('/');
  const std::string_view file = slash == std::string_view::npos ? unit : unit.substr(slash + 1);
  // Both lists are searched before a level is chosen, so a unit item that a label overrules still
  // counts as matched. For "src/a.cpp" the patterns are tried on that text and on "a.cpp".
  const ScopedItem *byUnit = lastMatch(unitItems_, {unit, file});
  if (byLabel != nullptr)
    return byLabel->level;
  if (byUnit != nullptr)
    return byUnit->level;
  return defaultLevel_;
}

std::vector<std::string> TraceSettings::takeUnmatchedItems() {
  std::vector<std::string> unmatched;
  for (ScopedItems *items : {&unitItems_, &labelItems_}) {
    for (ScopedItem &item : *items) {
      if (!item.matched && !item.reported) {
        unmatched.push_back(item.text);
        item.reported = true;
      }
    }
  }
  return unmatched;
}

} // namespace ras1
