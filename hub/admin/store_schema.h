/*
 * Creating a hub store and opening it for the hub's own writes (imports,
 * users, sessions).  See store_layout.h for what a store holds.
 */
#ifndef MONHUB_STORE_SCHEMA_H
#define MONHUB_STORE_SCHEMA_H

#include <string>

#include "locked_connection.h"
#include "sqlite_handles.h"

namespace monhub {

// Creates a new store at path and its credentials file beside it, both
// readable and writable by their owner only.  Throws StoreError when either
// exists (an empty file of the user's own excepted), is a symbolic link or
// cannot be written; half-made files are removed.
void initStore(const std::string &path);

// Opens an existing store read-write.  A write that a killed process left
// unfinished is rolled back here, and a store of the older layout is
// converted (store_upgrade.h).  Throws StoreError with a clear message.
Connection openStoreForWriting(const std::string &path);

// Opens an existing store read-write as it is, without converting it.
Connection openReadWriteStore(const std::string &path);

// Rolls back, through the read-write connection of store and under its
// lock, a write that a killed process left unfinished since it was opened;
// the read-only connections may not.  Throws StoreError when the store
// cannot be read.
void rollBackUnfinishedWrite(LockedConnection &store);

} // namespace monhub

#endif
