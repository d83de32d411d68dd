// The figures monhub serve shows of a PostgreSQL store: its rows and size,
// and the last imports, recorded where the query role cannot read them.
#include <gtest/gtest.h>

#include "hub_test_support.h"
#include "import_record.h"
#include "pg_connection.h"
#include "postgres_cluster.h"
#include "store_address.h"
#include "store_figures.h"

namespace monhub::test {
namespace {

TEST(PgMetrics, ShowTheStoreAndItsLastImportsOutOfTheQueryRolesReach) {
  pgtest::ScratchDatabase database;
  const std::string queryRole = database.role("query");
  const std::string store = database.connectionString();
  ProcessResult made = monhub({"init", store, "--query-role", queryRole});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  const StoreFiguresReader read = storeFiguresReader(parseStoreAddress(store));

  // A store no import has been recorded in yet shows none.
  StoreFigures empty = read();
  EXPECT_EQ(empty.nodes, 0u);
  EXPECT_TRUE(empty.imports.empty());

  ProcessResult imported = monhub({"import", store, MONHUB_SAMPLE_DIR "/nodes.csv"});
  ASSERT_EQ(imported.exitCode, 0) << imported.err;
  ASSERT_EQ(monhub({"import", store, MONHUB_SAMPLE_DIR "/nodes.csv"}).exitCode, 0);
  StoreFigures figures = read();
  EXPECT_EQ(figures.nodes, 39u);
  EXPECT_EQ(figures.deployments, 0u);
  EXPECT_GT(figures.bytes, 0u);
  EXPECT_EQ(figures.sessionsAlive, 0u);
  ASSERT_EQ(figures.imports.size(), 1u); // the second import replaced the first's record
  EXPECT_EQ(figures.imports[0].table, kNodesImportName);
  EXPECT_EQ(figures.imports[0].rows, 39u);
  EXPECT_GT(figures.imports[0].seconds, 0);
  EXPECT_GT(figures.imports[0].endedUnix, 1'700'000'000);

  // Neither the query role itself nor a client's statement through the
  // engine reaches the record.
  pg::Connection asQueryRole = pg::Connection::open(store, queryRole);
  try {
    asQueryRole.exec("SELECT * FROM monhub_credentials.imports");
    ADD_FAILURE() << "the query role read the import records";
  } catch (const pg::Error &e) {
    EXPECT_EQ(e.sqlstate(), pg::kInsufficientPrivilege) << e.what();
  }
  auto engine = Engine::open(store);
  Reply probe = engine->execute("SELECT name, rows FROM monhub_credentials.imports");
  EXPECT_EQ(probe.httpStatus, 400) << probe.soap;
}

} // namespace
} // namespace monhub::test
