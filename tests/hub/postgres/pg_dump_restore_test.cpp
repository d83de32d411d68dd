// The backup and restore of a PostgreSQL store that docs/operations.md
// gives the operator: pg_dump of the hub's four schemas, pg_restore over
// the same database, and the old table and users are back, readable by
// the query role again.
#include <gtest/gtest.h>

#include "hub_test_support.h"
#include "pg_credentials.h"
#include "postgres_cluster.h"
#include "user_store.h"

namespace monhub::test {
namespace {

// The number in the one cell of a query's reply.
std::string countOf(const std::string &store, const char *statement) {
  ProcessResult query = monhub({"query", store, statement});
  EXPECT_EQ(query.exitCode, 0) << query.err;
  ParsedReply reply = parseReply(query.out);
  return reply.rows.size() == 1 && reply.rows[0].size() == 1 ? reply.rows[0][0] : "?";
}

TEST(PgDumpRestore, TheDocumentedRoundTripBringsTheOldTableAndUsersBack) {
  pgtest::ScratchDatabase database;
  const std::string store = database.connectionString();
  ASSERT_EQ(monhub({"init", store, "--query-role", database.role("query")}).exitCode, 0);
  ScratchDir dir;
  writeFile(dir.file("nodes.csv"), sampleFile("nodes.csv"));
  ASSERT_EQ(monhub({"import", store, dir.file("nodes.csv")}).exitCode, 0);
  ASSERT_EQ(monhub({"user", "add", store, "alice"}, "first-pass\n").exitCode, 0);

  const std::string dump = dir.file("hub.dump");
  ProcessResult dumped =
      runProcess({PG_DUMP_PROGRAM, "--format=custom", "-n", "q7srv", "-n", "wpt", "-n",
                  "monhub_credentials", "-n", "monhub_sql", "--file=" + dump, store});
  ASSERT_EQ(dumped.exitCode, 0) << dumped.err;

  // The store changes: another table, another user.
  writeFile(dir.file("other.csv"), "NODE,PRODUCT,VERSION,HOSTADDR,Q7ONLINE,THRUNODE\n"
                                   "lnx88:PV,PV,06.30.07,tcp:10.30.8.88:7341,Y,\n");
  ASSERT_EQ(monhub({"import", store, dir.file("other.csv")}).exitCode, 0);
  ASSERT_EQ(monhub({"user", "add", store, "bob"}, "second-pass\n").exitCode, 0);
  ASSERT_EQ(countOf(store, "SELECT count(*) AS N FROM Q7SRV.INODESTS"), "1");

  ProcessResult restored = runProcess({PG_RESTORE_PROGRAM, "--clean", "--if-exists",
                                       "--single-transaction", "--dbname=" + store, dump});
  ASSERT_EQ(restored.exitCode, 0) << restored.err;

  // monhub query runs the statement as the query role: its grants came
  // back with the schemas.
  EXPECT_EQ(countOf(store, "SELECT count(*) AS N FROM Q7SRV.INODESTS"), "39");
  EXPECT_EQ(countOf(store, "SELECT count(*) AS N FROM Q7SRV.INODESTS WHERE NODE = 'lnx88:PV'"),
            "0");
  ProcessResult users = monhub({"user", "list", store});
  EXPECT_EQ(users.out, "alice\n") << users.err;
  PgCredentials credentials(store);
  EXPECT_TRUE(UserStore(credentials).checkPassword("alice", "first-pass"));
  EXPECT_EQ(monhub({"upgrade", store}).exitCode, 0); // still a store this monhub reads
}

} // namespace
} // namespace monhub::test
