// A PostgreSQL store whose roles log in with passwords: monhub finds them
// where libpq looks (the password file), never on its command line, and
// an admin role that is no superuser makes and fills a store.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "child_process.h"
#include "hub_test_support.h"
#include "pg_connection.h"
#include "postgres_cluster.h"

namespace monhub::test {
namespace {

constexpr char kPasswordGroup[] = "monhub_password_users"; // the test cluster's pg_hba.conf
constexpr char kAdminPassword[] = "admin-pw-7Qx";

class PgPasswords : public ::testing::Test {
protected:
  void SetUp() override {
    pg::Connection super = pg::Connection::open(database.connectionString());
    try {
      super.exec((std::string("CREATE ROLE ") + kPasswordGroup + " NOLOGIN").c_str());
    } catch (const pg::Error &e) {
      // Made by another test of the run (roles belong to the cluster).
      ASSERT_TRUE(e.sqlstate() == pg::kDuplicateObject || e.sqlstate() == pg::kUniqueViolation)
          << e.what();
    }
    super.exec(("CREATE ROLE " + admin + " LOGIN CREATEROLE IN ROLE " + kPasswordGroup +
                " PASSWORD '" + kAdminPassword + "'")
                   .c_str());
    super.exec(("ALTER DATABASE " + database.name() + " OWNER TO " + admin).c_str());
    writeFile(passFile, "*:*:*:" + admin + ":" + kAdminPassword + "\n");
    ASSERT_EQ(chmod(passFile.c_str(), 0600), 0);
  }

  ProcessResult run(const std::vector<std::string> &args, const std::string &passfile,
                    const std::string &input = "") {
    std::vector<std::string> argv = {MONHUB_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    const Result result =
        runProgram(argv, testEnvironment({{"PGPASSFILE", passfile}, {"PGPASSWORD", ""}}), input);
    return {result.status, result.out, result.err};
  }

  pgtest::ScratchDatabase database;
  std::string admin = database.role("admin");
  std::string queryRole = database.role("query");
  std::string store = database.connectionStringAs(admin);
  ScratchDir dir;
  std::string passFile = dir.file("pgpass");
};

TEST_F(PgPasswords, TheAdminsPasswordComesFromThePasswordFile) {
  ProcessResult without = run({"init", store, "--query-role", queryRole}, dir.file("none"));
  EXPECT_EQ(without.exitCode, 1);
  EXPECT_NE(without.err.find("no password supplied"), std::string::npos) << without.err;

  ProcessResult made = run({"init", store, "--query-role", queryRole}, passFile);
  ASSERT_EQ(made.exitCode, 0) << made.err;
  // No superuser: what only one may do is left to the operator, and said.
  EXPECT_NE(made.out.find("note: the temporary files of " + queryRole + " are not bounded"),
            std::string::npos)
      << made.out;
  const std::string nodes = dir.file("nodes.csv");
  writeFile(nodes, sampleFile("nodes.csv"));
  ProcessResult imported = run({"import", store, nodes}, passFile);
  EXPECT_EQ(imported.exitCode, 0) << imported.err;
  EXPECT_EQ(run({"user", "add", store, "alice"}, passFile, "a secret\n").exitCode, 0);
  EXPECT_EQ(run({"user", "list", store}, passFile).out, "alice\n");

  // The query role was made without a password: it cannot log in until
  // the operator gives it one (or another way in).
  pg::Connection super = pg::Connection::open(database.connectionString());
  EXPECT_EQ(super
                .exec("SELECT rolpassword IS NULL FROM pg_authid WHERE rolname = $1",
                      pg::Params().text(queryRole))
                .text(0, 0),
            "t");
}

TEST_F(PgPasswords, APasswordOnTheCommandLineIsRefusedBeforeAnyConnection) {
  for (const std::string &withPassword :
       {store + " password=" + kAdminPassword,
        "postgresql://" + admin + ":" + kAdminPassword + "@/" + database.name()}) {
    ProcessResult refused = run({"init", withPassword, "--query-role", queryRole}, passFile);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("PGPASSFILE"), std::string::npos) << refused.err;
    EXPECT_EQ(refused.err.find(kAdminPassword), std::string::npos) << refused.err;
  }
  pg::Connection super = pg::Connection::open(database.connectionString());
  EXPECT_EQ(super.exec("SELECT FROM pg_namespace WHERE nspname = 'q7srv'").rows(), 0);
}

} // namespace
} // namespace monhub::test
