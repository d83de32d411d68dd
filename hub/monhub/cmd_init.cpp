/*
 * monhub init STORE
 */
#include <cstdio>

#include "command_line.h"
#include "commands.h"
#include "exit_codes.h"
#include "pg_store_layout.h"
#include "pg_store_schema.h"
#include "store_argument.h"
#include "store_schema.h"

namespace monhub {

// Creates a hub store of one of two kinds, chosen by the form of the single positional argument.
// For a connection string, runInit settles and checks the role name, then initPostgres connects
// and has pg::initStore do the work. For a file, initStore is called directly. Usage errors are
// thrown before a connection is opened or a file is made.
const char kInitHelp[] =
    "usage: monhub init DB\n"
    "       monhub init CONNINFO [--query-role NAME]\n\n"
    "Creates the hub store DB, a new SQLite file with empty node status\n"
    "(Q7SRV.INODESTS) and deployment (WPT.WPTDPLY) tables, and beside it\n"
    "DB.credentials for the users and sessions of monhub serve.  Both are\n"
    "readable by their owner only.  Neither may exist yet (an empty file of\n"
    "your own is taken); a symbolic link is refused.\n\n"
    "Given a PostgreSQL connection string (postgresql://HOST/DB or\n"
    "\"host=HOST dbname=DB\"), creates the same tables in that database, the\n"
    "schema monhub_credentials for users and sessions, and the login role that\n"
    "client statements run as (--query-role, default monhub_query; made when\n"
    "missing, without a password): it may read the two tables and nothing\n"
    "else.  The connection's role must own the database and may create roles.\n"
    "Passwords come from libpq's password file (~/.pgpass, PGPASSFILE), a\n"
    "service file or PGPASSWORD, never from the command line.\n";

namespace {

// Expects a queryRole that has passed pg::isValidRoleName, which runInit sees to; it is not
// checked again here.
int initPostgres(const StoreAddress &store, const std::string &queryRole) {
  pg::Connection admin = pg::Connection::open(store.text);
  const pg::InitReport report = pg::initStore(admin, queryRole);
  std::printf("created hub store %s; client statements run as the role %s%s\n",
              storeName(store).c_str(), queryRole.c_str(),
              report.roleCreated ? " (made now, without a password)" : "");
  // Notes follow the success line on standard output and leave the exit status at kExitOk.
  for (const std::string &note : report.notes)
    std::printf("note: %s\n", note.c_str());
  return kExitOk;
}

} // namespace

int runInit(const Args &args) {
  CommandLine line(args, {"query-role"});
  line.expectPositionals({"DB"});
  const StoreAddress store = storeArgument(line.positional(0));
  // Kept optional, without its default, so that the SQLite path can tell an option given from one
  // left out.
  const auto queryRole = line.option("query-role");
  if (store.postgres()) {
    const std::string role = queryRole.value_or(pg::kDefaultQueryRole);
    // The default name passes through the same check as a given one. By the rule in the message,
    // hub_query1 is taken, while 1hub and pg_hub are refused.
    if (!pg::isValidRoleName(role))
      throw UsageError("--query-role \"" + role +
                       "\" is not a role name monhub takes (1 to 63 lower-case letters, digits "
                       "and '_', not beginning with a digit or pg_)");
    return initPostgres(store, role);
  }
  if (queryRole)
    throw UsageError("--query-role is for a PostgreSQL store only");
  initStore(store.text);
  std::printf("created hub store %s\n", store.text.c_str());
  return kExitOk;
}

} // namespace monhub
