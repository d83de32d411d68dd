/*
 * The embedded hub: the hub engine in process, on the database of --db or
 * MONCLI_DB.  The user is authorised when they can read the database; the
 * store is opened at the first query.
 */
#include <cerrno>
#include <cstring>
#include <exception>

#include <sys/stat.h>
#include <unistd.h>

#include "exchange_status.h"
#include "hub_connection.h"
#include "moncli_exit_codes.h"
#include "monhub/engine.h"
#include "problem_report.h"

namespace moncli {
namespace {

class EmbeddedHub : public HubConnection {
public:
  explicit EmbeddedHub(std::string path) : m_path(std::move(path)) {}

  bool isAuthorised(std::string &problem) override {
    if (absent()) {
      m_missing = true;
      return false;
    }
    struct stat info;
    if (stat(m_path.c_str(), &info) != 0 || access(m_path.c_str(), R_OK) != 0) {
      problem = "cannot read the hub database " + m_path + ": " + std::strerror(errno) +
                " (set it with --db or MONCLI_DB; monhub init creates one)";
      return false;
    }
    if (!S_ISREG(info.st_mode)) {
      problem = "the hub database " + m_path + " is not a file";
      return false;
    }
    return true;
  }

  Exchange query(std::string_view statement) override {
    Exchange exchange;
    std::string envelope;
    if (!buildCheckedEnvelope(statement, envelope, exchange))
      return exchange;
    if (!m_engine && absent()) {
      m_missing = true;
      exchange.status = kExchangeUnreachable;
      exchange.problem = "there is no hub database at " + m_path;
      return exchange;
    }
    if (!m_engine) {
      try {
        m_engine = monhub::Engine::open(m_path);
      } catch (const std::exception &error) {
        exchange.status = kExchangeUnreachable;
        exchange.problem = "cannot open " + description() + ": " + error.what();
        return exchange;
      }
    }
    try {
      monhub::Reply reply = m_engine->query(envelope);
      return exchangeOf(reply.httpStatus, std::move(reply.soap), description());
    } catch (const std::exception &error) {
      exchange.status = kExchangeUnreachable;
      exchange.problem = description() + " failed: " + error.what();
      return exchange;
    }
  }

  std::string description() const override { return "the embedded hub (" + m_path + ")"; }

  // A database that is not there is no question of rights: the user is told
  // how to make one, with a status of its own.  One that is there but
  // cannot be read stays a refusal (isAuthorised).
  int unusable(std::string &problem) const override {
    if (!m_missing)
      return 0;
    problem = "there is no hub database at " + printable(m_path) +
              "; make one with \"monhub init " + printable(m_path) +
              "\" and fill it with \"monhub import " + printable(m_path) +
              " NODES.csv\" (scripts/demo makes one of the sample data), name another with --db "
              "PATH or MONCLI_DB, or ask a remote hub with --hub URL";
    return kExitNoDatabase;
  }

private:
  // No file at the path, or a path through something that is no directory.
  bool absent() const {
    struct stat info;
    return stat(m_path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
  }

  std::string m_path;
  std::unique_ptr<monhub::Engine> m_engine;
  bool m_missing = false; // the command found no database at m_path
};

} // namespace

std::unique_ptr<HubConnection> makeEmbeddedHub(const Settings &settings) {
  return std::make_unique<EmbeddedHub>(settings.databasePath);
}

} // namespace moncli
