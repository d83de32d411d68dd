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
                         "Creates the hub store DB, a new SQLite file readable by its owner only,\n"
                         "with empty node status (Q7SRV.INODESTS), deployment (WPT.WPTDPLY), user\n"
                         "and session tables.  DB must not exist yet (an empty file is taken).\n";

int runInit(const Args &args) {
  CommandLine line(args, {});
  line.expectPositionals({"DB"});
  initStore(line.positional(0));
  std::printf("created hub store %s\n", line.positional(0).c_str());
  return kExitOk;
}

} // namespace monhub
