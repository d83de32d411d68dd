/*
 * Completion scripts for bash, zsh and fish, made from a program's
 * completion model.  Each completes the program's commands, their
 * subcommands, the options of the program and of the command given, the
 * values of options and the arguments that name files or directories, and
 * skips an option's value when it looks for the command.  Words of the model
 * that are not plain words are left out (completion_model.h); summaries are
 * quoted for the shell.
 */
#ifndef COMPLETION_COMPLETION_SCRIPT_H
#define COMPLETION_COMPLETION_SCRIPT_H

#include <optional>
#include <string>
#include <string_view>

#include "completion_model.h"

namespace completion {

enum class Shell { Bash, Zsh, Fish };

// "bash", "zsh" or "fish"; nothing for any other name.
std::optional<Shell> shellNamed(std::string_view name);
// "bash|zsh|fish", for usage texts.
const char *shellNames();

std::string completionScript(const Program &program, Shell shell);

} // namespace completion

#endif
