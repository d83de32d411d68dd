/*
 * Failures counted per key (a client address, a user name), each failure
 * past the first few making the key wait twice as long as the one before,
 * up to a cap.  A key is forgotten once it has been quiet for a while past
 * its wait, and the table holds a bounded number of keys, dropping the one
 * touched longest ago for a new one, so that a client that makes up keys
 * cannot grow it.
 *
 * Not safe for concurrent use: the caller holds a lock.  Time is passed
 * in, so that tests need no clock.
 */
#ifndef MONHUB_BACKOFF_TABLE_H
#define MONHUB_BACKOFF_TABLE_H

#include <chrono>
#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>

namespace monhub {

struct BackoffSettings {
  unsigned freeFailures = 3; // failures that cost no wait
  // The wait after the first failure past the free ones is 1 s; each
  // further failure doubles it, up to this.
  std::chrono::seconds maxWait{60};
  // A key quiet this long past the end of its wait is forgotten: its next
  // failure counts as its first.
  std::chrono::seconds forgetAfter{600};
  std::size_t maxKeys = 10'000;
};

class BackoffTable {
public:
  using TimePoint = std::chrono::steady_clock::time_point;

  explicit BackoffTable(const BackoffSettings &settings) : settings_(settings) {}

  // How long key must still wait at now, rounded up to whole seconds; zero
  // when it may try.
  std::chrono::seconds waitOf(const std::string &key, TimePoint now);
  // Counts a failure of key at now.
  void fail(const std::string &key, TimePoint now);
  // Forgets key's failures.
  void clear(const std::string &key);

  std::size_t size() const { return entries_.size(); }

private:
  struct Entry {
    unsigned failures = 0;
    TimePoint waitEnds;
    TimePoint forgetAt;
    std::list<std::string>::iterator age; // its place in touched_
  };

  // The entry of key, or nullptr; one due to be forgotten is dropped.
  Entry *find(const std::string &key, TimePoint now);
  void erase(std::unordered_map<std::string, Entry>::iterator entry);

  const BackoffSettings settings_;
  std::unordered_map<std::string, Entry> entries_;
  std::list<std::string> touched_; // keys, the one failed longest ago first
};

} // namespace monhub

#endif
