/*
 * The users and sessions of a PostgreSQL store, in its schema
 * monhub_credentials (pg_store_layout.h), through the admin connection
 * string: the query role has no right there.  Several monhub processes
 * share them: each call is one statement or one transaction on the
 * server, with nothing kept in the process between calls.
 *
 * A server that cannot be reached, or one restarting, throws StoreError
 * with busy() true (a remote hub answers 503), and the next call connects
 * anew.
 */
#ifndef MONHUB_PG_CREDENTIALS_H
#define MONHUB_PG_CREDENTIALS_H

#include <string>

#include "credential_backend.h"
#include "pg_connection_pool.h"

namespace monhub {

class PgCredentials : public CredentialBackend {
public:
  // Connects when first used; conninfo names a hub store's database.
  explicit PgCredentials(const std::string &conninfo);

  bool addUser(const std::string &name, const PasswordHash &hash, std::int64_t created) override;
  bool setPassword(const std::string &name, const PasswordHash &hash) override;
  bool removeUser(const std::string &name) override;
  std::vector<std::string> userNames() override;
  std::optional<PasswordHash> passwordOf(const std::string &name) override;
  void openSession(const std::string &tokenHash, const std::string &user, std::int64_t created,
                   std::int64_t expires) override;
  std::optional<std::string> sessionUser(const std::string &tokenHash, std::int64_t now) override;
  bool endSession(const std::string &tokenHash, std::int64_t now) override;

private:
  // Runs work on a pooled connection, its failures as StoreError.
  template <typename Work> auto run(const char *what, Work &&work);

  pg::ConnectionPool pool_;
};

} // namespace monhub

#endif
