/*
 * The commands that moncli runs itself rather than through a plug-in.
 * Each gets the run's settings and the words after the global options
 * (argv[0] is the command's name) and returns the exit status.
 */
#ifndef MONCLI_BUILTIN_COMMANDS_H
#define MONCLI_BUILTIN_COMMANDS_H

#include "settings.h"

namespace moncli {

// moncli login [--hub URL] --user NAME [--password-stdin]
int runLogin(const Settings &settings, int argc, char **argv);
// moncli logout [--hub URL | --all] [--force]
int runLogout(const Settings &settings, int argc, char **argv);
// moncli status [-o table|json], also called whoami
int runStatus(const Settings &settings, int argc, char **argv);

} // namespace moncli

#endif
