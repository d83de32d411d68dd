/*
 * monhub init DB
 */
#include <cstdio>

#include "command_line.h"
#include "commands.h"
#include "exit_codes.h"
#include "store_schema.h"

namespace monhub {

const char kInitHelp[] = "usage: monhub init DB\n\n"
                         "Creates the hub store DB, a new SQLite file with empty node status\n"
                         "(Q7SRV.INODESTS) and deployment (WPT.WPTDPLY) tables, and beside it\n"
                         "DB.credentials for the users and sessions of monhub serve.  Both are\n"
                         "readable by their owner only.  Neither may exist yet (an empty file of\n"
                         "your own is taken); a symbolic link is refused.\n";

int runInit(const Args &args) {
  CommandLine line(args, {});
  line.expectPositionals({"DB"});
  initStore(line.positional(0));
  std::printf("created hub store %s\n", line.positional(0).c_str());
  return kExitOk;
}

} // namespace monhub
