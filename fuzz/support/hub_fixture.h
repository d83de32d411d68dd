/*
 * The hub engine under fuzzing: a small store made once in a scratch
 * directory, an engine on it with short limits, and the properties every
 * reply must have.
 *
 * The engine must never write.  Two checks see to it: SQLite's default file
 * system layer is wrapped so that opening the store or any other database
 * file for writing, or deleting a file, aborts at once; and the store's bytes
 * and the directory's listing are compared with the originals every so many
 * inputs and at exit.
 *
 * The credentials file beside the store holds users and sessions, and no
 * reply may hold any of their salts, hashes or token hashes: the engine
 * never opens that file, which the file system guard checks too.
 */
#ifndef FUZZ_SUPPORT_HUB_FIXTURE_H
#define FUZZ_SUPPORT_HUB_FIXTURE_H

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "monhub/engine.h"

namespace fuzzing {

// Texts no reply may hold, looked for without ever comparing their bytes.
class SecretTexts {
public:
  void add(const std::string &secret);
  bool foundIn(const std::string &text) const;

private:
  static constexpr std::uint64_t kBase = 0x100000001B3ULL;
  static std::uint64_t hashOf(const char *text, std::size_t length);
  struct Group {
    std::size_t length;
    std::vector<std::uint64_t> hashes; // sorted
  };
  std::vector<Group> groups_;
};

class HubFixture {
public:
  // The fixture of this process, made on first use.
  static HubFixture &instance();

  monhub::Engine &engine() { return *engine_; }
  const monhub::Limits &limits() const { return limits_; }

  // Runs call (engine -> Reply) and checks the reply, the time it took and,
  // now and then, the store.
  template <class Call> void runAndCheck(const char *target, Call call) {
    begin(target);
    const auto start = std::chrono::steady_clock::now();
    const monhub::Reply reply = call(*engine_);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    check(target, reply, std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  }

  // Aborts unless the store and its directory are as they were made.
  void checkStoreUnchanged(const char *target) const;

private:
  HubFixture();
  void addCredentials();
  void begin(const char *target);
  void check(const char *target, const monhub::Reply &reply, long elapsedMs);

  monhub::Limits limits_;
  std::string directory_;
  std::string storePath_;
  std::string storeBytes_;
  std::string listing_;
  SecretTexts secrets_; // what no reply may hold
  std::unique_ptr<monhub::Engine> engine_;
  unsigned long inputs_ = 0;
};

} // namespace fuzzing

#endif
