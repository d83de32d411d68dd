/*
 * Telling a store path from a connection string, with libpq's own parser.
 */
#include "store_address.h"

#include <memory>

#include <libpq-fe.h>

namespace monhub {

namespace {

// The option array is libpq's own allocation, so it goes back through PQconninfoFree; as a deleter
// this also covers the paths that throw.
struct OptionsFreer {
  void operator()(PQconninfoOption *options) const { PQconninfoFree(options); }
};
using ParsedOptions = std::unique_ptr<PQconninfoOption, OptionsFreer>;

// Throws StoreAddressError with libpq's reason when conninfo is not one.
ParsedOptions parseConnectionString(const std::string &conninfo) {
  char *error = nullptr;
  ParsedOptions options(PQconninfoParse(conninfo.c_str(), &error));
  if (!options) {
    // A null result with no message is how libpq reports that memory ran out.
    std::string reason = error != nullptr ? error : "out of memory";
    PQfreemem(error);
    // libpq ends its messages with a newline, which would break the exception's one-line text.
    while (!reason.empty() && reason.back() == '\n')
      reason.pop_back();
    throw StoreAddressError("not a valid PostgreSQL connection string: " + reason);
  }
  return options;
}

// The array ends at an entry with a null keyword. An option that is absent or set to nothing gives
// null. The result points into the array and lives only as long as it.
const char *valueOf(const PQconninfoOption *options, std::string_view keyword) {
  for (const PQconninfoOption *option = options; option->keyword != nullptr; ++option)
    if (keyword == option->keyword && option->val != nullptr && option->val[0] != '\0')
      return option->val;
  return nullptr;
}

bool isKeywordCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

} // namespace

bool isPostgresConnectionString(std::string_view text) {
  if (text.rfind("postgresql://", 0) == 0 || text.rfind("postgres://", 0) == 0)
    return true;
  // key=value: a key word (letters and '_'), perhaps spaces, then '='.
  std::size_t at = 0;
  while (at < text.size() && text[at] == ' ')
    ++at;
  // "host=db1" has the key "host" and then '=', so it is a connection string; "./dbname=x" stops
  // at '.' with an empty key, and "hub.db" stops at '.' where '=' is needed, so both are paths.
  const std::size_t keyStart = at;
  while (at < text.size() && isKeywordCharacter(text[at]))
    ++at;
  if (at == keyStart)
    return false;
  while (at < text.size() && text[at] == ' ')
    ++at;
  return at < text.size() && text[at] == '=';
}

StoreAddress parseStoreAddress(const std::string &argument) {
  if (!isPostgresConnectionString(argument))
    return {StoreKind::kSqliteFile, argument};
  ParsedOptions options = parseConnectionString(argument);
  // libpq parses URIs and key=value strings into the same array, so this finds the password of
  // either form.
  if (valueOf(options.get(), "password") != nullptr)
    throw StoreAddressError(
        "the connection string holds a password, which every user of this machine can read "
        "in the list of processes: take it out and put it in the password file (~/.pgpass, "
        "or the file PGPASSFILE names; mode 0600), in a service file (PGSERVICEFILE) or in "
        "PGPASSWORD");
  return {StoreKind::kPostgres, argument};
}

std::string describePostgresStore(const std::string &conninfo) {
  char *error = nullptr;
  ParsedOptions options(PQconninfoParse(conninfo.c_str(), &error));
  PQfreemem(error);
  // A string that does not parse gets only the general name; neither the string nor libpq's
  // message is repeated, as they could show a password.
  if (!options)
    return "PostgreSQL store";
  std::string text = "PostgreSQL store";
  const char *service = valueOf(options.get(), "service");
  const char *dbname = valueOf(options.get(), "dbname");
  const char *host = valueOf(options.get(), "host");
  const char *port = valueOf(options.get(), "port");
  const char *user = valueOf(options.get(), "user");
  if (service != nullptr)
    text += std::string(" of service ") + service;
  if (dbname != nullptr)
    text += std::string(" ") + dbname;
  // The port is shown only beside a host: "host=db1 port=5433 dbname=hub user=ann" becomes
  // "PostgreSQL store hub on db1:5433 as ann".
  if (host != nullptr)
    text += std::string(" on ") + host + (port != nullptr ? std::string(":") + port : "");
  if (user != nullptr)
    text += std::string(" as ") + user;
  return text;
}

} // namespace monhub
