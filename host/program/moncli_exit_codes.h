/*
 * Exit statuses of moncli.  A command's result is the exit status as it
 * stands (0 done, 2 not authorised, 6 no operating-system agent, 8 failed,
 * 9 not found, 64 a command line it cannot run); the host's other failures
 * use codes no command returns.
 */
#ifndef MONCLI_MONCLI_EXIT_CODES_H
#define MONCLI_MONCLI_EXIT_CODES_H

#include "cli_host.h"

namespace moncli {

enum ExitCode {
  kExitOk = CLI_STATUS_OK,
  kExitNotAuthorised = CLI_STATUS_NOT_AUTHORISED, // also: login refused
  kExitFailed = CLI_STATUS_FAILED,                // also: the hub of a login could not be reached
  kExitUsage = CLI_STATUS_USAGE, // 64: bad option or argument, unknown command; also a command's
  kExitNoDatabase = 66,          // EX_NOINPUT: no embedded hub database at its path
  kExitPluginLoading = 69,       // missing plug-in directory, a library that does not load
  kExitCycleBroken = 70,         // the command broke the request cycle (see request_cycle.h)
  kExitOutputFailed = 74,        // standard output could not be written
};

} // namespace moncli

#endif
