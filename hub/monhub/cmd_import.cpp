/*
 * monhub import DB FILE and monhub import-deployments DB FILE
 */
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>

#include "command_line.h"
#include "commands.h"
#include "count_text.h"
#include "exit_codes.h"
#include "file_input.h"
#include "import_record.h"
#include "import_watch.h"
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
    "with its line number and the store keeps what it had.\n\n"
    "On a terminal, the progress is shown on standard error.  Interrupted\n"
    "(Ctrl-C, SIGINT or SIGTERM), the import leaves the store as it was and\n"
    "exits with 130 (SIGINT) or 143 (SIGTERM); killed, it leaves it so too,\n"
    "and the next command that writes to the store rolls it back.\n";

const char kImportDeploymentsHelp[] =
    "usage: monhub import-deployments DB FILE\n\n"
    "Replaces the deployment results of the hub store DB (WPT.WPTDPLY) with the\n"
    "records of the CSV file FILE (\"-\" for standard input), whose first line\n"
    "names the columns GTRANSID, RETVAL, RETMSGID, RETMSGPARM, TARGETMSN,\n"
    "NODEID, PRODUCT and COMMAND in any order.  RETVAL and COMMAND are\n"
    "integers; RETMSGPARM is the message's inserts as a comma list (quote it).\n"
    "All or nothing, as for monhub import.\n";

namespace {

struct Noun {
  const char *one;
  const char *many;
  const char *recordedAs; // import_record.h
};

// The transaction was rolled back and the store closed, so neither a
// journal nor a change is left.
int interrupted(int signal) {
  std::fprintf(stderr,
               "monhub: import interrupted by %s; nothing imported, the store is as it was\n",
               signal == SIGINT ? "SIGINT" : "SIGTERM");
  return stoppedExitStatus(signal);
}

// Reads file into table of the store, its progress shown; a stop signal
// ends it with an exception, the store as it was (a PostgreSQL server
// rolls back the transaction the exception leaves).  The progress line is
// gone once it returns or throws.
ImportReport importWatched(const StoreAddress &store, const std::string &file,
                           const ImportTable &table) {
  FileInput in(file);
  in.setStopCheck(StopSignals::stopRequested);
  ImportWatch watch([&in] { return in.bytesRead(); }, in.size());
  if (store.postgres()) {
    pg::Connection conn = pg::Connection::open(store.text);
    pg::checkIsStore(conn, describePostgresStore(store.text));
    return importPostgresTable(conn, table, in, &watch);
  }
  Connection db = openStoreForWriting(store.text);
  waitForTheStoreUnlessStopped(db.get());
  return importTable(db.get(), table, in, &watch);
}

int refused(const std::string &file, const ImportReport &report) {
  for (const ImportProblem &problem : report.problems)
    std::fprintf(stderr, "%s:%zu: %s\n", file.c_str(), problem.line, problem.message.c_str());
  if (report.problemCount > report.problems.size())
    std::fprintf(stderr, "%s: ... and %zu more\n", file.c_str(),
                 report.problemCount - report.problems.size());
  if (report.headerRefused)
    std::fprintf(stderr, "monhub: nothing imported: the header line of %s is refused\n",
                 file.c_str());
  else
    std::fprintf(stderr, "monhub: nothing imported: %s in %s\n",
                 countText(report.badRecords, "bad record", "bad records").c_str(), file.c_str());
  return kExitRejected;
}

int importFile(const Args &args, const ImportTable &table, Noun what) {
  CommandLine line(args, {});
  line.expectPositionals({"DB", "FILE"});
  const std::string &db = line.positional(0);
  const std::string &file = line.positional(1);

  // From here on a stop signal rolls the import back instead of ending
  // the process with the transaction open.
  const StoreAddress store = storeArgument(db);
  StopSignals stopSignals;
  ImportReport report;
  const auto started = std::chrono::steady_clock::now();
  try {
    report = importWatched(store, file, table);
  } catch (const std::exception &) {
    // A read or a wait that the signal cut short fails as such.
    if (StopSignals::received() == 0)
      throw;
    return interrupted(StopSignals::received());
  }
  if (!report.committed())
    return refused(file, report);
  std::printf("imported %s into %s\n", countText(report.rowsImported, what.one, what.many).c_str(),
              storeName(store).c_str());
  // For the serving hub's metrics; the import stands whether or not this
  // is written.
  try {
    recordImport(
        store,
        ImportFigures{
            what.recordedAs,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
            static_cast<std::int64_t>(std::time(nullptr)),
            static_cast<std::uint64_t>(report.rowsImported)});
  } catch (const std::exception &e) {
    std::fprintf(stderr, "monhub: the import's duration was not recorded: %s\n", e.what());
  }
  return kExitOk;
}

} // namespace

int runImportNodes(const Args &args) {
  return importFile(args, kNodeImport, {"node", "nodes", kNodesImportName});
}

int runImportDeployments(const Args &args) {
  return importFile(args, kDeploymentImport,
                    {"deployment result", "deployment results", kDeploymentsImportName});
}

} // namespace monhub
