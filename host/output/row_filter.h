/*
 * --where HEADING=PATTERN: the rows of a table whose cell under HEADING
 * matches PATTERN.  In a pattern '*' stands for any run of characters
 * (none included) and '\' takes the next character as it is ("\*" a star);
 * everything else matches itself, the case of the letters A to Z aside
 * (Online=n finds "N", as node names are no different for their case), and
 * the pattern must match the whole cell.  Headings are found without
 * regard to case as well.
 */
#ifndef MONCLI_ROW_FILTER_H
#define MONCLI_ROW_FILTER_H

#include <optional>
#include <string>
#include <string_view>

#include "output_options.h"

namespace moncli {

// "HEADING=PATTERN" split at its first '='; nothing when there is no '='
// or the heading is empty.  The pattern may be empty (an empty cell).
std::optional<RowFilter> parseRowFilter(std::string_view text);

// Whether the whole of text matches pattern.  Time in proportion to the
// lengths' product at worst, whatever the stars.
bool matchesPattern(std::string_view text, std::string_view pattern);

} // namespace moncli

#endif
