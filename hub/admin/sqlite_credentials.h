/*
 * The users and sessions of an SQLite store, in its credentials file
 * (credential_store.h), through the read-write connection the server
 * shares between its threads.  Session checks run on read-only
 * connections of their own, kept for reuse, so that they do not queue
 * behind one another or behind a login.
 */
#ifndef MONHUB_SQLITE_CREDENTIALS_H
#define MONHUB_SQLITE_CREDENTIALS_H

#include <memory>
#include <mutex>
#include <vector>

#include "credential_backend.h"
#include "locked_connection.h"

namespace monhub {

class SqliteCredentials : public CredentialBackend {
public:
  // The read-only connections of the checks open the file of store's main
  // database; throws StoreError when it is in memory.
  explicit SqliteCredentials(LockedConnection &store);
  ~SqliteCredentials() override;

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
  struct Reader; // a read-only connection and its prepared lookup

  std::unique_ptr<Reader> acquireReader();
  void releaseReader(std::unique_ptr<Reader> reader);

  LockedConnection &store_;
  const std::string path_;
  std::mutex readersMutex_;
  std::vector<std::unique_ptr<Reader>> idleReaders_;
};

} // namespace monhub

#endif
