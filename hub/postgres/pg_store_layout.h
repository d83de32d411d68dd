/*
 * Where the hub's tables live in a PostgreSQL store.
 *
 * The plug-ins name the tables Q7SRV.INODESTS and WPT.WPTDPLY without
 * quotes, which PostgreSQL folds to lower case: the schemas, tables and
 * columns are made in lower case (q7srv.inodests), so that the plug-ins'
 * texts find them as they stand.  Text columns compare bytewise (COLLATE
 * "C"), as SQLite's do, so that ORDER BY orders rows as the SQLite hub
 * does and LIKE prefixes can use the indexes.
 *
 * Users and sessions live in a schema of their own, monhub_credentials,
 * on which the query role has no right at all.  The layout version is
 * the comment of each schema ("monhub store layout 1", "monhub credentials
 * layout 1"), which every role can read, the query role included.
 */
#ifndef MONHUB_PG_STORE_LAYOUT_H
#define MONHUB_PG_STORE_LAYOUT_H

#include <string>

#include "pg_connection.h"

namespace monhub::pg {

constexpr const char *kNodeSchema = "q7srv";
constexpr const char *kNodeTable = "q7srv.inodests";
constexpr const char *kDeploySchema = "wpt";
constexpr const char *kDeployTable = "wpt.wptdply";
constexpr const char *kCredentialsSchema = "monhub_credentials";

constexpr int kStoreLayoutVersion = 1;
constexpr int kCredentialsLayoutVersion = 1;

// The login role that runs client statements, unless init is told another.
constexpr const char *kDefaultQueryRole = "monhub_query";

// The store's layout version, 0 when the database holds no hub store.
// Throws Error when the database cannot be read, or its comment is not one
// of monhub's.
int storeLayoutVersion(Connection &conn);

// Throws Error, with what to do, unless conn's database is a hub store of
// this layout.  what names the store in the message.
void checkIsStore(Connection &conn, const std::string &what);

// The query role init granted the hub's tables to.  Needs a connection
// that may read the credentials schema (the admin's).
std::string queryRoleOf(Connection &admin);

} // namespace monhub::pg

#endif
