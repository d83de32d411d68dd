/*
 * Converting a store of layout 1, which kept the users and sessions of the
 * remote hub in the store itself, to the current layout, which keeps them
 * in the credentials file beside it (credential_store.h).
 */
#ifndef MONHUB_STORE_UPGRADE_H
#define MONHUB_STORE_UPGRADE_H

#include <string>

#include <sqlite3.h>

namespace monhub {

// When db (a read-write connection to the store at path) is a store of
// layout 1, moves its users and sessions into the credentials file and
// makes it a store of the current layout, in one transaction over both
// files: a conversion that is killed leaves the old store as it was, and
// running it again completes it.  The pages the credentials leave are
// overwritten with zeros.  Whether it converted; throws StoreError.
bool upgradeStoreLayout(sqlite3 *db, const std::string &path);

} // namespace monhub

#endif
