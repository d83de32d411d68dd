/*
 * The credentials file of a store: the users and sessions of a remote hub.
 *
 * It lives beside the store (credentialsPathOf in store_layout.h) and is
 * opened only by the login, session and user code, never by a query
 * connection, so that no client statement can reach a password or session
 * hash whatever it is made of.  Readable and writable by its owner only.
 */
#ifndef MONHUB_CREDENTIAL_STORE_H
#define MONHUB_CREDENTIAL_STORE_H

#include <cstdint>
#include <string>

#include "sqlite_handles.h"

namespace monhub {

// PRAGMA application_id of a credentials file ("MONC"), and the version of
// its layout.
constexpr std::int32_t kCredentialsApplicationId = 0x4D4F4E43;
constexpr int kCredentialsLayoutVersion = 1;

// Makes sure the credentials file at path exists, is the user's own and
// private, and holds the users and sessions tables: an empty or missing
// file gets them.  Throws StoreError when it is something else.
void prepareCredentialsFile(const std::string &path);

// Throws StoreError unless db's main database is a credentials file of
// the layout this build reads; path only names it in the message.
void checkIsCredentials(sqlite3 *db, const std::string &path);

// Opens the credentials of the store at storePath read-write, foreign keys
// on.  The store itself is opened for writing first, which converts a
// store of the older layout (store_upgrade.h) and rolls back a killed
// writer's work; a store without a credentials file gets an empty one.
// Throws StoreError with a clear message.
Connection openCredentialsForWriting(const std::string &storePath);

} // namespace monhub

#endif
