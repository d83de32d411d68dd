/*
 * The login throttle's parts on an injected clock: the waits of one key
 * after a sequence of failures, the bound on the keys kept, and how the
 * waits of an address and of a user name combine.
 */
#include <gtest/gtest.h>

#include "backoff_table.h"
#include "counting_semaphore.h"
#include "login_throttle.h"

namespace monhub::test {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using TimePoint = std::chrono::steady_clock::time_point;

TimePoint at(milliseconds offset) { return TimePoint() + std::chrono::hours(1) + offset; }

struct Step {
  enum Action { kFail, kAsk, kClear } action;
  milliseconds when;
  long expectedWait; // seconds waitOf answers after the action
};

struct Sequence {
  const char *name;
  std::vector<Step> steps;
};

TEST(BackoffTable, WaitsAfterSequencesOfFailures) {
  BackoffSettings settings;
  settings.freeFailures = 3;
  settings.maxWait = seconds(8);
  settings.forgetAfter = seconds(600);
  const Sequence sequences[] = {
      {"three free, then 1, 2, 4, 8 s, capped at 8",
       {{Step::kFail, milliseconds(0), 0},
        {Step::kFail, milliseconds(0), 0},
        {Step::kFail, milliseconds(0), 0},
        {Step::kFail, milliseconds(0), 1},
        {Step::kAsk, milliseconds(1000), 0},
        {Step::kFail, milliseconds(1000), 2},
        {Step::kFail, milliseconds(3000), 4},
        {Step::kFail, milliseconds(7000), 8},
        {Step::kFail, milliseconds(15000), 8},
        {Step::kFail, milliseconds(23000), 8}}},
      {"a wait is rounded up to whole seconds",
       {{Step::kFail, milliseconds(0), 0},
        {Step::kFail, milliseconds(0), 0},
        {Step::kFail, milliseconds(0), 0},
        {Step::kFail, milliseconds(0), 1},
        {Step::kFail, milliseconds(1000), 2},
        {Step::kAsk, milliseconds(1001), 2},
        {Step::kAsk, milliseconds(2999), 1},
        {Step::kAsk, milliseconds(3000), 0}}},
      {"failures spread out still add up while the key is remembered",
       {{Step::kFail, milliseconds(0), 0},
        {Step::kFail, milliseconds(300'000), 0},
        {Step::kFail, milliseconds(600'000), 0},
        {Step::kFail, milliseconds(900'000), 1}}},
      {"a key quiet past its wait and the forget time starts afresh",
       {{Step::kFail, milliseconds(0), 0},
        {Step::kFail, milliseconds(0), 0},
        {Step::kFail, milliseconds(0), 0},
        {Step::kFail, milliseconds(0), 1},
        {Step::kFail, milliseconds(1000), 2},
        {Step::kAsk, milliseconds(602'999), 0},
        {Step::kFail, milliseconds(603'000), 0},
        {Step::kFail, milliseconds(603'000), 0},
        {Step::kFail, milliseconds(603'000), 0},
        {Step::kFail, milliseconds(603'000), 1}}},
      {"a success clears the count",
       {{Step::kFail, milliseconds(0), 0},
        {Step::kFail, milliseconds(0), 0},
        {Step::kFail, milliseconds(0), 0},
        {Step::kFail, milliseconds(0), 1},
        {Step::kClear, milliseconds(0), 0},
        {Step::kFail, milliseconds(0), 0},
        {Step::kFail, milliseconds(0), 0},
        {Step::kFail, milliseconds(0), 0},
        {Step::kFail, milliseconds(0), 1}}},
  };
  for (const Sequence &sequence : sequences) {
    BackoffTable table(settings);
    int index = 0;
    for (const Step &step : sequence.steps) {
      if (step.action == Step::kFail)
        table.fail("k", at(step.when));
      else if (step.action == Step::kClear)
        table.clear("k");
      EXPECT_EQ(table.waitOf("k", at(step.when)).count(), step.expectedWait)
          << sequence.name << ", step " << index;
      ++index;
    }
  }
}

TEST(BackoffTable, KeepsABoundedNumberOfKeysDroppingTheOneFailedLongestAgo) {
  BackoffSettings settings;
  settings.freeFailures = 0;
  settings.maxKeys = 3;
  BackoffTable table(settings);
  for (const char *key : {"a", "b", "c"})
    table.fail(key, at(milliseconds(0)));
  table.fail("a", at(milliseconds(10))); // a is now the latest
  table.fail("d", at(milliseconds(20)));
  EXPECT_EQ(table.size(), 3u);
  EXPECT_EQ(table.waitOf("b", at(milliseconds(20))).count(), 0) << "b should have been dropped";
  for (const char *key : {"a", "c", "d"})
    EXPECT_GT(table.waitOf(key, at(milliseconds(20))).count(), 0) << key;

  // A client making up keys cannot grow the table.
  for (int i = 0; i < 10'000; ++i)
    table.fail("made-up-" + std::to_string(i), at(milliseconds(30)));
  EXPECT_EQ(table.size(), 3u);
}

LoginThrottleSettings throttleSettings() {
  LoginThrottleSettings settings;
  settings.freeFailures = 3;
  settings.addressMaxWait = seconds(60);
  settings.userMaxWait = seconds(4);
  settings.maxConcurrentChecks = 1;
  settings.checkWait = milliseconds(0);
  return settings;
}

class Throttle : public ::testing::Test {
protected:
  // Fails as many logins from address as the throttle lets through in
  // total, moving the clock on by each wait it answers.
  void guess(const std::string &address, const std::string &user, int attempts) {
    for (int admitted = 0; admitted < attempts;) {
      const seconds wait = throttle_.waitOf(address, user);
      if (wait.count() != 0) {
        now_ += wait;
        continue;
      }
      ASSERT_EQ(throttle_.begin(address, user).count(), 0);
      ++admitted;
    }
  }

  TimePoint now_ = at(milliseconds(0));
  LoginThrottle throttle_{throttleSettings(), [this] { return now_; }};
};

TEST_F(Throttle, AGuesserOnOneAddressKeepsTheUserWaitingOnlyBriefly) {
  guess("192.0.2.7", "alice", 30);
  // The guesser's address waits its cap; alice, from anywhere else, her
  // short one.
  EXPECT_EQ(throttle_.waitOf("192.0.2.7", "bob").count(), 60);
  const seconds aliceWait = throttle_.waitOf("198.51.100.4", "alice");
  EXPECT_GT(aliceWait.count(), 0);
  EXPECT_LE(aliceWait.count(), 4);
  now_ += aliceWait;
  ASSERT_EQ(throttle_.begin("198.51.100.4", "alice").count(), 0);
  throttle_.succeeded("198.51.100.4", "alice");
  EXPECT_EQ(throttle_.waitOf("198.51.100.4", "alice").count(), 0);
  EXPECT_GT(throttle_.waitOf("192.0.2.7", "alice").count(), 0) << "alice's login freed the guesser";
}

TEST_F(Throttle, ABurstOfConcurrentAttemptsPassesOnlyAsFarAsTheFreeFailures) {
  // None has finished: each counts as failed from the moment it passed.
  int passed = 0;
  for (int i = 0; i < 20; ++i)
    passed += throttle_.begin("192.0.2.7", "alice").count() == 0 ? 1 : 0;
  EXPECT_EQ(passed, 4); // the three free ones, and the one that earns the first wait
}

TEST_F(Throttle, CountsGuessesOnNamesAndFromAddressesAlike) {
  // Many names from one address: the address waits.
  for (int i = 0; i < 4; ++i)
    ASSERT_EQ(throttle_.begin("192.0.2.7", "user" + std::to_string(i)).count(), 0);
  EXPECT_GT(throttle_.waitOf("192.0.2.7", "someone").count(), 0);
  // One name from many addresses: the name waits, known user or not, so
  // that a wait says nothing about who exists.
  for (int i = 0; i < 4; ++i)
    ASSERT_EQ(throttle_.begin("203.0.113." + std::to_string(i), "nobody").count(), 0);
  EXPECT_GT(throttle_.waitOf("203.0.113.200", "nobody").count(), 0);
  // A name no user can have takes no room as a name; its address counts it.
  const std::string tooLong(100, 'x');
  for (int i = 0; i < 4; ++i)
    ASSERT_EQ(throttle_.begin("203.0.113.10" + std::to_string(i), tooLong).count(), 0);
  EXPECT_EQ(throttle_.waitOf("203.0.113.200", tooLong).count(), 0);
}

TEST_F(Throttle, BoundsThePasswordChecksRunningAtOnce) {
  CountingSemaphore::Permit first = throttle_.checkPermit();
  ASSERT_TRUE(first);
  EXPECT_FALSE(throttle_.checkPermit());
  CountingSemaphore::Permit moved = std::move(first);
  EXPECT_FALSE(throttle_.checkPermit());
  moved = CountingSemaphore::Permit();
  EXPECT_TRUE(throttle_.checkPermit());
}

TEST(AddressKey, CountsAnIpv6ClientByItsSlash64) {
  const std::pair<const char *, const char *> cases[] = {
      {"192.0.2.7", "192.0.2.7"},
      {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
      {"2001:db8:1:2::9", "2001:db8:1:2::/64"},
      {"::1", "::/64"},
      {"::ffff:192.0.2.7", "::ffff:192.0.2.7"}, // an IPv4 client of a dual-stack socket
      {"", ""},
  };
  for (const auto &[address, key] : cases)
    EXPECT_EQ(addressKey(address), key) << address;
}

} // namespace
} // namespace monhub::test
