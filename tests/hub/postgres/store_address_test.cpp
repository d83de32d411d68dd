// What a store argument names, and the connection strings refused.
#include <gtest/gtest.h>

#include "store_address.h"

namespace monhub {
namespace {

struct AddressCase {
  const char *argument;
  bool postgres;
};

TEST(StoreAddress, TellsPathsFromConnectionStrings) {
  const AddressCase cases[] = {
      // Paths, as monhub has always taken them.
      {"hub.db", false},
      {"/var/lib/monhub/hub.db", false},
      {"./dbname=x", false}, // a file whose name looks like a key word
      {"a b.db", false},
      {"=x", false},
      {"", false},
      // URIs.
      {"postgresql://db1.example/hub", true},
      {"postgres://db1:5433/hub?sslmode=verify-full", true},
      {"postgresql:///hub?host=/run/postgresql", true},
      // key=value.
      {"dbname=hub", true},
      {"host=/run/postgresql dbname=hub user=monhub", true},
      {"  service = hub", true},
  };
  for (const AddressCase &c : cases) {
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(isPostgresConnectionString(c.argument), c.postgres);
    StoreAddress address = parseStoreAddress(c.argument);
    EXPECT_EQ(address.postgres(), c.postgres);
    EXPECT_EQ(address.text, c.argument);
  }
}

TEST(StoreAddress, RefusesAPasswordOnTheCommandLineAndSaysWhereItGoes) {
  for (const char *argument :
       {"host=db1 dbname=hub password=s3cret", "postgresql://monhub:s3cret@db1/hub",
        "postgresql://db1/hub?password=s3cret", "password='s3 cret' dbname=hub"}) {
    SCOPED_TRACE(argument);
    try {
      parseStoreAddress(argument);
      ADD_FAILURE() << "a password was taken from the command line";
    } catch (const StoreAddressError &e) {
      const std::string message = e.what();
      EXPECT_NE(message.find("password file"), std::string::npos) << message;
      EXPECT_NE(message.find("PGPASSFILE"), std::string::npos) << message;
      EXPECT_EQ(message.find("s3"), std::string::npos) << "the refusal repeats the password";
    }
  }
  // Naming the password file is not giving a password.
  EXPECT_TRUE(parseStoreAddress("dbname=hub passfile=/etc/monhub/pgpass").postgres());
}

TEST(StoreAddress, RefusesAConnectionStringLibpqCannotRead) {
  for (const char *argument :
       {"hots=db1 dbname=hub", "dbname='hub", "postgresql://db1/x?nosuchoption=1"}) {
    SCOPED_TRACE(argument);
    EXPECT_THROW(parseStoreAddress(argument), StoreAddressError);
  }
}

TEST(StoreAddress, DescribesAStoreWithoutItsSecrets) {
  EXPECT_EQ(describePostgresStore("host=db1 port=5433 dbname=hub user=monhub"),
            "PostgreSQL store hub on db1:5433 as monhub");
  EXPECT_EQ(describePostgresStore("postgresql://monhub@db1/hub"),
            "PostgreSQL store hub on db1 as monhub");
  EXPECT_EQ(describePostgresStore("service=hub"), "PostgreSQL store of service hub");
}

} // namespace
} // namespace monhub
