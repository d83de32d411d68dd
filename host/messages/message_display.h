/*
 * Showing messages of the host's catalogues: message references left by a
 * command, and the messages of the services displayMsg and displayCliXmlMsg.
 *
 * A message goes to standard error when its key ends in E or W (error,
 * warning), or when the output format is one for programs (csv, json,
 * jsonl, yaml: standard output then holds the data alone), and to standard
 * output otherwise.  Shown with its id it reads
 * "001E: text"; a key that the file lacks is still shown, by its key and
 * inserts, so that nothing a command wanted to say is lost.
 */
#ifndef MONCLI_MESSAGE_DISPLAY_H
#define MONCLI_MESSAGE_DISPLAY_H

#include <string>
#include <string_view>
#include <vector>

namespace moncli {

struct MessageLayout {
  bool withId = true;  // "KEY: text" rather than the text alone
  bool lineEnd = true; // end with a newline; without one the message is a prompt
};

// Shows key of fileName with inserts; false when the file or the key is
// unknown (a fallback line was shown instead).
bool showMessage(const std::string &fileName, std::string_view key,
                 const std::vector<std::string> &inserts, MessageLayout layout);

// Shows what a finished command left in the request buffer.  An empty text
// shows nothing; a text that is not a message reference is shown as such on
// standard error.  False in that case.
bool showMessageReference(std::string_view text);

// The inserts of a service call; a null array or insert counts as empty.
std::vector<std::string> messageInserts(char **inserts, int insertCount);

} // namespace moncli

#endif
