// monhub copy: an SQLite store into PostgreSQL and back again, with
// nothing lost on the way (the import records too), sessions still valid;
// and a destination that holds anything left as it was.
#include <gtest/gtest.h>

#include <algorithm>

#include "credential_store.h"
#include "hub_test_support.h"
#include "import_record.h"
#include "pg_connection.h"
#include "pg_credentials.h"
#include "postgres_cluster.h"
#include "session_store.h"
#include "sqlite_handles.h"
#include "store_layout.h"
#include "user_store.h"

namespace monhub::test {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Each table as sorted rows of text, bytes in hexadecimal, in both kinds.
struct Dump {
  // The two statements of an entry must name matching columns in the same order, because the dumps
  // are compared cell by cell as text. Binary columns are turned into lower-case hexadecimal on
  // both sides.
  const char *sqlite;
  const char *postgres;
  // A table that a store gets only from its first import: none is no row.
  const char *sqliteExists = nullptr;
  // Counts the table in the catalogue, giving 0 or 1, so that the dump can ask before it selects
  // from a table that may not be there.
  const char *postgresExists = nullptr;
};
// The order is part of the contract: dumps are vectors in this order, and a test picks tables out
// by index, with 3 for the sessions and 4 for the import records.
const Dump kDumps[] = {
    {"SELECT NODE, PRODUCT, HOSTADDR, Q7ONLINE, VERSION, RESERVED, THRUNODE FROM main.INODESTS",
     "SELECT node, product, hostaddr, q7online, version, reserved, thrunode FROM q7srv.inodests"},
    {"SELECT GTRANSID, RETVAL, RETMSGID, RETMSGPARM, TARGETMSN, NODEID, PRODUCT, COMMAND "
     "FROM main.WPTDPLY",
     "SELECT gtransid, retval, retmsgid, retmsgparm, targetmsn, nodeid, product, command "
     "FROM wpt.wptdply"},
    {"SELECT name, lower(hex(salt)), lower(hex(hash)), iterations, created FROM credentials.users",
     "SELECT name, encode(salt, 'hex'), encode(hash, 'hex'), iterations, created "
     "FROM monhub_credentials.users"},
    {"SELECT lower(hex(token_hash)), user, created, expires FROM credentials.sessions",
     "SELECT encode(token_hash, 'hex'), user_name, created, expires "
     "FROM monhub_credentials.sessions"},
    {"SELECT name, seconds, ended, rows FROM credentials.imports",
     "SELECT name, seconds, ended, rows FROM monhub_credentials.imports",
     "SELECT count(*) FROM credentials.sqlite_schema WHERE name = 'imports'",
     "SELECT count(*) FROM pg_tables WHERE schemaname = 'monhub_credentials' AND "
     "tablename = 'imports'"},
};

// Reads both files of an SQLite store over one connection. The result has one entry for each entry
// of kDumps, even for an absent table, so that it lines up with what dumpPostgres returns.
std::vector<Rows> dumpSqlite(const std::string &path) {
  monhub::Connection db = openStoreFile(path, SQLITE_OPEN_READONLY, 5000);
  // The users, sessions and import records live in a second file beside the store. Attaching it
  // under this name is what makes the "credentials." prefix in kDumps resolve.
  execSql(db.get(), ("ATTACH DATABASE '" + credentialsPathOf(path) + "' AS credentials").c_str());
  std::vector<Rows> tables;
  for (const Dump &dump : kDumps) {
    // This has to come before prepare, since a statement on a missing table does not compile.
    if (dump.sqliteExists != nullptr && pragmaInt(db.get(), dump.sqliteExists) == 0) {
      tables.emplace_back();
      continue;
    }
    Statement stmt = prepare(db.get(), dump.sqlite);
    Rows rows;
    while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
      rows.emplace_back();
      for (int c = 0; c < sqlite3_column_count(stmt.get()); ++c)
        rows.back().emplace_back(
            reinterpret_cast<const char *>(sqlite3_column_text(stmt.get(), c)));
    }
    // The statements have no ORDER BY, and the two databases need not return or collate rows
    // alike. Sorting here gives one bytewise order for both, and repeated rows still count.
    std::sort(rows.begin(), rows.end());
    tables.push_back(rows);
  }
  return tables;
}

// The counterpart of dumpSqlite: the same table order, the same empty entry for an absent table
// and the same sorting, so that the two results can be compared with ==.
std::vector<Rows> dumpPostgres(const std::string &conninfo) {
  pg::Connection conn = pg::Connection::open(conninfo);
  std::vector<Rows> tables;
  for (const Dump &dump : kDumps) {
    if (dump.postgresExists != nullptr && conn.exec(dump.postgresExists).text(0, 0) == "0") {
      tables.emplace_back();
      continue;
    }
    pg::Result result = conn.exec(dump.postgres);
    Rows rows;
    for (int r = 0; r < result.rows(); ++r) {
      rows.emplace_back();
      for (int c = 0; c < result.columns(); ++c)
        rows.back().emplace_back(result.text(r, c));
    }
    std::sort(rows.begin(), rows.end());
    tables.push_back(rows);
  }
  return tables;
}

// Each test starts with an initialised but empty PostgreSQL store as the destination and a filled
// SQLite store as the source.
class PgCopy : public ::testing::Test {
protected:
  void SetUp() override {
    ProcessResult made = monhub({"init", database.connectionString(), "--query-role", queryRole});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    // The extra node carries text that means something to COPY: \N is its null, \t its tab and \.
    // its end of data. They must arrive as plain characters. The extra deployment has a negative
    // number and 9000000000, which does not fit in 32 bits.
    makeStore(original, sampleFile("nodes.csv") + "odd\\N:PV,PV,\"a\\tb\",\"é,<x>\",N,\\.\n",
              sampleFile("deployments.csv") + "T9,-7,KDY1,\"a\\b,c\",m,n,PV,9000000000\n");
    LockedConnection credentials(openCredentialsForWriting(original));
    UserStore users(credentials, 1000);
    users.add("alice", "first secret");
    users.add("bob.ops@site", "second secret");
    SessionStore sessions(credentials, 3600);
    // Kept because the store holds only a hash of it: without this copy no test could show that
    // the session is still valid after a copy.
    token = sessions.open("alice").token;
    sessions.open("bob.ops@site");
    // What the metrics report of the last imports.
    recordImport(original, ImportFigures{kNodesImportName, 1.25, 1798000000, 40});
    // 1.25 and 0.5 are exact in binary, so both databases print them as the same text.
    recordImport(original, ImportFigures{kDeploymentsImportName, 0.5, 1798000060, 10});
  }

  pgtest::ScratchDatabase database;
  // Initialised from the member above it, so the database must stay declared first. The same holds
  // for dir and original.
  std::string queryRole = database.role("query");
  ScratchDir dir;
  std::string original = dir.file("original.db");
  std::string token;
};

TEST_F(PgCopy, FromSqliteToPostgresAndBackLosesNothing) {
  ProcessResult there = monhub({"copy", original, database.connectionString()});
  ASSERT_EQ(there.exitCode, 0) << there.err;
  EXPECT_NE(there.out.find("copied 40 nodes, 10 deployment results, 2 users and 2 sessions"),
            std::string::npos)
      << there.out;
  const std::string back = dir.file("back.db");
  // The copy fills a store but does not create one, so the way back needs an initialised
  // destination too.
  ASSERT_EQ(monhub({"init", back}).exitCode, 0);
  ProcessResult again = monhub({"copy", database.connectionString(), back});
  ASSERT_EQ(again.exitCode, 0) << again.err;

  const std::vector<Rows> expected = dumpSqlite(original);
  // Guards against an empty success: dumps without rows would also be equal. 40 is the sample's 39
  // nodes and the one added in SetUp.
  ASSERT_EQ(expected[0].size(), 40U);
  ASSERT_EQ(expected[3].size(), 2U);
  ASSERT_EQ(expected[4].size(), 2U);
  EXPECT_EQ(dumpPostgres(database.connectionString()), expected);
  EXPECT_EQ(dumpSqlite(back), expected);

  // The passwords and the session of the first store hold in the others.
  PgCredentials onPostgres(database.connectionString());
  // Succeeds only if salt, hash and iteration count were copied together, as the password is
  // checked against all three.
  EXPECT_TRUE(UserStore(onPostgres).checkPassword("alice", "first secret"));
  EXPECT_EQ(SessionStore(onPostgres, 3600).userOf(token), "alice");
  LockedConnection backCredentials(openCredentialsForWriting(back));
  EXPECT_EQ(SessionStore(backCredentials, 3600).userOf(token), "alice");
}

TEST_F(PgCopy, LeavesADestinationThatHoldsAnythingAsItWas) {
  ASSERT_EQ(monhub({"copy", original, database.connectionString()}).exitCode, 0);
  // Taken after the first copy, so the second one meets a full destination with the very same
  // rows. Even then it must refuse and not merge or replace.
  const std::vector<Rows> before = dumpPostgres(database.connectionString());
  ProcessResult twice = monhub({"copy", original, database.connectionString()});
  EXPECT_EQ(twice.exitCode, 1);
  EXPECT_NE(twice.err.find("not empty"), std::string::npos) << twice.err;
  EXPECT_EQ(dumpPostgres(database.connectionString()), before);

  // A store with only a user is not empty either.
  const std::string other = dir.file("other.db");
  ASSERT_EQ(monhub({"init", other}).exitCode, 0);
  // The password goes in on standard input, not as an argument.
  ASSERT_EQ(monhub({"user", "add", other, "carol"}, "third secret\n").exitCode, 0);
  const std::vector<Rows> otherBefore = dumpSqlite(other);
  ProcessResult refused = monhub({"copy", database.connectionString(), other});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("not empty"), std::string::npos) << refused.err;
  EXPECT_EQ(dumpSqlite(other), otherBefore);
}

TEST_F(PgCopy, RefusesADestinationThatIsNoStore) {
  // Created but never given to monhub init, so it has none of the hub's tables.
  pgtest::ScratchDatabase empty;
  ProcessResult refused = monhub({"copy", original, empty.connectionString()});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("not a hub store"), std::string::npos) << refused.err;
  EXPECT_EQ(monhub({"copy", original, dir.file("missing.db")}).exitCode, 1);
  // Source and destination are the same file, which is refused as well.
  EXPECT_EQ(monhub({"copy", original, original}).exitCode, 1);
}

} // namespace
} // namespace monhub::test
