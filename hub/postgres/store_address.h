/*
 * What a store argument of monhub names: an SQLite file, as it always has,
 * or a PostgreSQL database given by a libpq connection string.
 *
 * A PostgreSQL store is written as a URI ("postgresql://..." or
 * "postgres://...") or in libpq's key=value form ("host=db1 dbname=hub");
 * anything else is a path.  A file whose name begins with "word=" is named
 * by a path with a folder ("./dbname=x").
 *
 * A password is never taken from the string: the arguments of a process
 * are readable by every user of the machine (ps, /proc).  libpq finds it
 * in its own places: the password file (~/.pgpass or PGPASSFILE), a
 * service file (PGSERVICEFILE, ~/.pg_service.conf) or PGPASSWORD.
 */
#ifndef MONHUB_STORE_ADDRESS_H
#define MONHUB_STORE_ADDRESS_H

#include <stdexcept>
#include <string>
#include <string_view>

namespace monhub {

// A store argument monhub refuses, with what to do instead.
class StoreAddressError : public std::invalid_argument {
public:
  using std::invalid_argument::invalid_argument;
};

enum class StoreKind { kSqliteFile, kPostgres };

struct StoreAddress {
  StoreKind kind = StoreKind::kSqliteFile;
  std::string text; // the path, or the connection string
  bool postgres() const { return kind == StoreKind::kPostgres; }
};

// Whether text is written as a PostgreSQL connection string (it may still
// be a bad one).
bool isPostgresConnectionString(std::string_view text);

// What argument names.  Throws StoreAddressError for a connection string
// libpq cannot parse and for one that holds a password.
StoreAddress parseStoreAddress(const std::string &argument);

// A PostgreSQL store for messages: "database D on H:P as U", from what the
// string gives (libpq's defaults fill in the rest when it connects); never
// a password.
std::string describePostgresStore(const std::string &conninfo);

} // namespace monhub

#endif
