/*
 * monhub copy FROM TO
 */
#include <cstdio>

#include "command_line.h"
#include "commands.h"
#include "count_text.h"
#include "exit_codes.h"
#include "store_argument.h"
#include "store_copy.h"

namespace monhub {

// Copies one hub store into another and prints what was copied. Both arguments become store
// addresses before copyStore gets them, and the counts in its report fill the summary line.
// Nothing is caught here, so a refused argument or a failed copy leaves runCopy by its exception,
// with no summary printed.
const char kCopyHelp[] =
    "usage: monhub copy FROM TO\n\n"
    "Copies everything the hub store FROM holds into the store TO: the nodes,\n"
    "the deployment results, the users with their password hashes, and the\n"
    "sessions, which stay valid.  Either store is an SQLite file or a\n"
    "PostgreSQL connection string, so this moves a store from one to the\n"
    "other, either way.  TO must be made by monhub init first and hold nothing\n"
    "yet.  FROM is read as it was at one moment; TO is written in one\n"
    "transaction, so a copy that fails leaves it empty.\n";

int runCopy(const Args &args) {
  CommandLine line(args, {});
  line.expectPositionals({"FROM", "TO"});
  const StoreAddress from = storeArgument(line.positional(0));
  const StoreAddress to = storeArgument(line.positional(1));
  const CopyReport report = copyStore(from, to);
  // The strings behind these c_str() pointers are temporaries, which live until the whole printf
  // call has ended.
  std::printf("copied %s, %s, %s and %s from %s to %s\n",
              countText(report.nodes, "node", "nodes").c_str(),
              countText(report.deployments, "deployment result", "deployment results").c_str(),
              countText(report.users, "user", "users").c_str(),
              countText(report.sessions, "session", "sessions").c_str(), storeName(from).c_str(),
              storeName(to).c_str());
  return kExitOk;
}

} // namespace monhub
