/*
 * monhub upgrade DB
 */
#include <cstdio>

#include "command_line.h"
#include "commands.h"
#include "exit_codes.h"
#include "pg_store_layout.h"
#include "store_argument.h"
#include "store_layout.h"
#include "store_schema.h"
#include "store_upgrade.h"

namespace monhub {

// Brings an SQLite hub store to the current layout, or reports that there was nothing to do. The
// address is classified first: a PostgreSQL store is only checked, while an SQLite file is opened
// for writing, converted if needed and then checked. Failures leave as exceptions, so a normal
// return is kExitOk.
const char kUpgradeHelp[] =
    "usage: monhub upgrade DB\n\n"
    "Converts the hub store DB made by an older monhub, which kept the users and\n"
    "sessions of monhub serve in the store, to the current layout: they move to\n"
    "DB.credentials beside it (readable by its owner only), in one transaction,\n"
    "with no user, session or node lost.  Any command that writes to the store\n"
    "(import, user, serve) does the same on its first use; the embedded hub of\n"
    "moncli reads only converted stores.  A current store is left as it is.\n";

int runUpgrade(const Args &args) {
  CommandLine line(args, {});
  line.expectPositionals({"DB"});
  const std::string &path = line.positional(0);
  const StoreAddress store = storeArgument(path);
  if (store.postgres()) {
    // There has been one layout of a PostgreSQL store so far.
    pg::Connection conn = pg::Connection::open(store.text);
    // A refusal can only come as an exception, which skips the message below.
    pg::checkIsStore(conn, storeName(store));
    std::printf("hub store %s is current\n", storeName(store).c_str());
    return kExitOk;
  }
  Connection db = openReadWriteStore(path);
  const bool converted = upgradeStoreLayout(db.get(), path);
  // Follows the conversion, so it judges the store as upgradeStoreLayout left it, whether or not
  // that changed anything.
  checkIsStore(db.get(), path);
  if (converted)
    std::printf("converted hub store %s: users and sessions are now in %s\n", path.c_str(),
                credentialsPathOf(path).c_str());
  else
    std::printf("hub store %s is current\n", path.c_str());
  return kExitOk;
}

} // namespace monhub
