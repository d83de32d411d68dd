/*
 * How many terminal columns a character takes: two for the wide characters
 * of East Asian scripts (and emoji shown as such), none for combining marks
 * and other characters that join the one before them, one for the rest.
 * The table writer aligns its columns by these counts.
 *
 * The answers are the C library's (wcwidth), asked under a UTF-8 character
 * type whatever the user's locale is, so that a table is aligned the same
 * under LANG=C; without a UTF-8 locale on the system every character counts
 * as one column.
 */
#ifndef MONCLI_DISPLAY_WIDTH_H
#define MONCLI_DISPLAY_WIDTH_H

#include <cstddef>

namespace moncli {

// 0, 1 or 2.  A character the library calls unprintable counts as one
// column: the terminal still shows something for it.
std::size_t displayColumns(char32_t character);

} // namespace moncli

#endif
