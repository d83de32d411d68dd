/*
 * The options of monhub serve, one row each: the names the command line
 * accepts and the help text are made from the table.  monhub query takes
 * the engine's limits among them too.  What each value means, and its
 * range, is read where it is used (cmd_serve.cpp, hub_limits_options.h,
 * login_throttle_options.h, reply_memory_option.h).
 */
#ifndef MONHUB_SERVE_OPTIONS_H
#define MONHUB_SERVE_OPTIONS_H

#include <string>
#include <vector>

namespace monhub {

// monhub serve --session-ttl, in seconds (its help in the table states
// them too).
constexpr unsigned long long kDefaultSessionTtl = 28'800;
constexpr unsigned long long kLeastSessionTtl = 60;
constexpr unsigned long long kMostSessionTtl = 30 * 86'400;

enum class OptionUse { Serve, ServeAndQuery };

struct ServeOption {
  const char *name;  // without the leading "--"
  const char *value; // the value's name in the help
  const char *help;  // its lines, '\n' between them
  OptionUse use;
};

// The names of the options that serve, or query, accepts.
std::vector<std::string> serveOptionNames(OptionUse command);

// Their help lines, in the order of the table.
std::string serveOptionsHelp(OptionUse command);

} // namespace monhub

#endif
