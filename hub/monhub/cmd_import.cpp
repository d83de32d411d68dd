/*
 * monhub import DB FILE and monhub import-deployments DB FILE
 */
#include <cstdio>

#include "command_line.h"
#include "commands.h"
#include "exit_codes.h"
#include "file_input.h"
#include "pg_store_layout.h"
#include "pg_table_import.h"
#include "store_argument.h"
#include "store_schema.h"
#include "table_import.h"

namespace monhub {

const char kImportNodesHelp[] =
    "usage: monhub import DB FILE\n\n"
    "Replaces the nodes of the hub store DB with the records of the CSV file\n"
    "FILE (\"-\" for standard input).  Its first line names the columns, in any\n"
    "order: NODE, PRODUCT, VERSION, HOSTADDR, Q7ONLINE and THRUNODE, and\n"
    "optionally RESERVED.  NODE, PRODUCT and Q7ONLINE (Y or N) must be given;\n"
    "NODE must be unique.  Fields follow RFC 4180: quote a field that holds a\n"
    "comma, a quote (doubled) or a line break.\n\n"
    "The import is all or nothing: when any record is bad, each is reported\n"
    "with its line number and the store keeps what it had.  An interrupted\n"
    "import leaves the store as it was; run it again.\n";

const char kImportDeploymentsHelp[] =
    "usage: monhub import-deployments DB FILE\n\n"
    "Replaces the deployment results of the hub store DB (WPT.WPTDPLY) with the\n"
    "records of the CSV file FILE (\"-\" for standard input), whose first line\n"
    "names the columns GTRANSID, RETVAL, RETMSGID, RETMSGPARM, TARGETMSN,\n"
    "NODEID, PRODUCT and COMMAND in any order.  RETVAL and COMMAND are\n"
    "integers; RETMSGPARM is the message's inserts as a comma list (quote it).\n"
    "All or nothing, as for monhub import.\n";

namespace {

ImportReport importIntoPostgres(const std::string &conninfo, const ImportTable &table,
                                std::istream &in) {
  pg::Connection conn = pg::Connection::open(conninfo);
  pg::checkIsStore(conn, describePostgresStore(conninfo));
  return importPostgresTable(conn, table, in);
}

int importFile(const Args &args, const ImportTable &table, const char *what) {
  CommandLine line(args, {});
  line.expectPositionals({"DB", "FILE"});
  const std::string &db = line.positional(0);
  const std::string &file = line.positional(1);

  const StoreAddress store = storeArgument(db);
  FileInput in(file);
  ImportReport report = store.postgres() ? importIntoPostgres(store.text, table, in)
                                         : importTable(openStoreForWriting(db).get(), table, in);
  if (!report.committed()) {
    for (const ImportProblem &problem : report.problems)
      std::fprintf(stderr, "%s:%zu: %s\n", file.c_str(), problem.line, problem.message.c_str());
    if (report.problemCount > report.problems.size())
      std::fprintf(stderr, "%s: ... and %zu more\n", file.c_str(),
                   report.problemCount - report.problems.size());
    std::fprintf(stderr, "monhub: nothing imported: %zu bad record%s in %s\n", report.problemCount,
                 report.problemCount == 1 ? "" : "s", file.c_str());
    return kExitRejected;
  }
  std::printf("imported %zu %s into %s\n", report.rowsImported, what, storeName(store).c_str());
  return kExitOk;
}

} // namespace

int runImportNodes(const Args &args) { return importFile(args, kNodeImport, "nodes"); }

int runImportDeployments(const Args &args) {
  return importFile(args, kDeploymentImport, "deployment results");
}

} // namespace monhub
