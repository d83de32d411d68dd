// The hub's counters and their scrape (see metrics.h).
#include "metrics.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace monhub {

namespace {

// Turns the hub's events into atomic counters and writes them out as one text page on request.
// requestServed files a request under its path, status and latency slot, and scrape walks the same
// arrays by index, taking label text from the tables below. An array slot and its table entry must
// therefore keep the same position. The counters are read without a lock. The store's figures are
// cached under storeMutex_, and appendStoreFigures refreshes them when they are too old or absent.
struct PathName {
  HubPath path;
  std::string_view name;
};
// Entries stand in the order of HubPath, because hubPathLabel and scrape index this table by the
// enumerator's number. A new path needs its enumerator, its entry here at the same position, and a
// larger kHubPathCount.
constexpr PathName kPaths[] = {
    {HubPath::Soap, "/soap"},       {HubPath::Login, "/login"},     {HubPath::Logout, "/logout"},
    {HubPath::Session, "/session"}, {HubPath::Healthz, "/healthz"}, {HubPath::Readyz, "/readyz"},
    {HubPath::Version, "/version"}, {HubPath::Metrics, "/metrics"}, {HubPath::Other, "other"},
};

// Indexed by the numeric value of StatementRefusal, so the order of the labels must follow that
// enum.
constexpr const char *kRefusalLabels[kStatementRefusalCount] = {
    "malformed",    "too_long", "not_allowed", "time_limit",
    "temp_storage", "busy",     "stopping",    "failed"};

void appendNumber(std::string &out, std::uint64_t value) { out += std::to_string(value); }

// Nine significant digits without trailing zeros, so the bound 0.0025 is written as "0.0025" and 1
// as "1". The longest result of this format fits the buffer with room to spare.
void appendNumber(std::string &out, double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", value);
  out += text;
}

void appendHeader(std::string &out, const char *name, const char *type, const char *help) {
  out += "# HELP ";
  out += name;
  out += ' ';
  out += help;
  out += "\n# TYPE ";
  out += name;
  out += ' ';
  out += type;
  out += '\n';
}

// Number must be exactly std::uint64_t or double: a plain int would fit both appendNumber
// overloads equally well and not compile, hence the casts at the callers. The overloads have to be
// declared above this template, since for built-in types the call finds only what is visible here.
// Empty labels leave out the braces.
template <typename Number>
void appendSample(std::string &out, const char *name, std::string_view labels, Number value) {
  out += name;
  if (!labels.empty()) {
    out += '{';
    out += labels;
    out += '}';
  }
  out += ' ';
  appendNumber(out, value);
  out += '\n';
}

std::string label(const char *name, std::string_view value) {
  // Label values here come from the fixed sets above and the table names
  // of import_record.h, none of which holds a quote, backslash or line
  // break that the format would make us escape.
  return std::string(name) + "=\"" + std::string(value) + "\"";
}

// The arrays have one slot more than kStatuses, and that last one, slot 10, collects every status
// not listed.
std::string statusLabel(std::size_t slot) {
  return slot < HubMetrics::kStatuses.size() ? std::to_string(HubMetrics::kStatuses[slot])
                                             : std::string("other");
}

} // namespace

// The comparison is exact, so "/soap/" counts as Other. The caller has to cut off a query string
// first if "/soap?x" is to count as Soap.
HubPath hubPathOf(std::string_view path) {
  for (const PathName &known : kPaths)
    if (known.path != HubPath::Other && known.name == path)
      return known.path;
  return HubPath::Other;
}

// data() ends in a null character here because every name in kPaths is a whole string literal.
const char *hubPathLabel(HubPath path) { return kPaths[static_cast<unsigned>(path)].name.data(); }

const char *statementRefusalLabel(StatementRefusal refusal) {
  return kRefusalLabels[static_cast<unsigned>(refusal)];
}

// The refusal field is looked at only when the status is not 200; for a rowset its content is
// ignored.
std::optional<StatementRefusal> statementRefusalOf(const Reply &reply) {
  if (reply.httpStatus == 200)
    return std::nullopt;
  return reply.refusal;
}

HubMetrics::HubMetrics(std::shared_ptr<ReplyMemoryBudget> replyMemory, StoreFiguresReader readStore)
    : replyMemory_(std::move(replyMemory)), readStore_(std::move(readStore)) {}

void HubMetrics::requestServed(HubPath path, int status, std::chrono::nanoseconds duration) {
  PathFigures &figures = paths_[static_cast<unsigned>(path)];
  // A status that is not listed gives end(), whose distance from begin() is 10, the "other" slot.
  const auto *statusSlot = std::find(kStatuses.begin(), kStatuses.end(), status);
  figures.byStatus[static_cast<std::size_t>(statusSlot - kStatuses.begin())].fetch_add(
      1, std::memory_order_relaxed);
  const double seconds = std::chrono::duration<double>(duration).count();
  // Finds the first bound not below the duration, which keeps the bounds inclusive as "le"
  // demands. 3 ms goes to slot 2 (0.005), exactly 5 ms goes there too, and 12 s passes every bound
  // and lands in slot 12, +Inf.
  const auto *bucket = std::lower_bound(kLatencyBounds.begin(), kLatencyBounds.end(), seconds);
  figures.byBucket[static_cast<std::size_t>(bucket - kLatencyBounds.begin())].fetch_add(
      1, std::memory_order_relaxed);
  // A negative duration adds nothing; cast to unsigned as it is, it would wreck the sum.
  figures.nanoseconds.fetch_add(static_cast<std::uint64_t>(std::max<std::int64_t>(
                                    0, static_cast<std::int64_t>(duration.count()))),
                                std::memory_order_relaxed);
}

std::string HubMetrics::scrape() {
  std::string out;
  out.reserve(16 * 1024);

  appendHeader(out, "monhub_requests_total", "counter",
               "HTTP requests answered, by path (other: any path the hub does not serve) and "
               "status.");
  // Pairs of path and status that never occurred are left out, so an idle hub writes just the two
  // header lines here.
  for (std::size_t p = 0; p < kHubPathCount; ++p)
    for (std::size_t s = 0; s <= kStatuses.size(); ++s)
      if (const std::uint64_t n = paths_[p].byStatus[s].load(std::memory_order_relaxed); n != 0)
        appendSample(out, "monhub_requests_total",
                     label("path", kPaths[p].name) + "," + label("status", statusLabel(s)), n);

  appendHeader(out, "monhub_request_duration_seconds", "histogram",
               "Time from a request's first byte to its answer being queued, by path.");
  for (std::size_t p = 0; p < kHubPathCount; ++p) {
    const PathFigures &figures = paths_[p];
    std::uint64_t seen = 0;
    for (const auto &bucket : figures.byBucket)
      seen += bucket.load(std::memory_order_relaxed);
    if (seen == 0) // a path never asked for has no series yet
      continue;
    const std::string path = label("path", kPaths[p].name);
    // Each slot holds only its own requests, while the format wants every bucket to include the
    // smaller ones. Slots of 2, 3 and 1 are written as 2, 5 and 6.
    std::uint64_t cumulative = 0;
    for (std::size_t b = 0; b <= kLatencyBounds.size(); ++b) {
      cumulative += figures.byBucket[b].load(std::memory_order_relaxed);
      std::string bound;
      if (b < kLatencyBounds.size())
        appendNumber(bound, kLatencyBounds[b]);
      else
        bound = "+Inf";
      appendSample(out, "monhub_request_duration_seconds_bucket", path + "," + label("le", bound),
                   cumulative);
    }
    appendSample(out, "monhub_request_duration_seconds_sum", path,
                 static_cast<double>(figures.nanoseconds.load(std::memory_order_relaxed)) / 1e9);
    // Written from the running total and not from a fresh read, so that _count equals the +Inf
    // bucket even when requests arrive during the scrape.
    appendSample(out, "monhub_request_duration_seconds_count", path, cumulative);
  }

  appendHeader(out, "monhub_open_connections", "gauge", "HTTP connections open now.");
  // The gauge is signed and clamped at 0, since -1 cast to unsigned would be shown as an enormous
  // number of connections.
  appendSample(out, "monhub_open_connections", "",
               static_cast<std::uint64_t>(
                   std::max<std::int64_t>(0, openConnections_.load(std::memory_order_relaxed))));

  if (replyMemory_) {
    appendHeader(out, "monhub_reply_memory_bytes", "gauge",
                 "Memory the replies being built or waiting for their client hold now.");
    appendSample(out, "monhub_reply_memory_bytes", "",
                 static_cast<std::uint64_t>(replyMemory_->used()));
    appendHeader(out, "monhub_reply_memory_limit_bytes", "gauge",
                 "The reply memory budget (--reply-memory).");
    appendSample(out, "monhub_reply_memory_limit_bytes", "",
                 static_cast<std::uint64_t>(replyMemory_->limit()));
  }

  appendHeader(out, "monhub_statements_refused_total", "counter",
               "Statements answered with a fault instead of a rowset, by reason.");
  // Unlike the request counts, reasons still at 0 are written too, so each series exists from the
  // first scrape.
  for (std::size_t r = 0; r < kStatementRefusalCount; ++r)
    appendSample(out, "monhub_statements_refused_total", label("reason", kRefusalLabels[r]),
                 refusals_[r].load(std::memory_order_relaxed));

  appendHeader(out, "monhub_login_failures_total", "counter",
               "Logins refused for an unknown user or a wrong password.");
  appendSample(out, "monhub_login_failures_total", "",
               loginFailures_.load(std::memory_order_relaxed));
  appendHeader(out, "monhub_logins_throttled_total", "counter",
               "Logins answered 429 because their address or user name must wait after failures.");
  appendSample(out, "monhub_logins_throttled_total", "",
               loginsThrottled_.load(std::memory_order_relaxed));

  appendStoreFigures(out);
  return out;
}

void HubMetrics::appendStoreFigures(std::string &out) {
  if (!readStore_)
    return;
  // Held during the read and while the figures are written, as both use store_. Scrapes that
  // arrive together wait here.
  std::lock_guard<std::mutex> lock(storeMutex_);
  // Taken after the lock, so a scrape that had to wait judges the cache by the current time and
  // can use what the one before it has just read.
  const auto now = std::chrono::steady_clock::now();
  // Figures read at second 0 still serve at second 9 and are read anew from second 10 on. With
  // store_ empty, as before the first read or after a failed one, the age does not matter and the
  // store is read.
  if (!store_ || now - storeReadAt_ >= kStoreFiguresLifetime) {
    try {
      store_ = readStore_();
    } catch (const std::exception &) {
      // Drops the older figures as well, so a failed read never leaves stale numbers beside
      // monhub_store_readable 0.
      store_.reset();
    }
    // The age counts from before the read began, so a slow read uses up part of the lifetime.
    storeReadAt_ = now;
  }
  appendHeader(out, "monhub_store_readable", "gauge",
               "1 when the last read of the store's figures succeeded.");
  appendSample(out, "monhub_store_readable", "", std::uint64_t{store_ ? 1u : 0u});
  if (!store_)
    return;
  appendHeader(out, "monhub_store_size_bytes", "gauge",
               "Size of the store: the SQLite file, or the PostgreSQL database.");
  appendSample(out, "monhub_store_size_bytes", "", store_->bytes);
  appendHeader(out, "monhub_store_rows", "gauge", "Rows in each of the hub's tables.");
  appendSample(out, "monhub_store_rows", label("table", "Q7SRV.INODESTS"), store_->nodes);
  appendSample(out, "monhub_store_rows", label("table", "WPT.WPTDPLY"), store_->deployments);
  appendHeader(out, "monhub_sessions", "gauge", "Sessions not yet expired.");
  appendSample(out, "monhub_sessions", "", store_->sessionsAlive);
  if (store_->imports.empty())
    return;
  appendHeader(out, "monhub_last_import_duration_seconds", "gauge",
               "How long the last import into each table took.");
  // One loop for each metric, because the format wants all samples of a metric together under its
  // header.
  for (const ImportFigures &import : store_->imports)
    appendSample(out, "monhub_last_import_duration_seconds", label("table", import.table),
                 import.seconds);
  appendHeader(out, "monhub_last_import_end_time_seconds", "gauge",
               "When the last import into each table committed, in seconds since the epoch.");
  for (const ImportFigures &import : store_->imports)
    appendSample(out, "monhub_last_import_end_time_seconds", label("table", import.table),
                 static_cast<std::uint64_t>(std::max<std::int64_t>(0, import.endedUnix)));
  appendHeader(out, "monhub_last_import_rows", "gauge",
               "Rows the last import into each table wrote.");
  for (const ImportFigures &import : store_->imports)
    appendSample(out, "monhub_last_import_rows", label("table", import.table), import.rows);
}

} // namespace monhub
