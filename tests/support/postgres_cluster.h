// The throwaway PostgreSQL cluster of a test run, and databases in it that
// last one test each.
//
// CTest starts the cluster before the first test labelled postgres and
// stops it after the last (tests/support/postgres-cluster, the fixture
// "postgres"), and gives those tests its connection string, as its
// superuser, in MONHUB_TEST_PG.  A test run without it fails: a machine
// without PostgreSQL fails these tests rather than skipping them.
#ifndef TESTS_SUPPORT_POSTGRES_CLUSTER_H
#define TESTS_SUPPORT_POSTGRES_CLUSTER_H

#include <string>
#include <vector>

namespace pgtest {

// MONHUB_TEST_PG, a key=value connection string; throws std::runtime_error
// saying how to get one when it is not set.
std::string clusterConnectionString();

// A new database of the cluster, with a name of its own, dropped (its
// connections ended) with the roles made through role() when the object
// goes.  Throws std::runtime_error when the cluster cannot be reached.
class ScratchDatabase {
public:
  ScratchDatabase();
  ~ScratchDatabase();
  ScratchDatabase(const ScratchDatabase &) = delete;
  ScratchDatabase &operator=(const ScratchDatabase &) = delete;

  const std::string &name() const { return name_; }
  // The database as the cluster's superuser.
  const std::string &connectionString() const { return connectionString_; }
  // The database as role (no password: the test cluster trusts its socket).
  std::string connectionStringAs(const std::string &role) const;
  // A role name no other test uses ("<name>_<purpose>"), dropped with the
  // database; the role itself is made by whoever needs it.
  std::string role(const std::string &purpose);

private:
  std::string name_;
  std::string connectionString_;
  std::vector<std::string> roles_;
};

} // namespace pgtest

#endif
