/*
 * Loading the command plug-ins.
 *
 * Every lib*.so of each plug-in directory (in name order, directories in
 * order, a library reached twice loaded once) is opened with RTLD_NOW, so
 * that a missing symbol shows now and names itself, and RTLD_LOCAL, so that
 * plug-ins do not bind to one another.  A library that defines cnt1entd is a
 * plug-in: its cnt1entd registers its modules with the support library.
 *
 * A library without its own cnt1entd is no plug-in.  It is skipped quietly
 * when it stays loaded once we let go of it (the host or a plug-in needs
 * it) or when it lies in a shared directory (the build tree's lib/, which
 * also holds the trace facility, the support library, the string class);
 * anywhere else it is reported.
 *
 * A directory or library that another user owns (root excepted), or that
 * group or others can write, is refused before anything in it is loaded:
 * its constructors would run with the user's rights.
 *
 * Plug-ins stay loaded until the process ends: the registry keeps their
 * records by address.
 */
#ifndef MONCLI_PLUGIN_LOADER_H
#define MONCLI_PLUGIN_LOADER_H

#include <string>
#include <vector>

#include "settings.h"

namespace moncli {

struct PluginLoad {
  bool directoryMissing = false; // a plug-in directory does not exist, cannot be read or is refused
  std::vector<std::string> problems; // one line each, naming the directory or library
  std::vector<std::string> plugins;  // the libraries loaded as plug-ins
};

PluginLoad loadPlugins(const std::vector<PluginDirectory> &directories);

} // namespace moncli

#endif
