/*
 * What a command declares it takes, read from its usage line (the
 * "NAME.usage" text of moncli_help.xml, or a builtin's usage), and the check
 * of a command line against it.  The usage line is the declaration: what it
 * does not name, the command does not get.
 *
 *   describesystem -m|--managed-system NAME [-d|--deploy-command COMMANDCODE]
 *   login [--hub URL] --user NAME [--password-stdin]
 *   completion bash|zsh|fish
 *
 * A word of dashes is an option ('|' between its names); a word right after
 * it, inside the same brackets and not starting with a dash, is its value
 * ("NAME").  Any other word is a place for one argument ('|' between the
 * words it may be; "FILE..." any number of them).  The first word is the
 * command's name ("moncli" before it is passed over).
 */
#ifndef MONCLI_COMMAND_USAGE_H
#define MONCLI_COMMAND_USAGE_H

#include <string>
#include <vector>

namespace moncli {

struct DeclaredOption {
  std::vector<std::string> names; // "-m", "--managed-system"
  bool takesValue = false;
};

struct CommandUsage {
  std::vector<DeclaredOption> options;
  std::size_t arguments = 0;  // places for arguments that are no option
  bool moreArguments = false; // the last place takes any number ("FILE...")
};

CommandUsage parseCommandUsage(const std::string &usage);

// Checks the command's words (after its name) against its usage and hands
// back the words as the command is to see them: "--name=VALUE" of a
// declared option becomes "--name" "VALUE", and an option's name is spelt
// as the usage spells it.  False, with problem set (the
// command's name first, a "did you mean" where a word is near a known one),
// for a word the usage does not declare or an option without its value (an
// option's value is the next word unless that names a declared option).
// Option names match without regard to case, as the commands match them.
// otherOptions are the global options, for the suggestions only.
bool checkCommandWords(const std::string &command, const CommandUsage &usage,
                       const std::vector<std::string> &words,
                       const std::vector<std::string> &otherOptions,
                       std::vector<std::string> &checked, std::string &problem);

} // namespace moncli

#endif
