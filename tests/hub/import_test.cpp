/*
 * Imports of nodes and deployment results: what lands in the store, every
 * bad record reported with its line, nothing half-imported, and a store
 * that survives an import killed in the middle.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "child_process.h"
#include "file_input.h"
#include "hub_test_support.h"
#include "sqlite_handles.h"
#include "store_schema.h"
#include "table_import.h"

namespace monhub::test {
namespace {

const char kHeader[] = "NODE,PRODUCT,VERSION,HOSTADDR,Q7ONLINE,THRUNODE\n";

class Import : public ::testing::Test {
protected:
  void SetUp() override {
    initStore(db_);
    store_ = openStoreForWriting(db_);
  }

  ImportReport import(const std::string &csv, const ImportTable &table = kNodeImport) {
    std::istringstream in(csv);
    return importTable(store_.get(), table, in);
  }

  std::vector<std::string> column(const char *sql) {
    Statement stmt = prepare(store_.get(), sql);
    std::vector<std::string> values;
    while (sqlite3_step(stmt.get()) == SQLITE_ROW)
      values.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(stmt.get(), 0)));
    return values;
  }

  ScratchDir dir_;
  std::string db_ = dir_.file("hub.db");
  Connection store_;
};

TEST_F(Import, StoresTheRecordsAndReplacesWhatWasThere) {
  ImportReport first = import(std::string(kHeader) + "old:PV,PV,1,<NM>o</NM>,Y,\n");
  ASSERT_TRUE(first.committed());
  // Columns in another order, names in another case, RESERVED given.
  ImportReport second = import("q7online,THRUNODE,NODE,RESERVED,PRODUCT,VERSION,HOSTADDR\n"
                               "N,,a:PV,r1,PV,06.30.00,\"tcp:1.2.3.4:7341<NM>a</NM>\"\n"
                               "Y,a:PV,b:DB,,DB,1.0,\"x,y\"\n");
  ASSERT_TRUE(second.committed());
  EXPECT_EQ(second.rowsImported, 2u);
  EXPECT_EQ(column("SELECT NODE || '|' || PRODUCT || '|' || VERSION || '|' || HOSTADDR || '|' || "
                   "Q7ONLINE || '|' || THRUNODE || '|' || RESERVED FROM INODESTS ORDER BY NODE"),
            (std::vector<std::string>{"a:PV|PV|06.30.00|tcp:1.2.3.4:7341<NM>a</NM>|N||r1",
                                      "b:DB|DB|1.0|x,y|Y|a:PV|"}));
}

TEST_F(Import, TheSampleDataImports) {
  ImportReport nodes = import(sampleFile("nodes.csv"));
  ASSERT_TRUE(nodes.committed()) << nodes.problems.front().message;
  EXPECT_GE(nodes.rowsImported, 30u);
  ImportReport deployments = import(sampleFile("deployments.csv"), kDeploymentImport);
  ASSERT_TRUE(deployments.committed()) << deployments.problems.front().message;
  // What the sample promises: OS agents of the three kinds, offline ones,
  // systems through agents, one on a host without an OS agent, failures.
  for (const char *product : {"HW", "RJ", "PV"})
    EXPECT_FALSE(column(("SELECT NODE FROM INODESTS WHERE PRODUCT = '" + std::string(product) +
                         "' AND Q7ONLINE = 'N'")
                            .c_str())
                     .empty())
        << product;
  EXPECT_FALSE(column("SELECT NODE FROM INODESTS WHERE THRUNODE <> ''").empty());
  EXPECT_FALSE(column("SELECT m.NODE FROM INODESTS m WHERE m.THRUNODE <> '' AND NOT EXISTS "
                      "(SELECT 1 FROM INODESTS o WHERE o.PRODUCT IN ('HW','RJ','PV') AND "
                      "substr(o.HOSTADDR, instr(o.HOSTADDR, '<NM>')) = "
                      "substr(m.HOSTADDR, instr(m.HOSTADDR, '<NM>')))")
                   .empty());
  EXPECT_FALSE(
      column("SELECT GTRANSID FROM WPTDPLY WHERE RETVAL <> 0 AND RETMSGPARM LIKE '%,%'").empty());
}

TEST_F(Import, ReportsEveryBadRecordWithItsLineAndImportsNothing) {
  ASSERT_TRUE(import(std::string(kHeader) + "keep:PV,PV,1,,Y,\n").committed());
  const std::string csv = std::string(kHeader) +   // line 1
                          "a:PV,PV,1,,Y,\n"        // 2 fine
                          "b:PV,PV,1,,Y\n"         // 3 five fields
                          ",PV,1,,Y,\n"            // 4 empty NODE
                          "c:PV,PV,1,,maybe,\n"    // 5 bad flag
                          "a:PV,PV,1,,N,\n"        // 6 duplicate of line 2
                          "\"d:PV\nx\",PV,1,,Y,\n" // 7-8 line break in NODE
                          "e:PV,PV,1,bad\"q,Y,\n"  // 9 malformed
                          "f:PV,PV,1,\xff,Y,\n"    // 10 not UTF-8
                          "g:PV,,1,,Y,\n"          // 11 empty PRODUCT
                          "h:PV,PV,1,,Y,\n";       // 12 fine
  ImportReport report = import(csv);
  EXPECT_FALSE(report.committed());
  std::vector<std::pair<std::size_t, std::string>> expected = {
      {3, "has 5 fields, the header 6"},
      {4, "NODE is empty"},
      {5, "Q7ONLINE is \"maybe\"; it must be Y or N"},
      {6, "NODE \"a:PV\" is already on line 2"},
      {7, "NODE holds a control character"},
      {9, "quote stands inside an unquoted field"},
      {10, "HOSTADDR holds a control character or is not UTF-8"},
      {11, "PRODUCT is empty"},
  };
  ASSERT_EQ(report.problems.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(report.problems[i].line, expected[i].first) << report.problems[i].message;
    EXPECT_NE(report.problems[i].message.find(expected[i].second), std::string::npos)
        << report.problems[i].message;
  }
  EXPECT_EQ(column("SELECT NODE FROM INODESTS"), std::vector<std::string>{"keep:PV"});
}

TEST_F(Import, RefusesABadHeader) {
  struct HeaderCase {
    std::string csv;
    const char *problem;
  };
  const HeaderCase cases[] = {
      {"", "the file is empty"},
      {"NODE,PRODUCT,VERSION,HOSTADDR,Q7ONLINE\n", "lacks the column THRUNODE"},
      {"NODE,PRODUCT,VERSION,HOSTADDR,Q7ONLINE,THRUNODE,COLOUR\n", "unknown column \"COLOUR\""},
      {"NODE,NODE,PRODUCT,VERSION,HOSTADDR,Q7ONLINE,THRUNODE\n", "column NODE twice"},
  };
  for (const HeaderCase &c : cases) {
    ImportReport report = import(c.csv);
    ASSERT_FALSE(report.committed()) << c.csv;
    EXPECT_EQ(report.problems[0].line, 1u);
    EXPECT_NE(report.problems[0].message.find(c.problem), std::string::npos)
        << report.problems[0].message;
  }
}

TEST_F(Import, NamesTheColumnOfAFieldOverTheLimit) {
  const std::string atLimit(kMaxImportFieldBytes, 'h');
  ASSERT_TRUE(import(std::string(kHeader) + "a:PV,PV,1," + atLimit + ",Y,\n").committed());
  // Just past the limit, and far past it (where the reader stops reading
  // the field), the same message; quoted or not.
  const std::string csv = std::string(kHeader) + "a:PV,PV,1," + atLimit + "h,Y,\n" +
                          "b:PV,PV,1,\"" + std::string(3 * kMaxImportFieldBytes, 'h') + "\",Y,\n" +
                          "c:PV,PV,1,,Y," + std::string(kMaxImportFieldBytes + 2, 't') + "\n" +
                          "d:PV,PV,1,,Y,,x" + std::string(kMaxImportFieldBytes + 2, 'x') + "\n" +
                          "e:PV,PV,1,x\"y,Y,\n";
  ImportReport report = import(csv);
  const std::vector<std::pair<std::size_t, std::string>> expected = {
      {2, "HOSTADDR is longer than 4096 bytes"},
      {3, "HOSTADDR is longer than 4096 bytes"},
      {4, "THRUNODE is longer than 4096 bytes"},
      {5, "field 7 is longer than 4096 bytes"},
      {6, "HOSTADDR: a quote stands inside an unquoted field"},
  };
  ASSERT_EQ(report.problems.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(report.problems[i].line, expected[i].first);
    EXPECT_EQ(report.problems[i].message, expected[i].second);
  }
}

TEST_F(Import, CountsBadRecordsNotProblems) {
  // Two problems in one record, and a header with two: one bad record, and
  // a refused header that is no record at all.
  ImportReport record = import(std::string(kHeader) + ",,1,,Y,\nb:PV,PV,1,,Y,\n");
  EXPECT_EQ(record.problemCount, 2u);
  EXPECT_EQ(record.badRecords, 1u);
  EXPECT_FALSE(record.headerRefused);
  ImportReport header = import("NODE,PRODUCT,VERSION,HOSTADDR,Q7ONLINE,COLOUR\na,b,c,d,Y,f\n");
  EXPECT_EQ(header.problemCount, 2u);
  EXPECT_EQ(header.badRecords, 0u);
  EXPECT_TRUE(header.headerRefused);
  ImportReport one = import(std::string(kHeader) + "a:PV\n");
  ASSERT_EQ(one.problems.size(), 1u);
  EXPECT_EQ(one.problems[0].message, "the record has 1 field, the header 6");
}

TEST_F(Import, TellsAFileOfAnotherSeparatorWhatItIs) {
  struct SeparatorCase {
    std::string csv;
    const char *hint;
  };
  const SeparatorCase cases[] = {
      {"NODE;PRODUCT;VERSION;HOSTADDR;Q7ONLINE;THRUNODE\na:PV;PV;1;;Y;\n", "separated by ';'"},
      {"NODE\tPRODUCT\tVERSION\tHOSTADDR\tQ7ONLINE\tTHRUNODE\n", "separated by tabs"},
  };
  for (const SeparatorCase &c : cases) {
    ImportReport report = import(c.csv);
    ASSERT_EQ(report.problems.size(), 1u) << "one problem, not one per missing column";
    EXPECT_TRUE(report.headerRefused);
    EXPECT_NE(report.problems[0].message.find(c.hint), std::string::npos)
        << report.problems[0].message;
    EXPECT_NE(report.problems[0].message.find("monhub reads comma-separated values"),
              std::string::npos);
  }
  // A comma header over records separated by ';'.
  ImportReport records = import(std::string(kHeader) + "a:PV;PV;1;;Y;\n");
  ASSERT_EQ(records.problems.size(), 1u);
  EXPECT_NE(records.problems[0].message.find("seem separated by ';'"), std::string::npos)
      << records.problems[0].message;
}

TEST_F(Import, TellsAFileOfTheOtherTableWhichCommandImportsIt) {
  const std::string deployments =
      "GTRANSID,RETVAL,RETMSGID,RETMSGPARM,TARGETMSN,NODEID,PRODUCT,COMMAND\n1,0,,,m,n,p,5\n";
  ImportReport nodes = import(deployments);
  ASSERT_EQ(nodes.problems.size(), 1u);
  EXPECT_TRUE(nodes.headerRefused);
  EXPECT_EQ(nodes.problems[0].message,
            "the header names the columns of deployment results, not those of nodes; monhub "
            "import-deployments imports such a file");
  ImportReport results = import(std::string(kHeader) + "a:PV,PV,1,,Y,\n", kDeploymentImport);
  ASSERT_EQ(results.problems.size(), 1u);
  EXPECT_NE(results.problems[0].message.find("; monhub import imports such a file"),
            std::string::npos)
      << results.problems[0].message;
  // PRODUCT is a column of both: a header that fits neither is told
  // column by column.
  ImportReport neither = import("PRODUCT,COLOUR\n");
  EXPECT_GT(neither.problems.size(), 1u);
}

TEST_F(Import, DeploymentResults) {
  const std::string header =
      "GTRANSID,RETVAL,RETMSGID,RETMSGPARM,TARGETMSN,NODEID,PRODUCT,COMMAND\n";
  ImportReport bad =
      import(header + "1,zero,M,,m,n,p,5\n2,0,M,,m,n,p,5.5\n3,0,M,,,n,p,5\n", kDeploymentImport);
  ASSERT_EQ(bad.problems.size(), 3u);
  EXPECT_EQ(bad.problems[0].line, 2u);
  EXPECT_NE(bad.problems[0].message.find("RETVAL is \"zero\"; it must be an integer"),
            std::string::npos);
  EXPECT_EQ(bad.problems[1].line, 3u);
  EXPECT_NE(bad.problems[1].message.find("COMMAND"), std::string::npos);
  EXPECT_NE(bad.problems[2].message.find("TARGETMSN is empty"), std::string::npos);
  ImportReport good = import(header + "7,-3,WPT1E,\"a,b,c\",m,n,p,5\n", kDeploymentImport);
  ASSERT_TRUE(good.committed());
  EXPECT_EQ(column("SELECT GTRANSID || '|' || typeof(RETVAL) || RETVAL || '|' || RETMSGPARM || '|' "
                   "|| typeof(COMMAND) FROM WPTDPLY"),
            std::vector<std::string>{"7|integer-3|a,b,c|integer"});
}

TEST_F(Import, AnInputThatCannotBeReadToItsEndImportsNothing) {
  ASSERT_TRUE(import(std::string(kHeader) + "keep:PV,PV,1,,Y,\n").committed());
  // A directory opens but cannot be read.
  FileInput unreadable(dir_.path());
  EXPECT_THROW(importTable(store_.get(), kNodeImport, unreadable), std::runtime_error);
  EXPECT_EQ(column("SELECT NODE FROM INODESTS"), std::vector<std::string>{"keep:PV"});
}

TEST_F(Import, CapsTheReportButCountsEveryProblem) {
  std::string csv = kHeader;
  for (int i = 0; i < 150; ++i)
    csv += "n" + std::to_string(i) + ",PV,1,,bad,\n";
  ImportReport report = import(csv);
  EXPECT_EQ(report.problems.size(), kMaxReportedProblems);
  EXPECT_EQ(report.problemCount, 150u);
}

// An import killed part way: the store keeps its old nodes, passes
// SQLite's integrity check, and the import can be run again.  The CSV comes
// through a pipe, so that the kill lands while the import certainly runs:
// waiting for more input (its journal written, its new pages only in its
// memory), or committing (its pages going into the store file, which the
// journal must undo).
enum class KillMoment { WhileItReads, WhileItCommits };

bool exists(const std::string &path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0;
}

// The import's end, or -1 when the kill came too late (it had committed).
int runAndKillImport(const std::string &db, const std::string &fifo, KillMoment moment) {
  BackgroundOptions outputDropped;
  outputDropped.captureOutput = false;
  outputDropped.endSignal = SIGKILL;
  Background importer({MONHUB_PROGRAM, "import", db, fifo}, inheritedEnvironment(), outputDropped);
  int writer = open(fifo.c_str(), O_WRONLY);
  EXPECT_GE(writer, 0);
  std::string chunk = kHeader;
  for (int i = 0; i < 200000; ++i)
    chunk += "node" + std::to_string(i) + ":PV,PV,06.30.00,tcp:10.0.0.1:7341<NM>host" +
             std::to_string(i) + "</NM>,Y,\n";
  const int storeWrites = inotify_init1(IN_CLOEXEC);
  EXPECT_GE(storeWrites, 0);
  EXPECT_GE(inotify_add_watch(storeWrites, db.c_str(), IN_MODIFY), 0);
  EXPECT_EQ(write(writer, chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
  if (moment == KillMoment::WhileItCommits)
    close(writer); // the end of its input: it commits
  pollfd written = {storeWrites, POLLIN, 0};
  const bool storeWritten =
      poll(&written, 1, moment == KillMoment::WhileItCommits ? 30000 : 500) > 0;
  const int status = importer.stop(SIGKILL);
  close(storeWrites);
  if (moment == KillMoment::WhileItReads) {
    close(writer);
    EXPECT_FALSE(storeWritten) << "the import wrote to the store before it had all its input";
    EXPECT_TRUE(exists(db + "-journal")) << "the import never began to write";
  } else {
    EXPECT_TRUE(storeWritten) << "the import never wrote to the store";
    if (!exists(db + "-journal"))
      return -1; // its commit ended before the kill
  }
  return status;
}

TEST(ImportKilled, LeavesTheStoreAsItWasAndCanBeRerun) {
  for (KillMoment moment : {KillMoment::WhileItReads, KillMoment::WhileItCommits}) {
    SCOPED_TRACE(moment == KillMoment::WhileItReads ? "while it reads" : "while it commits");
    ScratchDir dir;
    const std::string fifo = dir.file("nodes.csv");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string db;
    int status = -1;
    // A commit can outrun the kill; then it is tried again on a new store.
    for (int attempt = 0; attempt < 5 && status < 0; ++attempt) {
      db = dir.file("hub-" + std::to_string(attempt) + ".db");
      makeStore(db, std::string(kHeader) + "old:PV,PV,1,,Y,\n");
      status = runAndKillImport(db, fifo, moment);
    }
    ASSERT_GT(status, 128) << "the import was not killed";

    if (moment == KillMoment::WhileItReads) {
      // Nothing of it reached the store: a reader reads the old nodes.
      auto engine = Engine::open(db);
      EXPECT_EQ(parseReply(engine->execute("SELECT NODE FROM Q7SRV.INODESTS").soap).rows,
                (std::vector<std::vector<std::string>>{{"old:PV"}}));
    } else {
      // A reader is told what happened; the next writer recovers the store.
      try {
        Engine::open(db);
        FAIL() << "a read-only engine opened a store with an unfinished write";
      } catch (const std::runtime_error &e) {
        EXPECT_NE(std::string(e.what()).find("unfinished write"), std::string::npos) << e.what();
      }
    }
    ProcessResult check = runProcess({SQLITE3_PROGRAM, db,
                                      "PRAGMA integrity_check; SELECT "
                                      "group_concat(NODE) FROM INODESTS;"});
    EXPECT_EQ(check.out, "ok\nold:PV\n") << check.err;

    const std::string csv = dir.file("again.csv");
    writeFile(csv, std::string(kHeader) + "new:PV,PV,1,,Y,\n");
    ProcessResult rerun = runProcess({MONHUB_PROGRAM, "import", db, csv});
    EXPECT_EQ(rerun.exitCode, 0) << rerun.err;
    auto engine = Engine::open(db);
    ParsedReply rows = parseReply(engine->execute("SELECT NODE FROM Q7SRV.INODESTS").soap);
    EXPECT_EQ(rows.rows, (std::vector<std::vector<std::string>>{{"new:PV"}}));
  }
}

} // namespace
} // namespace monhub::test
