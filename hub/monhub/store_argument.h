/*
 * The STORE argument of monhub's commands: an SQLite path or a PostgreSQL
 * connection string (store_address.h).  A connection string monhub
 * refuses (one that holds a password) is a mistake on the command line.
 */
#ifndef MONHUB_STORE_ARGUMENT_H
#define MONHUB_STORE_ARGUMENT_H

#include "command_line.h"
#include "store_address.h"

namespace monhub {

inline StoreAddress storeArgument(const std::string &argument) {
  try {
    return parseStoreAddress(argument);
  } catch (const StoreAddressError &e) {
    throw UsageError(e.what());
  }
}

// The name of the store in monhub's messages: the path, or the PostgreSQL
// database without anything secret.
inline std::string storeName(const StoreAddress &store) {
  return store.postgres() ? describePostgresStore(store.text) : store.text;
}

} // namespace monhub

#endif
