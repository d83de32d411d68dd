/*
 * The options of monhub serve that set how failed logins are slowed down
 * (login_throttle.h), named in the table of serve_options.cpp.
 */
#ifndef MONHUB_LOGIN_THROTTLE_OPTIONS_H
#define MONHUB_LOGIN_THROTTLE_OPTIONS_H

#include "command_line.h"
#include "login_throttle.h"

namespace monhub {

inline LoginThrottleSettings loginThrottleSettingsFrom(const CommandLine &line) {
  LoginThrottleSettings settings;
  settings.addressMaxWait = std::chrono::seconds(
      line.number("login-backoff-max",
                  static_cast<unsigned long long>(settings.addressMaxWait.count()), 1, 86'400));
  settings.userMaxWait = std::chrono::seconds(
      line.number("login-user-backoff-max",
                  static_cast<unsigned long long>(settings.userMaxWait.count()), 1, 3'600));
  settings.maxConcurrentChecks = static_cast<unsigned>(
      line.number("max-concurrent-logins", settings.maxConcurrentChecks, 1, 1'024));
  return settings;
}

} // namespace monhub

#endif
