/*
 * --sort-by checked before a command sends its first request: the heading
 * must be one of the table the command prints.
 *
 * A plug-in command declares its table in moncli_help.xml as
 * "NAME.table": the resource file of its headings and their keys, the same
 * ones it hands outputResourceData ("gxcsystemsUsg.xml 001U 002U 003U
 * 008U"), so the headings checked are the headings printed.  A command
 * with a usage and no table prints none to sort; a command with no help
 * entry at all is left to the check at output time.
 */
#ifndef MONCLI_SORT_BY_CHECK_H
#define MONCLI_SORT_BY_CHECK_H

#include <string>
#include <vector>

namespace moncli {

// The headings of the command's declared table, in order; empty when it
// declares none or they cannot be read.
std::vector<std::string> declaredHeadings(const std::string &command);

// What is wrong with sorting the command's table by heading, or "".
std::string sortByProblem(const std::string &command, const std::string &heading);

} // namespace moncli

#endif
