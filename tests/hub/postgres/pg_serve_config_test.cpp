// monhub serve's configuration file naming a PostgreSQL store: checked by
// --check-config against the server, and served from.
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "child_process.h"
#include "hub_test_support.h"
#include "postgres_cluster.h"

namespace monhub::test {
namespace {

std::string configFile(const ScratchDir &dir, const std::string &store) {
  const std::string path = dir.file("monhub.conf");
  writeFile(path, "store = " + store + "\nlisten = 127.0.0.1:0\n");
  chmod(path.c_str(), 0600);
  return path;
}

TEST(ServeConfigOnPostgres, CheckConfigReachesTheStoreAndServeServesIt) {
  pgtest::ScratchDatabase database;
  ScratchDir dir;
  const std::string store = database.connectionString();

  // A database that is there but holds no store yet.
  ProcessResult empty = monhub({"serve", "--config", configFile(dir, store), "--check-config"});
  EXPECT_EQ(empty.exitCode, 2) << empty.out;
  EXPECT_NE(empty.err.find("monhub serve: "), std::string::npos) << empty.err;

  ASSERT_EQ(monhub({"init", store, "--query-role", database.role("query")}).exitCode, 0);
  ProcessResult good = monhub({"serve", "--config", configFile(dir, store), "--check-config"});
  EXPECT_EQ(good.exitCode, 0) << good.err;
  EXPECT_NE(good.out.find("configuration good: "), std::string::npos) << good.out;
  // Never the connection string's secrets in what it prints: the store's
  // description names database, host and user only.
  EXPECT_EQ(good.out.find("host="), std::string::npos) << good.out;

  // A server that is not there.
  ProcessResult unreachable =
      monhub({"serve", "--config",
              configFile(dir, "host=" + dir.path() + " port=1 dbname=hub connect_timeout=2"),
              "--check-config"});
  EXPECT_EQ(unreachable.exitCode, 2);
  EXPECT_NE(unreachable.err.find("monhub serve: "), std::string::npos) << unreachable.err;

  BackgroundOptions options;
  options.captureErrors = true;
  Background server({MONHUB_PROGRAM, "serve", "--config", configFile(dir, store)},
                    inheritedEnvironment(), options);
  const std::string line = server.firstLine();
  EXPECT_EQ(line.rfind("listening on 127.0.0.1:", 0), 0u) << line << server.errors();
  EXPECT_EQ(server.stop(SIGTERM), 0);
}

} // namespace
} // namespace monhub::test
