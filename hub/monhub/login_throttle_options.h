/*
 * The options of monhub serve that set how failed logins are slowed down
 * (login_throttle.h).
 */
#ifndef MONHUB_LOGIN_THROTTLE_OPTIONS_H
#define MONHUB_LOGIN_THROTTLE_OPTIONS_H

#include "command_line.h"
#include "login_throttle.h"

namespace monhub {

#define MONHUB_LOGIN_THROTTLE_OPTIONS                                                              \
  "login-backoff-max", "login-user-backoff-max", "max-concurrent-logins"

#define MONHUB_LOGIN_THROTTLE_OPTIONS_HELP                                                         \
  "  --login-backoff-max S after 3 failed logins from one address, each further\n"                 \
  "                        failure doubles its wait (1 s, 2 s, 4 s ...) up to S\n"                 \
  "                        seconds (default 60); a waiting login is answered 429\n"                \
  "  --login-user-backoff-max S\n"                                                                 \
  "                        the same for failures on one user name, from any\n"                     \
  "                        address, up to S seconds (default 4)\n"                                 \
  "  --max-concurrent-logins N\n"                                                                  \
  "                        passwords checked at once (default half the cores);\n"                  \
  "                        a login that finds none free for 1 s is answered 503\n"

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
