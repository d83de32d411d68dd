/*
 * The hub engine: executes SOAP requests against the hub's SQLite store.
 *
 * monhub serves it over HTTP; moncli runs it in process as the embedded hub.
 * Both exchange exactly the texts of docs/exchange.md.
 */
#ifndef MONHUB_ENGINE_H
#define MONHUB_ENGINE_H

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace monhub {

struct Limits {
  std::size_t maxStatementBytes = 16 * 1024; // longer statements are refused
  std::size_t maxRows = 5'000'000;           // the rowset is cut here (truncated="true")
  int timeoutMs = 30'000;                    // a statement running longer is stopped
};

struct Reply {
  int httpStatus = 200;  // 200 rowset, 400/401/413/500/503 fault
  std::string soap;      // the response envelope
};

class Engine {
public:
  // Opens the store at path read-only for queries.  Throws std::runtime_error
  // with a clear message when the file is missing or not a hub store.
  static std::unique_ptr<Engine> open(const std::string &path, const Limits &limits = {});
  virtual ~Engine() = default;

  // Executes the SELECT of a query envelope (POST /soap body).  Never throws
  // for bad input: a refused or failed request comes back as a fault.
  virtual Reply query(std::string_view soapRequest) = 0;
};

// The query envelope for a statement (used by the host).  The statement is
// placed as it stands; callers check it is XML character data.
std::string buildQueryEnvelope(std::string_view statement);

} // namespace monhub

#endif
