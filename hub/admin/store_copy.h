/*
 * Copying a hub store into another (monhub copy): SQLite to PostgreSQL,
 * PostgreSQL to SQLite, or either to its own kind.  Everything a store
 * holds goes across: the nodes, the deployment results, the users with
 * their password hashes and the sessions (which stay valid, as only their
 * tokens' hashes are kept, and those are copied as they are).
 */
#ifndef MONHUB_STORE_COPY_H
#define MONHUB_STORE_COPY_H

#include <cstddef>

#include "store_address.h"

namespace monhub {

struct CopyReport {
  std::size_t nodes = 0;
  std::size_t deployments = 0;
  std::size_t users = 0;
  std::size_t sessions = 0;
};

// Copies from into to (the tables, users, sessions and the record of the
// last imports), which must be a store made by monhub init and
// hold nothing yet (no node, deployment result, user or session), so that
// nothing of its own is lost.  The source is read in one snapshot and the
// destination written in one transaction: a copy that fails or is killed
// leaves the destination empty.  Throws StoreError or pg::Error saying
// what failed.
CopyReport copyStore(const StoreAddress &from, const StoreAddress &to);

} // namespace monhub

#endif
