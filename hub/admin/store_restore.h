/*
 * Restoring an SQLite hub store from a backup (monhub restore): the
 * backup's store and credentials file written over those of the store in
 * place, through SQLite's online backup interface, each in one write
 * transaction under SQLite's own locks.  A hub serving the store goes on
 * serving and answers from the restored rows from then on; its clients'
 * sessions end with the restore (a backup holds none).
 */
#ifndef MONHUB_STORE_RESTORE_H
#define MONHUB_STORE_RESTORE_H

#include <functional>
#include <string>

#include "store_backup.h"

namespace monhub {

// Checks the backup at backupPath and its credentials file (a hub store
// and credentials file of this layout, PRAGMA integrity_check) before
// anything is written, then replaces the contents of the store at
// storePath with the backup's, and those of its credentials file with the
// backup's users.  The store may be missing (it is made, owner-only), or
// must be a hub store of any layout, a file of the user's own.  Each file
// is replaced in one transaction: a restore that fails or is stopped
// leaves the file it was writing as it was (when the credentials fail
// after the store was restored, the message says so, and running it again
// completes it).  stop is asked until the store is restored; the
// credentials are then restored whatever it says.  Throws StoreError, or
// CopyStopped.
StoreContents restoreStore(const std::string &backupPath, const std::string &storePath,
                           const std::function<bool()> &stop = {});

} // namespace monhub

#endif
