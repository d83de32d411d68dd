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

// Creates a new store at path, readable and writable by its owner only.
// Throws StoreError when path exists (an empty file excepted) or cannot be
// written; a half-made file is removed.
void initStore(const std::string &path);

// Opens an existing store read-write.  A write that a killed process left
// unfinished is rolled back here.  Throws StoreError with a clear message.
Connection openStoreForWriting(const std::string &path);

// Rolls back, through the read-write connection of store and under its
// lock, a write that a killed process left unfinished since it was opened;
// the read-only connections may not.  Throws StoreError when the store
// cannot be read.
void rollBackUnfinishedWrite(LockedConnection &store);

} // namespace monhub

#endif
