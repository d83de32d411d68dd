/*
 * The host's own lines on standard error ("moncli: ...").  Standard output
 * is flushed first so that a message appears after the rows printed before
 * it.
 */
#ifndef MONCLI_PROBLEM_REPORT_H
#define MONCLI_PROBLEM_REPORT_H

#include <string>
#include <string_view>

namespace moncli {

void reportProblem(std::string_view text);

// A line kept until the command's own message has been shown (why a session
// was refused, why an exchange failed); reportNotes shows and forgets them.
// The same note is kept once.
void addNote(std::string_view text);
void reportNotes();

// Writes text to standard error as it stands (after flushing standard output).
void writeError(std::string_view text);

// The text with each byte of a character that steers the terminal (see
// terminal_text.h: the C0 and C1 controls, the bidirectional overrides and
// isolates), and each byte that is no UTF-8, shown as \xNN, for echoing
// text that came from a plug-in, a file or the network.
std::string printable(std::string_view text);

} // namespace moncli

#endif
