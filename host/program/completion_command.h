/*
 * moncli completion bash|zsh|fish: a completion script for the commands
 * of this run (the builtin ones and those of the loaded plug-ins) and the
 * global options, made from the same tables as moncli --help.
 */
#ifndef MONCLI_COMPLETION_COMMAND_H
#define MONCLI_COMPLETION_COMMAND_H

#include <vector>

#include "command_help.h"
#include "completion_model.h"

namespace moncli {

// The model: global options from their table, builtins from their usage,
// plug-in commands from moncli_help.xml (call after loading the plug-ins).
completion::Program completionModel(const std::vector<BuiltinHelp> &builtins);

// argv[0] is "completion"; the exit status (64 for a missing or unknown shell).
int runCompletion(const std::vector<BuiltinHelp> &builtins, int argc, char **argv);

} // namespace moncli

#endif
