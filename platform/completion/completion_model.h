/*
 * What a completion script knows of a program: its options, its commands,
 * and for each command its options, its subcommands and what its
 * arguments are.  Programs fill it from the tables their --help is made
 * of, so that a new command or option completes without work here.
 *
 * Only words of letters, digits and "_ . : + - =" are taken (isPlainWord):
 * a script is sourced by the user's shell, and a command name that a
 * plug-in registered must never become shell code there.
 */
#ifndef COMPLETION_COMPLETION_MODEL_H
#define COMPLETION_COMPLETION_MODEL_H

#include <string>
#include <string_view>
#include <vector>

namespace completion {

// What a value or an argument is, by its name in the help ("FILE", "DIR").
enum class ValueKind {
  None,      // no value: a flag
  File,      // FILE, PATH, DB, CSV and names ending in FILE
  Directory, // DIR and names ending in DIR
  Command,   // COMMAND: one of the program's commands
  Text,      // anything else: nothing to offer
};
ValueKind valueKindNamed(std::string_view valueName);

struct Option {
  std::vector<std::string> names; // "--output", "-o"
  ValueKind value = ValueKind::None;
  std::string help; // one line, may be empty
};

struct Command {
  std::string name;
  std::string summary;
  std::vector<Option> options;
  std::vector<std::string> subcommands;  // "add", "list"; or "bash", "zsh", "fish"
  ValueKind arguments = ValueKind::None; // what its words after the options are
};

struct Program {
  std::string name;
  std::vector<Option> options; // valid before (and, where the program says, after) the command
  std::vector<Command> commands;
};

bool isPlainWord(std::string_view word);

// A command read from its help text.  Usage lines ("usage: PROG NAME ...",
// and the lines below it that begin with PROG NAME) give the options
// ("[-d|--deploy CODE]"), the subcommands (plain lower-case words after
// NAME, "a|b|c" included) and the arguments (the first upper-case
// placeholder that no option takes).  Indented option lines
// ("  --listen HOST:PORT  text") add options with their help.
Command commandFromHelp(const std::string &program, const std::string &name,
                        const std::string &summary, const std::string &help);

// Adds option, unless the command has one of its names already.
void addOption(std::vector<Option> &options, Option option);

} // namespace completion

#endif
