// Databases of the test cluster, made and dropped through the hub's own
// libpq connection.
#include "postgres_cluster.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <unistd.h>

#include "pg_connection.h"

namespace pgtest {

namespace {

std::atomic<unsigned> databasesMade{0};

} // namespace

std::string clusterConnectionString() {
  const char *conninfo = std::getenv("MONHUB_TEST_PG");
  if (conninfo == nullptr || conninfo[0] == '\0')
    throw std::runtime_error(
        "MONHUB_TEST_PG is not set: this test needs the test run's PostgreSQL cluster.  Run it "
        "through ctest (the fixture \"postgres\" starts the cluster), or start one with "
        "tests/support/postgres-cluster start DIR and set MONHUB_TEST_PG=\"host=DIR port=5432 "
        "dbname=postgres user=postgres\"");
  return conninfo;
}

ScratchDatabase::ScratchDatabase() {
  const std::string cluster = clusterConnectionString();
  // Lower case, digits and '_': a name that needs no quoting anywhere.
  name_ = "monhub_t" + std::to_string(::getpid()) + "_" + std::to_string(databasesMade++);
  monhub::pg::Connection admin = monhub::pg::Connection::open(cluster);
  admin.exec(("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)").c_str());
  // A collation other than C where the machine has one, as a production
  // database would have: what must compare bytewise says so itself.
  try {
    admin.exec(
        ("CREATE DATABASE " + name_ + " TEMPLATE template0 LC_COLLATE 'C.utf8' LC_CTYPE 'C.utf8'")
            .c_str());
  } catch (const monhub::pg::Error &) {
    admin.exec(("CREATE DATABASE " + name_).c_str());
  }
  // A later key word overrides an earlier one.
  connectionString_ = cluster + " dbname=" + name_;
}

ScratchDatabase::~ScratchDatabase() {
  try {
    monhub::pg::Connection admin = monhub::pg::Connection::open(clusterConnectionString());
    admin.exec(("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)").c_str());
    for (const std::string &role : roles_)
      admin.exec(("DROP ROLE IF EXISTS " + role).c_str());
  } catch (const std::exception &e) {
    std::fprintf(stderr, "cannot drop the test database %s: %s\n", name_.c_str(), e.what());
  }
}

std::string ScratchDatabase::connectionStringAs(const std::string &role) const {
  return connectionString_ + " user=" + role;
}

std::string ScratchDatabase::role(const std::string &purpose) {
  roles_.push_back(name_ + "_" + purpose);
  return roles_.back();
}

} // namespace pgtest
