/*
 * What monhub serve counts, and its scrape in the text exposition format
 * of a metrics collector (version 0.0.4: "# HELP" and "# TYPE" lines,
 * counters ending in _total, histograms as _bucket{le=...}, _sum and
 * _count, seconds and bytes).
 *
 * Every label takes its values from a fixed set: the hub's own paths
 * (any other is "other"), the statuses it answers (any other is "other")
 * and the reasons a statement is turned down.  A client cannot make the
 * scrape grow, and nothing a client sends (a name, a token, a statement)
 * ever reaches it.
 *
 * The request figures are relaxed atomic counters, bumped by whichever
 * thread served the request; a scrape sums them as it reads, so it may see
 * one request counted and its latency not yet, never a torn figure.  The
 * store's figures (size, rows, sessions, the last imports) are read when a
 * scrape asks, at most once in kStoreFiguresLifetime, so that a scraper
 * polling often does not count a million rows each time.
 */
#ifndef MONHUB_METRICS_H
#define MONHUB_METRICS_H

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "monhub/engine.h"

namespace monhub {

// The paths the hub serves, as the metrics' path label.
enum class HubPath : unsigned {
  Soap,
  Login,
  Logout,
  Session,
  Healthz,
  Readyz,
  Version,
  Metrics,
  Other
};
inline constexpr std::size_t kHubPathCount = 9;
HubPath hubPathOf(std::string_view path);
const char *hubPathLabel(HubPath path);

// The reason label of a refusal (StatementRefusal, engine.h).
const char *statementRefusalLabel(StatementRefusal refusal);

// The refusal a query's fault stands for, as the engine that made it said;
// none for a rowset.
std::optional<StatementRefusal> statementRefusalOf(const Reply &reply);

// What the last import into one table took, as the import command
// recorded it in the store (import_record.h).
struct ImportFigures {
  std::string table; // "nodes" or "deployments"
  double seconds = 0;
  std::int64_t endedUnix = 0;
  std::uint64_t rows = 0;
};

// The figures read from the store itself.
struct StoreFigures {
  std::uint64_t bytes = 0;
  std::uint64_t nodes = 0;
  std::uint64_t deployments = 0;
  std::uint64_t sessionsAlive = 0;
  std::vector<ImportFigures> imports;
};
// Reads them; throws (StoreError, pg::Error) when the store cannot be read.
using StoreFiguresReader = std::function<StoreFigures()>;

inline constexpr std::chrono::seconds kStoreFiguresLifetime{10};

class HubMetrics {
public:
  // replyMemory may be null (no budget); readStore may be empty (no store
  // figures).
  HubMetrics(std::shared_ptr<ReplyMemoryBudget> replyMemory, StoreFiguresReader readStore);
  HubMetrics(const HubMetrics &) = delete;
  HubMetrics &operator=(const HubMetrics &) = delete;

  void requestServed(HubPath path, int status, std::chrono::nanoseconds duration);
  void connectionOpened() { openConnections_.fetch_add(1, std::memory_order_relaxed); }
  void connectionClosed() { openConnections_.fetch_sub(1, std::memory_order_relaxed); }
  void statementRefused(StatementRefusal refusal) {
    refusals_[static_cast<unsigned>(refusal)].fetch_add(1, std::memory_order_relaxed);
  }
  void loginFailed() { loginFailures_.fetch_add(1, std::memory_order_relaxed); }
  void loginThrottled() { loginsThrottled_.fetch_add(1, std::memory_order_relaxed); }

  // The whole scrape.  A store that cannot be read leaves its figures
  // out and sets monhub_store_readable to 0.
  std::string scrape();

  // The statuses counted apart; any other counts as "other".
  static constexpr std::array<int, 10> kStatuses = {200, 400, 401, 403, 404,
                                                    405, 413, 429, 500, 503};
  // The latency buckets' upper bounds, in seconds (then +Inf).
  static constexpr std::array<double, 12> kLatencyBounds = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                            0.1,   0.25,   0.5,   1,    2.5,   10};

private:
  struct PathFigures {
    std::array<std::atomic<std::uint64_t>, kStatuses.size() + 1> byStatus{};
    std::array<std::atomic<std::uint64_t>, kLatencyBounds.size() + 1> byBucket{};
    std::atomic<std::uint64_t> nanoseconds{0};
  };

  void appendStoreFigures(std::string &out);

  const std::shared_ptr<ReplyMemoryBudget> replyMemory_;
  const StoreFiguresReader readStore_;
  std::array<PathFigures, kHubPathCount> paths_{};
  std::array<std::atomic<std::uint64_t>, kStatementRefusalCount> refusals_{};
  std::atomic<std::int64_t> openConnections_{0};
  std::atomic<std::uint64_t> loginFailures_{0};
  std::atomic<std::uint64_t> loginsThrottled_{0};

  std::mutex storeMutex_; // one store read at a time, and the cache
  std::optional<StoreFigures> store_;
  std::chrono::steady_clock::time_point storeReadAt_;
};

} // namespace monhub

#endif
