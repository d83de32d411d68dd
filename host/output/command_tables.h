/*
 * What the host knows of the tables a command prints, beside the table
 * itself: the headings a command declares, so that an option that names a
 * heading (--where, --sort-by) is checked before the first request and an
 * empty result in a format for programs still gets its heading line; and
 * what one run printed.
 *
 * A command declares its headings as NAME.headings in moncli_help.xml: the
 * resource file of its headings, then the keys of its columns in order, the
 * same file and keys the command hands to outputResourceData:
 *
 *   <text key="listnodes.headings">gxcsystemsUsg.xml 001U 002U 003U 008U</text>
 *
 * A command that declares none is checked when it prints its table.
 */
#ifndef MONCLI_COMMAND_TABLES_H
#define MONCLI_COMMAND_TABLES_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "output_options.h"
#include "output_stream.h"

namespace moncli {

// The heading texts command declares; nothing when it declares none, or
// when its declaration or a key of it cannot be read (reported once).
std::optional<std::vector<std::string>> declaredHeadings(const std::string &command);

// The column whose heading is name, case aside; headings.size() when none.
std::size_t findHeading(const std::vector<std::string> &headings, std::string_view name);

// "OPTION NAME: no column has that heading (Node, Product, ...)".
std::string unknownHeadingProblem(std::string_view option, std::string_view name,
                                  const std::vector<std::string> &headings);

// False, with problem set, when a --where of options names a heading that
// headings lack.
bool checkWhereHeadings(const std::vector<std::string> &headings, const OutputOptions &options,
                        std::string &problem);

// Before a command runs: false, with problem set, when it declares its
// headings and an option names another.
bool checkDeclaredHeadingOptions(const std::string &command, const OutputOptions &options,
                                 std::string &problem);

// For a command that prints no table by design (the builtin login and
// logout): false, with problem set, when --where or --watch was given, so
// that neither is silently ignored.
bool checkTableOptionsApply(const std::string &command, const OutputOptions &options,
                            std::string &problem);

// One run of a command: what it printed.  beginCommandRun forgets the last.
void beginCommandRun();
void noteTablePrinted();
// An option named a heading the printed table lacks: a usage error (64)
// however the command ends.
void noteHeadingOptionRefused();
bool headingOptionRefused();

// After a run that ended well and printed no table: in a format for
// programs, the empty table of a command that declares its headings, so
// that a program reads "no rows" as it reads rows: "[]" in JSON and YAML,
// the heading line alone in CSV (nothing with --no-headers), nothing in
// JSON lines; nothing in the text table (the command's message says it).
// False, with problem set, when --where was given to a command that
// declares no headings and printed no table: there were no rows to choose
// from, which the user must learn (a usage error).
bool finishCommandTables(OutputStream &out, const std::string &command,
                         const OutputOptions &options, std::string &problem);

} // namespace moncli

#endif
