/*
 * monhub query STORE STATEMENT
 */
#include <cstdio>

#include "commands.h"
#include "exit_codes.h"
#include "hub_limits_options.h"
#include "serve_options.h"
#include "store_argument.h"

namespace monhub {

// Runs one statement through the Engine that monhub serve also uses and writes the SOAP reply to
// standard output. The help and the parser both ask the shared option table for
// OptionUse::ServeAndQuery, so the options described and those accepted have one source.
std::string queryHelp() {
  return "usage: monhub query STORE STATEMENT [options]\n\n"
         "Runs STATEMENT on the hub store exactly as the hub runs a client's\n"
         "statement (read-only, the hub's tables only, '*' the wildcard of LIKE)\n"
         "and prints the SOAP reply: a rowset, or a fault and exit status 1.\n"
         "STATEMENT is plain text: write <NM>, not &lt;NM&gt;.  STORE is an SQLite\n"
         "file or a PostgreSQL connection string; on PostgreSQL the statement\n"
         "runs as the store's query role.\n\n"
         "options:\n" +
         serveOptionsHelp(OptionUse::ServeAndQuery);
}

int runQuery(const Args &args) {
  CommandLine line(args, serveOptionNames(OptionUse::ServeAndQuery));
  line.expectPositionals({"STORE", "STATEMENT"});
  const StoreAddress store = storeArgument(line.positional(0));
  auto engine = Engine::open(store.text, limitsFrom(line));
  Reply reply = engine->execute(line.positional(1));
  // Written by its size, with no line break added. A fault is printed here too; only the exit
  // status below tells it from a rowset.
  std::fwrite(reply.soap.data(), 1, reply.soap.size(), stdout);
  return reply.httpStatus == 200 ? kExitOk : kExitFailed;
}

} // namespace monhub
