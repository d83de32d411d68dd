// What the host knows of a command's tables (see command_tables.h).
#include "command_tables.h"

#include <sstream>
#include <strings.h>

#include "message_catalog.h"
#include "problem_report.h"
#include "table_writer.h"

namespace moncli {
namespace {

// Checks options that name a heading against the headings a command declares, and writes the empty
// table for a run that printed none. Declared headings are resolved in two steps: the help
// catalogue gives a resource file and keys, and that file gives the texts. What a run did is kept
// in one shared state, so beginCommandRun must come before the command, the note functions during
// it, and finishCommandTables after it.
const char kHelpFile[] = "moncli_help.xml";

struct RunState {
  bool tablePrinted = false;
  bool headingOptionRefused = false;
};

// One state for the whole process: beginning a second run before the first has finished would wipe
// what the first noted.
RunState &runState() {
  static RunState state;
  return state;
}

} // namespace

std::optional<std::vector<std::string>> declaredHeadings(const std::string &command) {
  const Catalogue *help = catalogues().get(kHelpFile);
  const std::string *declaration = help ? help->find(command + ".headings") : nullptr;
  if (declaration == nullptr)
    return std::nullopt;
  // Split at white space: "a.xml 001U 002U" gives the file a.xml, then the texts of its keys 001U
  // and 002U in column order.
  std::istringstream words(*declaration);
  std::string file;
  words >> file;
  // An empty declaration leaves no file name; looking that up would only report a refused name.
  const Catalogue *resources = file.empty() ? nullptr : catalogues().get(file);
  if (resources == nullptr)
    return std::nullopt;
  std::vector<std::string> headings;
  for (std::string key; words >> key;) {
    const std::string *text = resources->find(key);
    // One unknown key drops the whole declaration, because a partial list would make
    // checkWhereHeadings refuse a heading that the table does have.
    if (text == nullptr) {
      reportProblem("resource file " + file + " has no text for key " + printable(key) +
                    " (declared by " + command + ".headings in " + kHelpFile + ")");
      return std::nullopt;
    }
    headings.push_back(*text);
  }
  if (headings.empty())
    return std::nullopt;
  return headings;
}

// The lengths are compared first, since strncasecmp alone would let "Nod" match "Node". Of two
// equal headings the first wins.
std::size_t findHeading(const std::vector<std::string> &headings, std::string_view name) {
  std::size_t column = 0;
  while (column < headings.size() &&
         !(headings[column].size() == name.size() &&
           strncasecmp(headings[column].c_str(), name.data(), name.size()) == 0))
    ++column;
  return column;
}

std::string unknownHeadingProblem(std::string_view option, std::string_view name,
                                  const std::vector<std::string> &headings) {
  std::string known;
  for (const std::string &heading : headings)
    known += (known.empty() ? "" : ", ") + heading;
  return std::string(option) + " " + printable(name) + ": no column has that heading (" + known +
         ")";
}

bool checkWhereHeadings(const std::vector<std::string> &headings, const OutputOptions &options,
                        std::string &problem) {
  // Stops at the first unknown heading, so problem names one filter even when several are wrong.
  for (const RowFilter &filter : options.where)
    if (findHeading(headings, filter.heading) == headings.size()) {
      problem = unknownHeadingProblem("--where", filter.heading, headings);
      return false;
    }
  return true;
}

bool checkDeclaredHeadingOptions(const std::string &command, const OutputOptions &options,
                                 std::string &problem) {
  // Leaves before the catalogues are touched, so a faulty declaration is not reported to a user
  // who gave no --where.
  if (options.where.empty())
    return true;
  const std::optional<std::vector<std::string>> headings = declaredHeadings(command);
  // Without declared headings the command passes here, as there is nothing to compare with yet.
  return !headings || checkWhereHeadings(*headings, options, problem);
}

bool checkTableOptionsApply(const std::string &command, const OutputOptions &options,
                            std::string &problem) {
  // When both options are given, only --where is named. An interval of 0 counts as no --watch.
  const char *option = !options.where.empty()        ? "--where"
                       : options.watchIntervalMs > 0 ? "--watch"
                                                     : nullptr;
  if (option == nullptr)
    return true;
  problem = std::string(option) + ": " + printable(command) +
            " prints no table; the option applies to the commands of the plug-ins";
  return false;
}

void beginCommandRun() { runState() = RunState{}; }
void noteTablePrinted() { runState().tablePrinted = true; }
void noteHeadingOptionRefused() { runState().headingOptionRefused = true; }
bool headingOptionRefused() { return runState().headingOptionRefused; }

bool finishCommandTables(OutputStream &out, const std::string &command,
                         const OutputOptions &options, std::string &problem) {
  // Must come first: a run that printed its table needs neither the --where check nor an empty
  // table after its rows.
  if (runState().tablePrinted)
    return true;
  const std::optional<std::vector<std::string>> headings = declaredHeadings(command);
  // With declared headings a --where is no problem here, as the empty result then stands for "no
  // rows matched".
  if (!headings) {
    if (options.where.empty())
      return true;
    problem = "--where: " + printable(command) + " prints no table to choose rows from";
    return false;
  }
  if (!isMachineFormat(options.format))
    return true;
  // The table gets headings but no rows; the writer decides what that looks like in each format.
  TableView table;
  table.headings = *headings;
  table.showHeadings = options.headings;
  writeTable(out, table, options.format);
  // Noted like a table of the command's own, so a second call in the same run writes nothing more.
  noteTablePrinted();
  return true;
}

} // namespace moncli
