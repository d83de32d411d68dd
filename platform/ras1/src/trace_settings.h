/*
 * The trace levels that a configuration asks for: a default level, levels
 * per unit (source file) and levels per routine label, and the parser of the
 * setting text that fills them (syntax in docs/tracing.md).
 *
 * The parser never fails as a whole: each item is applied or, when it is
 * malformed, left out and handed back as a problem, so one typo cannot switch
 * off the rest of a user's setting.
 */
#ifndef PLATFORM_RAS1_TRACE_SETTINGS_H
#define PLATFORM_RAS1_TRACE_SETTINGS_H

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ras1 {

// A setting item that was ignored, and why.
struct SettingProblem {
  std::string item;
  std::string reason;
};

// Parses a level expression: names (detail, flow, error, all, none, any
// case) or hex numbers (0xC1) joined by ',' or '|'.  On failure returns
// nothing and says why in *reason.
std::optional<int> parseLevels(std::string_view text, std::string *reason);

class TraceSettings {
public:
  // Applies the items of one setting text, separated by ';', in order; a
  // later item for the same scope replaces an earlier one.  Malformed items
  // are appended to *problems and change nothing.
  void apply(std::string_view text, std::vector<SettingProblem> *problems);

  // The level of a routine: its label's level if one is set, else its
  // unit's (matched on the unit text or on its last path component), else
  // the default.
  int levelFor(std::string_view unit, std::string_view label) const;

private:
  void applyItem(std::string_view item, std::vector<SettingProblem> *problems);

  using LevelsByName = std::map<std::string, int, std::less<>>;
  int defaultLevel_ = 0;
  LevelsByName unitLevels_;
  LevelsByName labelLevels_;
};

} // namespace ras1

#endif
