/*
 * The trace levels that a configuration asks for: a default level, levels
 * per unit (source file) and levels per routine label, and the parser of the
 * setting text that fills them (syntax in docs/tracing.md).
 *
 * The parser never fails as a whole: each item is applied or, when it is
 * malformed, left out and handed back as a problem, so one typo cannot switch
 * off the rest of a user's setting.
 *
 * A unit or label name may hold '*', which stands for any text (none
 * included): "unit:*=all", "unit:wptcliutil_*.cpp=flow", "label:process*=all".
 * Which units and labels exist is known only as their routines first ask for
 * their level (a plug-in's units are not even loaded when the settings are
 * read), so an item that names nothing is found afterwards: each look-up
 * marks the items it matched, and unmatchedItems names the others.
 */
#ifndef PLATFORM_RAS1_TRACE_SETTINGS_H
#define PLATFORM_RAS1_TRACE_SETTINGS_H

#include <functional>
#include <initializer_list>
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
  // Of the items that match, the one given last counts.  Every item that
  // matches is marked as matched.
  int levelFor(std::string_view unit, std::string_view label) const;

  // The unit and label items (as given) that no look-up has matched yet and
  // that were not handed back before: the units, then the labels, each in
  // the order given; each is handed back once.
  std::vector<std::string> takeUnmatchedItems();

private:
  struct ScopedItem {
    std::string name; // may hold '*'
    int level;
    std::string text; // the item as given, for messages
    mutable bool matched = false;
    bool reported = false;
  };
  using ScopedItems = std::vector<ScopedItem>; // in the order given

  void applyItem(std::string_view item, std::vector<SettingProblem> *problems);
  // The last item of items that matches any of names, marking each that does.
  static const ScopedItem *lastMatch(const ScopedItems &items,
                                     std::initializer_list<std::string_view> names);

  int defaultLevel_ = 0;
  ScopedItems unitItems_;
  ScopedItems labelItems_;
};

// Whether text matches pattern, where '*' stands for any text.
bool matchesPattern(std::string_view pattern, std::string_view text);

} // namespace ras1

#endif
