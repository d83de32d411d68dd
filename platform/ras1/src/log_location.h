/*
 * Where trace records go: the file named by RAS1_TRACE_FILE, else the
 * per-user state file $XDG_STATE_HOME/moncli/trace.log, else
 * $HOME/.local/state/moncli/trace.log.
 */
#ifndef PLATFORM_RAS1_LOG_LOCATION_H
#define PLATFORM_RAS1_LOG_LOCATION_H

#include <functional>
#include <string>

namespace ras1 {

struct LogLocation {
  std::string path;    // empty when no place could be found
  bool createParents;  // the default place: missing folders are made, mode 0700
  std::string problem; // why path is empty
};

// Reads the variables through lookup (nullptr for an unset one).
LogLocation findLogLocation(const std::function<const char *(const char *)> &lookup);

} // namespace ras1

#endif
