// --sort-by before the first request (see sort_by_check.h).
#include "sort_by_check.h"

#include "command_help.h"
#include "command_tables.h"
#include "did_you_mean.h"
#include "problem_report.h"

namespace moncli {

using textmatch::didYouMean;

namespace {

std::string joined(const std::vector<std::string> &list) {
  std::string text;
  for (const std::string &item : list)
    text += (text.empty() ? "" : ", ") + item;
  return text;
}

} // namespace

std::string sortByProblem(const std::string &command, const std::string &heading) {
  if (heading.empty())
    return "";
  const std::optional<std::vector<std::string>> headings = declaredHeadings(command);
  if (!headings) {
    // Undeclared, or a declaration whose file cannot be read: left to the
    // check when the table is printed.
    if (pluginHelpText(command, "usage").empty() || !pluginHelpText(command, "headings").empty())
      return "";
    return "--sort-by: " + command + " prints no table to sort";
  }
  if (findHeading(*headings, heading) < headings->size())
    return "";
  return "--sort-by " + printable(heading) + ": " + command +
         " prints no column with that heading" + didYouMean(heading, *headings) +
         " (its columns: " + joined(*headings) + ")";
}

} // namespace moncli
