/*
 * --sort-by checked before a command sends its first request: the heading
 * must be one of the table the command prints, as the command declares its
 * headings (NAME.headings, command_tables.h).  A command with a usage and
 * no headings prints no table to sort; a command with no help entry at all
 * is left to the check at output time.
 */
#ifndef MONCLI_SORT_BY_CHECK_H
#define MONCLI_SORT_BY_CHECK_H

#include <string>

namespace moncli {

// What is wrong with sorting the command's table by heading, or "".
std::string sortByProblem(const std::string &command, const std::string &heading);

} // namespace moncli

#endif
