/*
 * The hub store's schema on PostgreSQL: the same tables, columns, types
 * and indexes as the SQLite store (hub/admin/store_schema.cpp), under
 * names the plug-ins' unquoted texts resolve to (pg_store_layout.h).
 */
#include "pg_store_schema.h"

#include "hub_sql.h"
#include "pg_store_layout.h"

namespace monhub::pg {

namespace {

// SQLite's INTEGER holds 64 bits: bigint.  Cells are bytewise text.
const char kStoreSchema[] = R"sql(
CREATE SCHEMA q7srv;
CREATE TABLE q7srv.inodests(
  node     text COLLATE "C" NOT NULL PRIMARY KEY,
  product  text COLLATE "C" NOT NULL,
  hostaddr text COLLATE "C" NOT NULL DEFAULT '',
  q7online text COLLATE "C" NOT NULL DEFAULT 'N',
  version  text COLLATE "C" NOT NULL DEFAULT '',
  reserved text COLLATE "C" NOT NULL DEFAULT '',
  thrunode text COLLATE "C" NOT NULL DEFAULT ''
);
CREATE INDEX inodests_product ON q7srv.inodests(product);
CREATE INDEX inodests_hostaddr ON q7srv.inodests(hostaddr);
CREATE INDEX inodests_thrunode ON q7srv.inodests(thrunode);
CREATE SCHEMA wpt;
CREATE TABLE wpt.wptdply(
  gtransid   text COLLATE "C" NOT NULL,
  retval     bigint NOT NULL,
  retmsgid   text COLLATE "C" NOT NULL DEFAULT '',
  retmsgparm text COLLATE "C" NOT NULL DEFAULT '',
  targetmsn  text COLLATE "C" NOT NULL,
  nodeid     text COLLATE "C" NOT NULL,
  product    text COLLATE "C" NOT NULL,
  command    bigint NOT NULL
);
CREATE INDEX wptdply_target ON wpt.wptdply(targetmsn, nodeid, product, command);
COMMENT ON SCHEMA q7srv IS 'monhub store layout 1';

CREATE SCHEMA monhub_credentials;
CREATE TABLE monhub_credentials.users(
  name       text COLLATE "C" NOT NULL PRIMARY KEY,
  salt       bytea NOT NULL,
  hash       bytea NOT NULL,
  iterations integer NOT NULL,
  created    bigint NOT NULL
);
CREATE TABLE monhub_credentials.sessions(
  token_hash bytea NOT NULL PRIMARY KEY,
  user_name  text COLLATE "C" NOT NULL
             REFERENCES monhub_credentials.users(name) ON DELETE CASCADE,
  created    bigint NOT NULL,
  expires    bigint NOT NULL
);
CREATE INDEX sessions_user ON monhub_credentials.sessions(user_name);
CREATE INDEX sessions_expires ON monhub_credentials.sessions(expires);
CREATE TABLE monhub_credentials.query_role(name text NOT NULL);
COMMENT ON SCHEMA monhub_credentials IS 'monhub credentials layout 1';

-- Nobody but the owner makes or uses anything outside the hub's schemas.
REVOKE ALL ON SCHEMA public FROM PUBLIC;
REVOKE ALL ON SCHEMA monhub_credentials FROM PUBLIC;
)sql";

// Only the owner of pg_catalog's functions (a superuser) may revoke them.
const char kNoLargeObjects[] = R"sql(
REVOKE EXECUTE ON FUNCTION lo_creat(integer), lo_create(oid), lo_from_bytea(oid, bytea),
  lo_open(oid, integer), lo_put(oid, bigint, bytea), lo_get(oid), lo_get(oid, bigint, integer),
  lo_unlink(oid) FROM PUBLIC;
)sql";

constexpr const char *kPrivilegedAttributes[][2] = {
    {"rolsuper", "a superuser"},
    {"rolcreaterole", "may create roles"},
    {"rolcreatedb", "may create databases"},
    {"rolreplication", "may replicate"},
    {"rolbypassrls", "bypasses row security"},
};

// A role that exists is taken only when it can do nothing beyond logging
// in: no attribute, no membership (pg_read_server_files and the like).
void checkExistingRole(Connection &admin, const std::string &role) {
  Result attributes =
      admin.exec("SELECT rolsuper, rolcreaterole, rolcreatedb, rolreplication, rolbypassrls "
                 "FROM pg_roles WHERE rolname = $1",
                 Params().text(role));
  for (int i = 0; i < 5; ++i)
    if (attributes.text(0, i) == "t")
      throw Error("the role " + role + " " + kPrivilegedAttributes[i][1] +
                  "; client statements need a role that may only read the hub's tables: give "
                  "--query-role a new name, and monhub init makes it");
  Result memberships = admin.exec("SELECT string_agg(g.rolname, ', ') FROM pg_auth_members m "
                                  "JOIN pg_roles g ON g.oid = m.roleid "
                                  "JOIN pg_roles r ON r.oid = m.member WHERE r.rolname = $1",
                                  Params().text(role));
  if (!memberships.isNull(0, 0))
    throw Error("the role " + role + " is a member of " + std::string(memberships.text(0, 0)) +
                "; client statements need a role with no rights but the hub's tables");
}

} // namespace

bool isValidRoleName(std::string_view name) {
  if (name.empty() || name.size() > 63)
    return false;
  if (!((name[0] >= 'a' && name[0] <= 'z') || name[0] == '_'))
    return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
      return false;
  return name.rfind("pg_", 0) != 0;
}

InitReport initStore(Connection &admin, const std::string &queryRole) {
  if (!isValidRoleName(queryRole))
    throw Error("\"" + queryRole +
                "\" is not a role name monhub takes (1 to 63 lower-case letters, digits and "
                "'_', not beginning with a digit or pg_)");
  InitReport report;
  Transaction transaction(admin);
  if (storeLayoutVersion(admin) != 0)
    throw Error("the database already holds a hub store; give a new database or drop its "
                "schemas q7srv, wpt and monhub_credentials first");
  Result who = admin.exec("SELECT current_user, current_database(), "
                          "(SELECT rolsuper FROM pg_roles WHERE rolname = current_user), "
                          "EXISTS (SELECT FROM pg_roles WHERE rolname = $1)",
                          Params().text(queryRole));
  if (who.text(0, 0) == queryRole)
    throw Error("the query role " + queryRole +
                " is the role of this connection; client statements need a role of their own");
  const std::string database = admin.quoteIdentifier(who.text(0, 1));
  const bool superuser = who.text(0, 2) == "t";
  const std::string role = admin.quoteIdentifier(queryRole);
  if (who.text(0, 3) == "t") {
    checkExistingRole(admin, queryRole);
  } else {
    admin.exec(("CREATE ROLE " + role + " LOGIN NOINHERIT").c_str());
    report.roleCreated = true;
  }

  admin.exec(kStoreSchema);
  admin.exec("INSERT INTO monhub_credentials.query_role(name) VALUES ($1)",
             Params().text(queryRole));
  // The role may connect, read the two tables, and nothing more; the
  // database is the hub's, so no one else gets TEMP or CONNECT by default.
  const std::string grants = "REVOKE ALL ON DATABASE " + database + " FROM PUBLIC;" +
                             "GRANT CONNECT ON DATABASE " + database + " TO " + role + ";" +
                             "GRANT USAGE ON SCHEMA q7srv, wpt TO " + role + ";" +
                             "GRANT SELECT ON q7srv.inodests, wpt.wptdply TO " + role + ";";
  admin.exec(grants.c_str());
  // Defaults of the role's sessions in this database, behind the gate:
  // reads only, nothing found through a search path, and bounds on work.
  const std::string settings = "ALTER ROLE " + role + " IN DATABASE " + database + " SET ";
  for (const char *setting :
       {"default_transaction_read_only = on", "search_path = ''", "statement_timeout = '5min'",
        "idle_in_transaction_session_timeout = '1min'", "work_mem = '16MB'",
        "lock_timeout = '10s'"})
    admin.exec((settings + setting).c_str());
  if (superuser) {
    admin.exec((settings + "temp_file_limit = '1GB'").c_str());
    // Large objects are the one place outside the schemas where any role
    // may store or read data; the hub keeps none.
    admin.exec(kNoLargeObjects);
  } else {
    report.notes.push_back(
        "the temporary files of " + queryRole +
        " are not bounded, as only a superuser may bound them: run, as one, "
        "ALTER ROLE " +
        role + " IN DATABASE " + database +
        " SET temp_file_limit = '1GB'; and REVOKE EXECUTE ON the large object functions "
        "lo_creat, lo_create, lo_from_bytea, lo_open, lo_put, lo_get and lo_unlink "
        "FROM PUBLIC");
  }
  // The hub's dialect for the query role's statements (hub_sql.h).
  installHubSql(admin, queryRole);
  transaction.commit();
  return report;
}

} // namespace monhub::pg
