/*
 * Users and sessions in monhub_credentials.users and .sessions; a user's
 * sessions go with the user (ON DELETE CASCADE).  The statements that run
 * on every request are prepared once per connection.
 */
#include "pg_credentials.h"

#include <sqlite3.h>

#include "sqlite_handles.h"

namespace monhub {

namespace {

// Keeps users and their sessions in PostgreSQL. Every public method hands its statements as a
// lambda to run, which borrows a connection from the pool and turns database errors into
// StoreError. The two statements named here must be prepared on a connection before execPrepared
// can use them, which is why the pool gets prepareStatements. Sessions are found by the hash of
// their token.
constexpr const char *kLookUpSession = "look_up_session";
constexpr const char *kPasswordOf = "password_of";

void prepareStatements(pg::Connection &conn) {
  // A session is over in the very second it expires: with expires 1000 it is found at 999 and no
  // longer at 1000.
  conn.prepare(kLookUpSession, "SELECT user_name FROM monhub_credentials.sessions "
                               "WHERE token_hash = $1 AND expires > $2");
  conn.prepare(kPasswordOf, "SELECT salt, hash, iterations FROM monhub_credentials.users "
                            "WHERE name = $1");
}

// Fills $1 to $4 in the order name, salt, hash, iterations. Both statements that use it number
// their parameters this way, and addUser appends created as $5.
pg::Params hashParams(const std::string &name, const PasswordHash &hash) {
  pg::Params params;
  params.text(name).bytes(hash.salt).bytes(hash.hash).integer(hash.iterations);
  return params;
}

} // namespace

PgCredentials::PgCredentials(const std::string &conninfo)
    : pool_(conninfo, 16, prepareStatements) {}

// The return type is deduced from the body, so this definition has to stand above the methods that
// call it. The result is whatever the lambda returns; what names the failed action at the start of
// the error message.
template <typename Work> auto PgCredentials::run(const char *what, Work &&work) {
  try {
    return pool_.run(std::forward<Work>(work));
  } catch (const pg::Error &e) {
    // A server out of reach is answered 503: a later request may find it
    // back.
    throw StoreError(std::string(what) + ": " + e.what(),
                     e.unavailable() ? StoreError::kUnreachable : 0);
  }
}

bool PgCredentials::addUser(const std::string &name, const PasswordHash &hash,
                            std::int64_t created) {
  return run("cannot add a user", [&](pg::Connection &conn) {
    try {
      conn.exec("INSERT INTO monhub_credentials.users(name, salt, hash, iterations, created) "
                "VALUES ($1, $2, $3, $4, $5)",
                hashParams(name, hash).integer(created));
    } catch (const pg::Error &e) {
      // The insert itself finds out whether the name is taken, so two monhubs adding the same user
      // at once cannot both succeed. Any other error goes on to run.
      if (e.sqlstate() == pg::kUniqueViolation)
        return false;
      throw;
    }
    return true;
  });
}

bool PgCredentials::setPassword(const std::string &name, const PasswordHash &hash) {
  return run("cannot change a password", [&](pg::Connection &conn) {
    // The new password and the end of the user's sessions take effect together, so no session
    // opened under the old password outlives a committed change.
    pg::Transaction transaction(conn);
    const pg::Result updated =
        conn.exec("UPDATE monhub_credentials.users SET salt = $2, hash = $3, iterations = $4 "
                  "WHERE name = $1",
                  hashParams(name, hash));
    // No such user: there is nothing to commit.
    if (updated.affectedRows() == 0)
      return false;
    conn.exec("DELETE FROM monhub_credentials.sessions WHERE user_name = $1",
              pg::Params().text(name));
    transaction.commit();
    return true;
  });
}

bool PgCredentials::removeUser(const std::string &name) {
  return run("cannot remove a user", [&](pg::Connection &conn) {
    return conn.exec("DELETE FROM monhub_credentials.users WHERE name = $1",
                     pg::Params().text(name))
               .affectedRows() > 0;
  });
}

std::vector<std::string> PgCredentials::userNames() {
  return run("cannot list the users", [&](pg::Connection &conn) {
    const pg::Result rows = conn.exec("SELECT name FROM monhub_credentials.users ORDER BY name");
    std::vector<std::string> names;
    for (int i = 0; i < rows.rows(); ++i)
      names.emplace_back(rows.text(i, 0));
    return names;
  });
}

std::optional<PasswordHash> PgCredentials::passwordOf(const std::string &name) {
  // The return type is spelled out because the lambda returns both std::nullopt and a
  // PasswordHash, from which none could be deduced.
  return run("cannot read the users", [&](pg::Connection &conn) -> std::optional<PasswordHash> {
    const pg::Result row = conn.execPrepared(kPasswordOf, pg::Params().text(name));
    if (row.rows() == 0)
      return std::nullopt;
    PasswordHash stored;
    // Columns are read by position, in the order in which kPasswordOf selects them.
    stored.salt = row.bytes(0, 0);
    stored.hash = row.bytes(0, 1);
    stored.iterations = static_cast<int>(row.integer(0, 2));
    return stored;
  });
}

void PgCredentials::openSession(const std::string &tokenHash, const std::string &user,
                                std::int64_t created, std::int64_t expires) {
  run("cannot open a session", [&](pg::Connection &conn) {
    // Expired sessions are cleared out at each login, with created serving as the current time.
    // The purge takes expires <= created, the exact opposite of the lookup's condition, so it
    // never removes a session that is still valid.
    pg::Transaction transaction(conn);
    // Logins on several monhubs purge at once: each takes the rows no
    // other holds, so that none waits for another (or deadlocks with it).
    conn.exec("DELETE FROM monhub_credentials.sessions WHERE token_hash IN ("
              "SELECT token_hash FROM monhub_credentials.sessions WHERE expires <= $1 "
              "FOR UPDATE SKIP LOCKED)",
              pg::Params().integer(created));
    conn.exec("INSERT INTO monhub_credentials.sessions(token_hash, user_name, created, expires) "
              "VALUES ($1, $2, $3, $4)",
              pg::Params().bytes(tokenHash).text(user).integer(created).integer(expires));
    transaction.commit();
  });
}

std::optional<std::string> PgCredentials::sessionUser(const std::string &tokenHash,
                                                      std::int64_t now) {
  return run("cannot read the sessions", [&](pg::Connection &conn) -> std::optional<std::string> {
    const pg::Result row =
        conn.execPrepared(kLookUpSession, pg::Params().bytes(tokenHash).integer(now));
    if (row.rows() == 0)
      return std::nullopt;
    return std::string(row.text(0, 0));
  });
}

// Returns true only if a live session was ended. An expired one gives false and its row stays
// until a later login purges it.
bool PgCredentials::endSession(const std::string &tokenHash, std::int64_t now) {
  return run("cannot end a session", [&](pg::Connection &conn) {
    return conn.exec("DELETE FROM monhub_credentials.sessions "
                     "WHERE token_hash = $1 AND expires > $2",
                     pg::Params().bytes(tokenHash).integer(now))
               .affectedRows() > 0;
  });
}

} // namespace monhub
