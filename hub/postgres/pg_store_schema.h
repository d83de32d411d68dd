/*
 * Creating a hub store in a PostgreSQL database (monhub init).
 *
 * The admin connection (the store string of monhub's commands) makes the
 * schemas, tables and indexes of pg_store_layout.h, the credentials
 * schema, and the login role that client statements run as: USAGE on the
 * two schemas and SELECT on the two tables, and nothing else (no right on
 * the credentials schema, no CREATE or TEMP anywhere, read-only
 * transactions by default).  It must own the database and may create
 * roles (or be a superuser).
 */
#ifndef MONHUB_PG_STORE_SCHEMA_H
#define MONHUB_PG_STORE_SCHEMA_H

#include <string>
#include <string_view>
#include <vector>

#include "pg_connection.h"

namespace monhub::pg {

// A role name init takes: 1 to 63 lower-case letters, digits and '_', a
// letter or '_' first, so that it means the same quoted or not.
bool isValidRoleName(std::string_view name);

struct InitReport {
  bool roleCreated = false;       // the query role was made, not found
  std::vector<std::string> notes; // what the operator should still do
};

// Makes the hub store in admin's database, in one transaction: nothing is
// left of a failed init.  queryRole is made when missing (LOGIN, no
// password: give it one, or another way to authenticate, yourself); a role
// that exists is taken only when it has no attribute beyond LOGIN and
// belongs to no other role.  Throws Error with what went wrong: the
// database holds a store already, a bad or too mighty role, too few rights.
InitReport initStore(Connection &admin, const std::string &queryRole);

} // namespace monhub::pg

#endif
