/*
 * The hub engine: executes SOAP requests against the hub's SQLite store.
 *
 * monhub serves it over HTTP; moncli runs it in process as the embedded hub.
 * Both exchange exactly the texts of docs/exchange.md.
 *
 * An Engine may be used from several threads at once: each call takes a
 * read-only connection of its own from a small pool.
 */
#ifndef MONHUB_ENGINE_H
#define MONHUB_ENGINE_H

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "monhub/reply_memory.h"

namespace monhub {

struct Limits {
  std::size_t maxStatementBytes = 16 * 1024; // longer statements are refused
  std::size_t maxRows = 5'000'000;           // the rowset is cut here (truncated="true")
  int timeoutMs = 30'000;                    // a statement running longer is stopped
  // The rowset is also cut (truncated="true") before its text grows past
  // this, so that a query of huge cells cannot exhaust the hub's memory.
  std::size_t maxResponseBytes = std::size_t{512} * 1024 * 1024;
  // Bytes of temporary files (sorts, DISTINCT, materialised subqueries)
  // one statement may fill, and all statements together; past either the
  // statement is stopped with a fault that names the bound.
  std::size_t maxStatementTempBytes = std::size_t{1} << 30;
  std::size_t maxTempBytes = std::size_t{4} << 30;
  // Charged with every reply's memory while it is built and while it is
  // held (reply_memory.h); a reply it cannot take is answered 503.  None:
  // replies are bounded by maxResponseBytes alone.
  std::shared_ptr<ReplyMemoryBudget> replyMemory;
};

// Why a statement got no rowset, as the engine that answered it knows it.
// The fault text says it to the client; this says it to the hub's counters
// (monhub_statements_refused_total), without reading the text.
enum class StatementRefusal : unsigned {
  Malformed,   // no statement in the request, an empty one, a NUL, or one that does not compile
  TooLong,     // longer than Limits::maxStatementBytes
  NotAllowed,  // not one SELECT of the hub's tables under the hub's rules
  TimeLimit,   // ran past Limits::timeoutMs
  TempStorage, // its temporary files outgrew a bound of Limits
  Busy,        // the reply memory or the store had no room, or no answer, now (503)
  Stopping,    // the engine is stopping (503)
  Failed,      // the store failed it (500)
};
inline constexpr std::size_t kStatementRefusalCount = 8;

struct Reply {
  Reply() = default;
  Reply(int status, std::string text, ReplyMemoryCharge held = {})
      : httpStatus(status), soap(std::move(text)), memory(std::move(held)) {}

  int httpStatus = 200; // 200 rowset, 400/401/413/500/503 fault
  std::string soap;     // the response envelope
  // Above 0: the seconds after which the client may try again (an HTTP
  // answer carries them as Retry-After).
  int retryAfterSeconds = 0;
  // What soap holds of Limits::replyMemory, until the reply is destroyed.
  ReplyMemoryCharge memory;
  // Set on every fault an engine gives for a query; none for a rowset and
  // for the hub's other answers.
  std::optional<StatementRefusal> refusal;
};

// Rolls back a write that a killed writer left unfinished in the store,
// which a read-only connection may not do.  Throws std::runtime_error when
// it cannot.
using StoreRecovery = std::function<void()>;

class Engine {
public:
  // Opens the store at path read-only for queries.  Throws std::runtime_error
  // with a clear message when the file is missing or not a hub store.
  //
  // A PostgreSQL connection string ("postgresql://..." or libpq's
  // key=value form, store_address.h) opens the PostgreSQL engine instead:
  // the same answers, statements checked by the hub's gate before they
  // reach the server (docs/scale-out.md); recover is not used there.
  //
  // A statement that finds an unfinished write in the store calls recover,
  // when given, and runs once more; without it (or should it fail) the
  // statement is answered 500 with the store's message.
  static std::unique_ptr<Engine> open(const std::string &path, const Limits &limits = {},
                                      StoreRecovery recover = {});
  virtual ~Engine() = default;

  // Executes the SELECT of a query envelope (POST /soap body) as execute()
  // does; an envelope that holds none is answered 400.  Never throws for
  // bad input: a refused or failed request comes back as a fault.
  virtual Reply query(std::string_view soapRequest);

  // Executes one statement given as plain text (entities already decoded),
  // under the same rules as query().  For tools and tests that have no
  // envelope to hand.
  virtual Reply execute(std::string_view statement) = 0;

  // Stops every statement now running (each answers with a fault) and every
  // statement started later, for a prompt shutdown.  Safe from any thread.
  virtual void interrupt() = 0;
};

// The query envelope for a statement (used by the host).  The statement is
// placed as it stands; callers check it is XML character data.
std::string buildQueryEnvelope(std::string_view statement);

} // namespace monhub

#endif
