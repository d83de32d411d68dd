// monhub import and import-deployments on PostgreSQL: the SQLite store's
// rows, all or nothing, and readers that see the old table whole or the
// new one whole while an import runs.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "child_process.h"
#include "hub_test_support.h"
#include "pg_connection.h"
#include "postgres_cluster.h"
#include "postgres_store.h"
#include "sqlite_handles.h"
#include "store_layout.h"

namespace monhub::test {
namespace {

using pg::Connection;

// One text for both databases: PostgreSQL folds the unquoted names to lower case, and the SQLite
// query connection knows them as they stand. The row helpers do not sort, so the ORDER BY is what
// makes the results comparable.
const char kNodesSelect[] = "SELECT NODE, PRODUCT, VERSION, HOSTADDR, Q7ONLINE, THRUNODE, RESERVED "
                            "FROM Q7SRV.INODESTS ORDER BY NODE";
// No single column is unique here, so four of them settle the order.
const char kDeploymentsSelect[] =
    "SELECT GTRANSID, RETVAL, RETMSGID, RETMSGPARM, TARGETMSN, NODEID, PRODUCT, COMMAND "
    "FROM WPT.WPTDPLY ORDER BY GTRANSID, TARGETMSN, NODEID, RETVAL";

using Rows = std::vector<std::vector<std::string>>;

// Keeps the order in which the server sends the rows. A caller that compares whole results needs
// an ORDER BY in its statement.
Rows postgresRows(Connection &conn, const char *sql) {
  pg::Result result = conn.exec(sql);
  Rows rows;
  for (int r = 0; r < result.rows(); ++r) {
    rows.emplace_back();
    for (int c = 0; c < result.columns(); ++c)
      rows.back().emplace_back(result.text(r, c));
  }
  return rows;
}

// The same statement on the SQLite store, through its read-only query
// connection (which names the tables as clients do).
Rows sqliteRows(const std::string &path, const char *sql) {
  monhub::Connection db = openQueryConnection(path);
  Statement stmt = prepare(db.get(), sql);
  Rows rows;
  while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
    rows.emplace_back();
    for (int c = 0; c < sqlite3_column_count(stmt.get()); ++c)
      rows.back().emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(stmt.get(), c)));
  }
  return rows;
}

// Builds an import file whose rows carry the tag in both name and address: nodesCsv(2, "n") gives
// n0:PV with nhost0 and n1:PV with nhost1. Different tags never give the same node, so a test can
// tell which file a row came from.
std::string nodesCsv(std::size_t count, const std::string &tag) {
  std::string csv = "NODE,PRODUCT,VERSION,HOSTADDR,Q7ONLINE,THRUNODE\n";
  for (std::size_t i = 0; i < count; ++i)
    csv += tag + std::to_string(i) + ":PV,PV,06.30," + tag + "host" + std::to_string(i) + ",Y,\n";
  return csv;
}

class PgImport : public ::testing::Test {
protected:
  void SetUp() override {
    ProcessResult made = monhub({"init", database.connectionString(), "--query-role", queryRole});
    ASSERT_EQ(made.exitCode, 0) << made.err;
  }
  // Takes the connection from the caller, so a test can count as the owner or as the query role.
  std::int64_t nodeCount(Connection &conn) {
    return conn.exec("SELECT count(*) FROM q7srv.inodests").integer(0, 0);
  }

  pgtest::ScratchDatabase database;
  std::string queryRole = database.role("query");
  ScratchDir dir;
};

TEST_F(PgImport, HoldsExactlyWhatTheSqliteStoreHoldsOfTheSameFiles) {
  const std::string sqlite = dir.file("hub.db");
  ASSERT_EQ(monhub({"init", sqlite}).exitCode, 0);
  // Values that a careless COPY would take apart: a backslash, a tab's
  // escape, quotes, commas, XML, non-ASCII text, an integer written 007.
  const std::string nodes = dir.file("nodes.csv");
  // After CSV unquoting the address is x,"y"<NM>é</NM>. The backslash sequences must stay two
  // characters each: \N is not a null, \t is not a tab and \. does not end the data.
  writeFile(nodes,
            sampleFile("nodes.csv") + "odd\\N:PV,PV,\"a\\tb\",\"x,\"\"y\"\"<NM>é</NM>\",N,\\.\n");
  const std::string deployments = dir.file("deployments.csv");
  // The return value 007 has to end up in the same form in both stores, whichever form that is,
  // since the results are compared as text.
  writeFile(deployments,
            sampleFile("deployments.csv") + "T9,007,KDY1,\"a\\b,c\",odd\\N:PV,n,PV,-3\n");
  for (const std::string &store : {sqlite, database.connectionString()}) {
    ProcessResult imported = monhub({"import", store, nodes});
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    ProcessResult deployed = monhub({"import-deployments", store, deployments});
    ASSERT_EQ(deployed.exitCode, 0) << deployed.err;
  }
  // Reads as the query role, so the test also shows that this role may select the imported rows.
  Connection query = Connection::open(database.connectionStringAs(queryRole));
  const Rows sqliteNodes = sqliteRows(sqlite, kNodesSelect);
  // Two empty results would be equal too, so the count is checked before the comparison.
  ASSERT_EQ(sqliteNodes.size(), 40U);
  EXPECT_EQ(postgresRows(query, kNodesSelect), sqliteNodes);
  const Rows sqliteDeployments = sqliteRows(sqlite, kDeploymentsSelect);
  ASSERT_EQ(sqliteDeployments.size(), 10U);
  EXPECT_EQ(postgresRows(query, kDeploymentsSelect), sqliteDeployments);
}

TEST_F(PgImport, ABadRecordImportsNothingAndIsReportedAsOnSqlite) {
  const std::string good = dir.file("good.csv");
  writeFile(good, nodesCsv(5, "n"));
  ASSERT_EQ(monhub({"import", database.connectionString(), good}).exitCode, 0);
  const std::string bad = dir.file("bad.csv");
  // Holds two errors after three good rows: "maybe" is no value for Q7ONLINE, and m0:PV is already
  // the first row. The good rows in front must not be kept either.
  writeFile(bad, nodesCsv(3, "m") + "m9:PV,PV,1,h,maybe,\nm0:PV,PV,1,h,Y,\n");

  const std::string sqlite = dir.file("hub.db");
  ASSERT_EQ(monhub({"init", sqlite}).exitCode, 0);
  ProcessResult onSqlite = monhub({"import", sqlite, bad});
  ProcessResult onPostgres = monhub({"import", database.connectionString(), bad});
  EXPECT_EQ(onPostgres.exitCode, 3);
  // SQLite's own message is the expected value, so the test holds both stores to one wording
  // without repeating it here.
  EXPECT_EQ(onPostgres.err, onSqlite.err);
  Connection conn = Connection::open(database.connectionString());
  // The five rows of the earlier import, with no m row among them and none of them lost.
  EXPECT_EQ(postgresRows(conn, "SELECT node FROM q7srv.inodests ORDER BY node"),
            (Rows{{"n0:PV"}, {"n1:PV"}, {"n2:PV"}, {"n3:PV"}, {"n4:PV"}}));
}

TEST_F(PgImport, AReaderSeesTheOldTableWholeOrTheNewOneWhole) {
  constexpr std::int64_t kOld = 500;
  // Large enough that the import takes a while and reads fall within it. It also differs from
  // kOld, so the row count alone tells the tables apart.
  constexpr std::int64_t kNew = 200'000;
  const std::string old = dir.file("old.csv");
  writeFile(old, nodesCsv(kOld, "old"));
  ASSERT_EQ(monhub({"import", database.connectionString(), old}).exitCode, 0);
  const std::string fresh = dir.file("new.csv");
  writeFile(fresh, nodesCsv(kNew, "new"));

  // Opened before the import starts, so that no read is lost to connecting.
  Connection reader = Connection::open(database.connectionStringAs(queryRole));
  Background import({MONHUB_PROGRAM, "import", database.connectionString(), fresh},
                    inheritedEnvironment(), BackgroundOptions{false, true});
  std::size_t readsWhileRunning = 0;
  std::size_t oldSeen = 0;
  int status = -1;
  // Signal 0 with no wait only polls: the result is -1 while the import runs and its exit status
  // once it has ended.
  while ((status = import.stop(0, 0)) == -1) {
    // Every read sees one table: its row count and its rows' tags agree.
    pg::Result seen = reader.exec("SELECT count(*), count(*) FILTER (WHERE node LIKE 'old%') "
                                  "FROM Q7SRV.INODESTS");
    const std::int64_t rows = seen.integer(0, 0);
    const std::int64_t oldRows = seen.integer(0, 1);
    // Only 500 rows with 500 old, or 200000 with none old, will pass. An empty table, a part of
    // the new rows or a mixture fails here.
    ASSERT_TRUE((rows == kOld && oldRows == kOld) || (rows == kNew && oldRows == 0))
        << rows << " rows, " << oldRows << " of them old, during the import";
    ++readsWhileRunning;
    oldSeen += rows == kOld ? 1 : 0;
  }
  ASSERT_EQ(status, 0) << import.errors();
  // If the import ended before the first read, the loop would have proved nothing, so at least one
  // read must have found the old table.
  EXPECT_GT(oldSeen, 0U) << "no read ran while the import did";
  EXPECT_EQ(nodeCount(reader), kNew);
  RecordProperty("reads", static_cast<int>(readsWhileRunning));
}

// Each import replaces the whole table. If two of them overlapped, both could clear the old rows
// and both add theirs, leaving 40000 or 60000 rows in place of 20000.
TEST_F(PgImport, TwoImportsAtOnceLeaveOneFilesRows) {
  // Deployments have no key that would catch rows kept twice.
  std::string csv = "GTRANSID,RETVAL,RETMSGID,RETMSGPARM,TARGETMSN,NODEID,PRODUCT,COMMAND\n";
  for (int i = 0; i < 20'000; ++i)
    csv += "T" + std::to_string(i) + ",0,,,m:PV,n,PV,1\n";
  const std::string file = dir.file("deployments.csv");
  writeFile(file, csv);
  std::vector<std::unique_ptr<Background>> imports;
  // All three are started before the first is waited for, otherwise they would run one after
  // another.
  for (int i = 0; i < 3; ++i)
    imports.push_back(
        std::make_unique<Background>(std::vector<std::string>{MONHUB_PROGRAM, "import-deployments",
                                                              database.connectionString(), file},
                                     inheritedEnvironment(), BackgroundOptions{false, true}));
  for (auto &import : imports)
    EXPECT_EQ(import->stop(0, 60), 0) << import->errors();
  Connection conn = Connection::open(database.connectionString());
  EXPECT_EQ(conn.exec("SELECT count(*) FROM wpt.wptdply").integer(0, 0), 20'000);
}

TEST_F(PgImport, AnImportKilledHalfWayLeavesTheTableAsItWas) {
  const std::string old = dir.file("old.csv");
  writeFile(old, nodesCsv(10, "old"));
  ASSERT_EQ(monhub({"import", database.connectionString(), old}).exitCode, 0);
  // A pipe and not a file, so that the test decides when the input ends. While it holds the
  // writing end open, the import waits for more and cannot commit.
  const std::string fifo = dir.file("feed");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Background import({MONHUB_PROGRAM, "import", database.connectionString(), fifo},
                    inheritedEnvironment(), BackgroundOptions{false, true, SIGKILL});
  // Blocks until the import opens the pipe for reading, so from here on the process is known to
  // have started.
  const int feed = ::open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(feed, 0);
  // Far more than one COPY block, so that rows have reached the server.
  const std::string part = nodesCsv(60'000, "new");
  // About 2 MB, far more than a pipe holds, so the write returns only when the import has read
  // nearly all of it.
  ASSERT_EQ(::write(feed, part.data(), part.size()), static_cast<ssize_t>(part.size()));
  Connection conn = Connection::open(database.connectionString());
  // Wait until the server holds the import's lock, then kill it.
  for (int i = 0; i < 500; ++i) {
    // Select no columns: the number of rows is the answer. ExclusiveLock keeps other writers out
    // but lets plain reads through, which is why readers can go on during an import. The loop
    // waits 10 ms at a time, for about 5 seconds at most.
    if (conn.exec("SELECT FROM pg_locks l JOIN pg_class c ON c.oid = l.relation "
                  "WHERE c.relname = 'inodests' AND l.mode = 'ExclusiveLock' AND l.granted")
            .rows() > 0)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // 137, the shell's way to report a process ended by signal 9. The import had no chance to clean
  // up, so what follows rests on the server dropping the open transaction.
  EXPECT_EQ(import.stop(SIGKILL, 10), 128 + SIGKILL);
  ::close(feed);
  EXPECT_EQ(nodeCount(conn), 10);
  // Nothing is left holding the table: the next import goes through.
  const std::string fresh = dir.file("new.csv");
  // Seven rows, so the result differs from both the ten old rows and the killed import's.
  writeFile(fresh, nodesCsv(7, "new"));
  ProcessResult again = monhub({"import", database.connectionString(), fresh});
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(nodeCount(conn), 7);
}

TEST_F(PgImport, AnImportedTableIsReadThroughItsIndexes) {
  // Bytewise text lets a LIKE prefix use the key's index, and the import
  // leaves statistics that make the planner take it.
  pgtest::ScratchDatabase other;
  const std::string otherRole = other.role("query");
  // With only a few rows the planner would rightly read the whole table. 20000 make an index the
  // cheaper way for each of the lookups.
  pgtest::makeStore(other, otherRole, nodesCsv(20'000, "n"));
  Connection query = Connection::open(other.connectionStringAs(otherRole));
  // A prefix, an address and a full key. The prefix matches 11 nodes, n1234 and n12340 to n12349.
  for (const char *lookup : {"SELECT NODE FROM Q7SRV.INODESTS WHERE NODE LIKE 'n1234%'",
                             "SELECT NODE FROM Q7SRV.INODESTS WHERE HOSTADDR = 'nhost77'",
                             "SELECT NODE FROM Q7SRV.INODESTS WHERE NODE = 'n5:PV'"}) {
    SCOPED_TRACE(lookup);
    // EXPLAIN shows the plan without running the statement, one line of it in each row.
    pg::Result plan = query.exec((std::string("EXPLAIN ") + lookup).c_str());
    std::string text;
    for (int i = 0; i < plan.rows(); ++i)
      text += std::string(plan.text(i, 0)) + "\n";
    // Matches any kind of index scan, bitmap and index-only ones included, so the planner stays
    // free to choose among them.
    EXPECT_NE(text.find("Index"), std::string::npos) << text;
    EXPECT_EQ(text.find("Seq Scan"), std::string::npos) << text;
  }
}

TEST_F(PgImport, RefusesADatabaseWithoutAStore) {
  // Left without monhub init: the import must refuse and not set up the tables itself.
  pgtest::ScratchDatabase empty;
  const std::string file = dir.file("nodes.csv");
  writeFile(file, nodesCsv(1, "n"));
  ProcessResult refused = monhub({"import", empty.connectionString(), file});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("not a hub store"), std::string::npos) << refused.err;
}

} // namespace
} // namespace monhub::test
