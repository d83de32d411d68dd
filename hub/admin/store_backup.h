/*
 * Backing up an SQLite hub store while it is served (monhub backup): the
 * store and its credentials file, each copied through SQLite's online
 * backup interface (sqlite_online_copy.h) as it was at one moment, into
 * files beside the backup's name that take that name only when complete.
 *
 * The copy keeps the users with their password hashes and none of the
 * sessions: a hub restored from it asks everyone to log in again, and a
 * session that was ended after the backup (a logout, a new password, a
 * removed user) cannot come back with it.
 */
#ifndef MONHUB_STORE_BACKUP_H
#define MONHUB_STORE_BACKUP_H

#include <cstddef>
#include <functional>
#include <string>

#include "sqlite_online_copy.h"

namespace monhub {

// What a backup or a restore holds, counted on the copy it made.
struct StoreContents {
  std::size_t nodes = 0;
  std::size_t deployments = 0;
  std::size_t users = 0;
};

struct BackupReport {
  StoreContents contents;
  OnlineCopyReport store;
  OnlineCopyReport credentials;
};

// Copies the store at storePath (of the current layout) and its
// credentials file into backupPath and credentialsPathOf(backupPath), both
// readable and writable by their owner only.  Each is written under a
// temporary name beside its final one, checked (PRAGMA integrity_check,
// and that it is a hub file of this layout) and then given its name, the
// store last, so that a file under the backup's name is always a whole
// backup.  Refuses an existing file under either name unless replace, and
// either name when it is the store or its credentials file.  stop is asked
// between steps; a backup that fails or is stopped leaves nothing behind.
// Throws StoreError, or CopyStopped.
BackupReport backupStore(const std::string &storePath, const std::string &backupPath, bool replace,
                         const std::function<bool()> &stop = {});

// The rows of the hub's tables in the store db and the users of the
// credentials file credentials.
StoreContents countContents(sqlite3 *store, sqlite3 *credentials);

} // namespace monhub

#endif
