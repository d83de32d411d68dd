/*
 * What keeps password guessing slow and cheap for the hub.
 *
 * Failed logins are counted per client address and per user name
 * (backoff_table.h).  While either key waits, a login is answered at once,
 * without hashing the password.  An address may be made to wait long; a
 * user name only briefly, so that a guesser on one address cannot keep the
 * user out from everywhere: once the user's short wait is over, the right
 * password from another address gets in (and clears the user's count),
 * while the guesser's address still waits.  Any name counts, known or not,
 * so that a wait tells nothing about which users exist.
 *
 * An attempt counts as a failure from the moment it is let through until it
 * succeeds, so that a burst of concurrent attempts from one address cannot
 * all pass before the first of them fails.
 *
 * Apart from the waits, a bound on the password checks running at once
 * keeps logins from taking every core from the queries.
 */
#ifndef MONHUB_LOGIN_THROTTLE_H
#define MONHUB_LOGIN_THROTTLE_H

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "backoff_table.h"
#include "counting_semaphore.h"

namespace monhub {

// Half the cores, at least one.
unsigned defaultConcurrentPasswordChecks();

struct LoginThrottleSettings {
  unsigned freeFailures = 3;
  std::chrono::seconds addressMaxWait{60};
  std::chrono::seconds userMaxWait{4};
  std::chrono::seconds forgetAfter{600};
  std::size_t maxKeys = 10'000; // of addresses, and again of user names
  unsigned maxConcurrentChecks = defaultConcurrentPasswordChecks();
  // A login waits this long for a check to finish when all are running.
  std::chrono::milliseconds checkWait{1000};
};

class LoginThrottle {
public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  explicit LoginThrottle(
      const LoginThrottleSettings &settings = {},
      Clock clock = [] { return std::chrono::steady_clock::now(); });

  // How long a login of user from address must still wait (the longer of
  // the two keys' waits); zero when it may be checked now.
  std::chrono::seconds waitOf(std::string_view address, std::string_view user);
  // waitOf, and when that is zero the attempt is counted as a failure of
  // both keys, until succeeded() says otherwise.
  std::chrono::seconds begin(std::string_view address, std::string_view user);
  // The attempt's password was right: both keys start afresh.
  void succeeded(std::string_view address, std::string_view user);

  // A permit to check one password, waited for up to the setting; empty
  // when none came free.
  CountingSemaphore::Permit checkPermit() { return checks_.acquire(checkWait_); }

private:
  std::chrono::seconds waitLocked(const std::string &address, const std::string &user,
                                  BackoffTable::TimePoint now);

  Clock clock_;
  const std::chrono::milliseconds checkWait_;
  std::mutex mutex_;
  BackoffTable addresses_;
  BackoffTable users_;
  CountingSemaphore checks_;
};

// The key a client address is counted under: the address itself, but for
// IPv6 its /64 prefix, which one client commonly holds whole.
std::string addressKey(std::string_view address);

} // namespace monhub

#endif
