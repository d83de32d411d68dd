// --sort-by before the first request (see sort_by_check.h).
#include "sort_by_check.h"

#include <strings.h>

#include "command_help.h"
#include "did_you_mean.h"
#include "message_catalog.h"
#include "problem_report.h"

namespace moncli {
namespace {

std::vector<std::string> words(const std::string &text) {
  std::vector<std::string> list;
  std::size_t from = text.find_first_not_of(" \t\n");
  while (from != std::string::npos) {
    const std::size_t end = text.find_first_of(" \t\n", from);
    list.push_back(text.substr(from, end - from));
    from = text.find_first_not_of(" \t\n", end);
  }
  return list;
}

std::string joined(const std::vector<std::string> &list) {
  std::string text;
  for (const std::string &item : list)
    text += (text.empty() ? "" : ", ") + item;
  return text;
}

} // namespace

std::vector<std::string> declaredHeadings(const std::string &command) {
  const std::vector<std::string> table = words(pluginHelpText(command, "table"));
  std::vector<std::string> headings;
  if (table.size() < 2)
    return headings;
  const Catalogue *file = catalogues().get(table[0]);
  if (file == nullptr)
    return headings;
  for (std::size_t i = 1; i < table.size(); ++i) {
    const std::string *heading = file->find(table[i]);
    if (heading == nullptr)
      return {};
    headings.push_back(*heading);
  }
  return headings;
}

std::string sortByProblem(const std::string &command, const std::string &heading) {
  if (heading.empty())
    return "";
  const std::vector<std::string> headings = declaredHeadings(command);
  if (headings.empty()) {
    // Undeclared, or a declaration whose file cannot be read: left to the
    // check when the table is printed.
    if (pluginHelpText(command, "usage").empty() || !pluginHelpText(command, "table").empty())
      return "";
    return "--sort-by: " + command + " prints no table to sort";
  }
  for (const std::string &known : headings)
    if (strcasecmp(known.c_str(), heading.c_str()) == 0)
      return "";
  return "--sort-by " + printable(heading) + ": " + command +
         " prints no column with that heading" + didYouMean(heading, headings) +
         " (its columns: " + joined(headings) + ")";
}

} // namespace moncli
