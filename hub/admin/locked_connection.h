/*
 * A read-write store connection shared by the threads of the server: each
 * use holds the lock for its few statements only.
 */
#ifndef MONHUB_LOCKED_CONNECTION_H
#define MONHUB_LOCKED_CONNECTION_H

#include <mutex>

#include "sqlite_handles.h"

namespace monhub {

struct LockedConnection {
  explicit LockedConnection(Connection connection) : db(std::move(connection)) {}
  Connection db;
  std::mutex mutex;
};

} // namespace monhub

#endif
