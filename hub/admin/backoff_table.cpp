/*
 * The table of keys and their waits.
 */
#include "backoff_table.h"

#include <algorithm>
#include <iterator>

namespace monhub {

namespace {

// Above this many doublings the wait is past any cap a setting allows.
constexpr unsigned kMaxDoublings = 30;

std::chrono::seconds waitAfter(unsigned failures, const BackoffSettings &settings) {
  if (failures <= settings.freeFailures)
    return std::chrono::seconds(0);
  const unsigned doublings = std::min(failures - settings.freeFailures - 1, kMaxDoublings);
  return std::min(std::chrono::seconds(std::int64_t{1} << doublings), settings.maxWait);
}

} // namespace

BackoffTable::Entry *BackoffTable::find(const std::string &key, TimePoint now) {
  auto found = entries_.find(key);
  if (found == entries_.end())
    return nullptr;
  if (found->second.forgetAt <= now) {
    erase(found);
    return nullptr;
  }
  return &found->second;
}

void BackoffTable::erase(std::unordered_map<std::string, Entry>::iterator entry) {
  touched_.erase(entry->second.age);
  entries_.erase(entry);
}

std::chrono::seconds BackoffTable::waitOf(const std::string &key, TimePoint now) {
  const Entry *entry = find(key, now);
  if (entry == nullptr || entry->waitEnds <= now)
    return std::chrono::seconds(0);
  return std::chrono::ceil<std::chrono::seconds>(entry->waitEnds - now);
}

void BackoffTable::fail(const std::string &key, TimePoint now) {
  Entry *entry = find(key, now);
  if (entry == nullptr) {
    // The key that failed longest ago makes room for a new one.
    while (!touched_.empty() && entries_.size() >= std::max<std::size_t>(settings_.maxKeys, 1))
      erase(entries_.find(touched_.front()));
    auto added = entries_.try_emplace(key).first;
    try {
      touched_.push_back(key);
    } catch (...) {
      entries_.erase(added); // no entry left without its place in touched_
      throw;
    }
    entry = &added->second;
    entry->age = std::prev(touched_.end());
  } else {
    touched_.splice(touched_.end(), touched_, entry->age);
  }
  ++entry->failures;
  entry->waitEnds = now + waitAfter(entry->failures, settings_);
  entry->forgetAt = entry->waitEnds + settings_.forgetAfter;
}

void BackoffTable::clear(const std::string &key) {
  auto found = entries_.find(key);
  if (found != entries_.end())
    erase(found);
}

} // namespace monhub
