/*
 * Text from a client made safe for a log line.  A request's method and
 * path come as the client sent them, percent-decoded: a line break in them
 * would forge a second log line, and an escape sequence would act on the
 * terminal of whoever reads the log.
 */
#ifndef MONHUB_LOG_TEXT_H
#define MONHUB_LOG_TEXT_H

#include <string>
#include <string_view>

namespace monhub {

// text with every byte that is a C0 control character, DEL, part of a C1
// control character (U+0080 to U+009F) or not part of valid UTF-8 written
// as \xNN, and a backslash as \\ (so that an escape cannot be forged
// either).  Other UTF-8 passes unchanged.
std::string escapedForLog(std::string_view text);

} // namespace monhub

#endif
