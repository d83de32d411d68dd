/*
 * The two backoff tables under one lock, and the bound on password checks.
 */
#include "login_throttle.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <thread>

#include "user_store.h"

namespace monhub {

namespace {

// Decides whether a login attempt may go ahead, by looking it up in two backoff tables, one keyed
// by client address and one by user name. The tables share their settings except for the longest
// wait. A caller first asks begin, which counts the attempt as failed when it lets it through, and
// calls succeeded after a right password to clear both keys. One mutex guards both tables; the
// keys are built before it is taken.
BackoffSettings backoff(const LoginThrottleSettings &settings, std::chrono::seconds maxWait) {
  BackoffSettings result;
  result.freeFailures = settings.freeFailures;
  result.maxWait = maxWait;
  result.forgetAfter = settings.forgetAfter;
  result.maxKeys = settings.maxKeys;
  return result;
}

// Only names that could be a user's are counted as such: one that cannot
// (too long, say) is no one's to protect, and would only take room.  The
// address still counts the attempt.
std::string userKey(std::string_view user) {
  // An empty key means that no user is counted, and the callers skip the user table for it.
  return isValidUserName(user) ? std::string(user) : std::string();
}

} // namespace

// hardware_concurrency may return 0 when unknown; that and a single core both halve to 0 and are
// raised to 1, while 8 cores give 4.
unsigned defaultConcurrentPasswordChecks() {
  return std::max(1u, std::thread::hardware_concurrency() / 2);
}

// Zeroing the last 8 bytes makes 2001:db8:1:2:3:4:5:6 count as "2001:db8:1:2::/64". IPv4-mapped
// addresses stay whole, as they would otherwise all share one prefix.
std::string addressKey(std::string_view address) {
  in6_addr ipv6{};
  const std::string text(address);
  if (inet_pton(AF_INET6, text.c_str(), &ipv6) != 1 || IN6_IS_ADDR_V4MAPPED(&ipv6))
    return text;
  std::memset(ipv6.s6_addr + 8, 0, 8);
  char prefix[INET6_ADDRSTRLEN];
  if (inet_ntop(AF_INET6, &ipv6, prefix, sizeof prefix) == nullptr)
    return text;
  return std::string(prefix) + "/64";
}

LoginThrottle::LoginThrottle(const LoginThrottleSettings &settings, Clock clock)
    : clock_(std::move(clock)), checkWait_(settings.checkWait),
      addresses_(backoff(settings, settings.addressMaxWait)),
      users_(backoff(settings, settings.userMaxWait)),
      checks_(std::max(1u, settings.maxConcurrentChecks)) {}

// The caller must hold mutex_.
std::chrono::seconds LoginThrottle::waitLocked(const std::string &address, const std::string &user,
                                               BackoffTable::TimePoint now) {
  std::chrono::seconds wait = addresses_.waitOf(address, now);
  if (!user.empty())
    wait = std::max(wait, users_.waitOf(user, now));
  return wait;
}

std::chrono::seconds LoginThrottle::waitOf(std::string_view address, std::string_view user) {
  const std::string addressText = addressKey(address);
  const std::string userText = userKey(user);
  std::lock_guard<std::mutex> lock(mutex_);
  return waitLocked(addressText, userText, clock_());
}

// Looking up and counting happen under one lock, so concurrent attempts see each other's count. An
// attempt told to wait is not counted again.
std::chrono::seconds LoginThrottle::begin(std::string_view address, std::string_view user) {
  const std::string addressText = addressKey(address);
  const std::string userText = userKey(user);
  std::lock_guard<std::mutex> lock(mutex_);
  const auto now = clock_();
  const std::chrono::seconds wait = waitLocked(addressText, userText, now);
  if (wait.count() == 0) {
    addresses_.fail(addressText, now);
    if (!userText.empty())
      users_.fail(userText, now);
  }
  return wait;
}

void LoginThrottle::succeeded(std::string_view address, std::string_view user) {
  const std::string addressText = addressKey(address);
  const std::string userText = userKey(user);
  std::lock_guard<std::mutex> lock(mutex_);
  addresses_.clear(addressText);
  if (!userText.empty())
    users_.clear(userText);
}

} // namespace monhub
