// Backups of a served store and their restore, end to end: monhub backup
// and monhub restore against a running monhub serve, the copies read by
// the sqlite3 program and listed by moncli, and a store of the older
// layout served and listed by today's programs.
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "e2e_fixture.h"

namespace {

const char kPassword[] = "sesame-42";

std::string sqlite3(const std::string &db, const std::string &sql) {
  const Result run = runProgram({SQLITE3_PROGRAM, db, sql}, testEnvironment({}));
  EXPECT_EQ(run.status, 0) << run.err;
  return run.out;
}

void writeFile(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

unsigned modeOf(const std::string &path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

// count nodes named PREFIX-000000 onwards, of a product that
// listnodes does not list, so that a listing stays short whichever table
// it finds.
std::string nodesCsv(const std::string &prefix, int from, int count) {
  std::string csv;
  char line[96];
  for (int i = from; i < from + count; ++i) {
    std::snprintf(line, sizeof line, "%s-%06d,DB,07.10.02,tcp:10.40.0.1:7341,Y,\n", prefix.c_str(),
                  i);
    csv += line;
  }
  return csv;
}

class BackupRestore : public EndToEnd {
protected:
  void SetUp() override {
    EndToEnd::SetUp();
    m_store = sampleStore();
    addUser(m_store, "alice", kPassword);
    m_url = serveHub(m_hub, m_store);
    m_backup = m_home + "/backup.db";
  }
  void TearDown() override {
    m_hub.reset();
    m_import.reset();
    EndToEnd::TearDown();
  }

  Result login(const std::string &user, const std::string &password) {
    return moncli({"login", "--hub", m_url, "--user", user, "--password-stdin"}, {},
                  password + "\n");
  }
  Result remoteListing() { return moncli({"--output", "csv", "--hub", m_url, "listnodes"}); }
  Result embeddedListing(const std::string &db) {
    return moncli({"--output", "csv", "listnodes"}, {{"MONCLI_DB", db}});
  }
  std::string sampleListing() {
    return sortedLines("Node,Product,Version,Online\r\n" + expectedSampleCsv());
  }

  std::unique_ptr<Background> m_hub;
  std::unique_ptr<Background> m_import;
  std::string m_store;
  std::string m_url;
  std::string m_backup;
};

TEST_F(BackupRestore, ABackupOfAServedStoreListsTheSameAndRestoresOverIt) {
  ASSERT_EQ(login("alice", kPassword).status, 0);
  const Result backup = monhub({"backup", m_store, m_backup});
  ASSERT_EQ(backup.status, 0) << backup.err;
  EXPECT_EQ(backup.out, "backed up 39 nodes, 0 deployment results and 1 user of " + m_store +
                            " into " + m_backup + " and " + m_backup + ".credentials\n");

  // The copy is whole by the sqlite3 program's own check, private, and
  // lists the same table as the store it was taken from.
  EXPECT_EQ(sqlite3(m_backup, "PRAGMA integrity_check"), "ok\n");
  EXPECT_EQ(sqlite3(m_backup + ".credentials", "PRAGMA integrity_check"), "ok\n");
  EXPECT_EQ(modeOf(m_backup), 0600u);
  EXPECT_EQ(modeOf(m_backup + ".credentials"), 0600u);
  const Result original = embeddedListing(m_store);
  const Result copy = embeddedListing(m_backup);
  ASSERT_EQ(copy.status, 0) << copy.err;
  EXPECT_EQ(copy.out, original.out);
  EXPECT_EQ(sortedLines(copy.out), sampleListing());
  // Users with their hashes, and no session.
  EXPECT_EQ(sqlite3(m_backup + ".credentials", "SELECT name, hex(salt), hex(hash) FROM users"),
            sqlite3(m_store + ".credentials", "SELECT name, hex(salt), hex(hash) FROM users"));
  EXPECT_EQ(sqlite3(m_backup + ".credentials", "SELECT count(*) FROM sessions"), "0\n");
  EXPECT_EQ(sqlite3(m_store + ".credentials", "SELECT count(*) FROM sessions"), "1\n");

  // The store changes: other nodes, another user.
  writeFile(m_home + "/other.csv", "NODE,PRODUCT,VERSION,HOSTADDR,Q7ONLINE,THRUNODE\n"
                                   "lnx99:PV,PV,06.30.07,tcp:10.30.9.99:7341,Y,\n");
  ASSERT_EQ(monhub({"import", m_store, m_home + "/other.csv"}).status, 0);
  addUser(m_store, "bob", "bob-pass-1");
  const Result changed = remoteListing();
  ASSERT_EQ(changed.status, 0) << changed.err;
  EXPECT_EQ(changed.out, "Node,Product,Version,Online\r\nlnx99:PV,PV,06.30.07,Y\r\n");

  // Restored while the hub serves it: the old table and the old users
  // again, and the sessions of before are gone.
  const Result restore = monhub({"restore", m_backup, m_store});
  ASSERT_EQ(restore.status, 0) << restore.err;
  EXPECT_EQ(restore.out, "restored 39 nodes, 0 deployment results and 1 user from " + m_backup +
                             " into " + m_store + "\n");
  const Result ended = remoteListing();
  EXPECT_NE(ended.status, 0) << ended.out;
  EXPECT_NE(login("bob", "bob-pass-1").status, 0);
  ASSERT_EQ(login("alice", kPassword).status, 0);
  const Result restored = remoteListing();
  ASSERT_EQ(restored.status, 0) << restored.err;
  EXPECT_EQ(sortedLines(restored.out), sampleListing());
  EXPECT_EQ(sqlite3(m_store, "PRAGMA integrity_check"), "ok\n");
  EXPECT_EQ(modeOf(m_store), 0600u);
  EXPECT_EQ(modeOf(m_store + ".credentials"), 0600u);
}

TEST_F(BackupRestore, ABackupDuringAnImportHoldsTheOldTableOrTheNewOne) {
  ASSERT_EQ(login("alice", kPassword).status, 0);
  // The import's transaction stays open while its input pauses, with its
  // first rows in it; then the rest comes.
  constexpr int kFirstRows = 2000;
  constexpr int kNewRows = 120000;
  writeFile(m_home + "/first.csv",
            "NODE,PRODUCT,VERSION,HOSTADDR,Q7ONLINE,THRUNODE\n" + nodesCsv("new", 0, kFirstRows));
  writeFile(m_home + "/rest.csv", nodesCsv("new", kFirstRows, kNewRows - kFirstRows));
  m_import = std::make_unique<Background>(
      std::vector<std::string>{"/bin/sh", "-c",
                               "{ cat \"$1/first.csv\"; sleep 3; cat \"$1/rest.csv\"; } | "
                               "\"$2\" import \"$3\" -",
                               "sh", m_home, MONHUB_BIN, m_store},
      environment());

  const std::string oldTable = "39|0\n";
  const std::string newTable = std::to_string(kNewRows) + "|" + std::to_string(kNewRows) + "\n";
  int oldCopies = 0;
  int newCopies = 0;
  for (int attempt = 0; attempt < 400 && newCopies == 0; ++attempt) {
    const Result backup = monhub({"backup", "--force", m_store, m_backup});
    ASSERT_EQ(backup.status, 0) << backup.err;
    const std::string table =
        sqlite3(m_backup, "SELECT count(*), count(*) FILTER (WHERE NODE LIKE 'new-%') "
                          "FROM INODESTS");
    ASSERT_TRUE(table == oldTable || table == newTable) << "a mixed copy: " << table;
    ASSERT_EQ(sqlite3(m_backup, "PRAGMA integrity_check"), "ok\n");
    if (table == oldTable) {
      ++oldCopies;
      // The hub answers while the import runs and the backups are taken:
      // the old table, or none of the new one's nodes, which listnodes
      // does not list, once the import has committed meanwhile.
      const Result listing = remoteListing();
      ASSERT_EQ(listing.status, 0) << listing.err;
      const std::string rows = sortedLines(listing.out);
      EXPECT_TRUE(rows == sampleListing() || rows == "Node,Product,Version,Online\r\n") << rows;
    } else {
      ++newCopies;
    }
    usleep(20'000);
  }
  EXPECT_GT(oldCopies, 0);
  EXPECT_EQ(newCopies, 1);
  EXPECT_EQ(m_import->firstLine(60),
            "imported " + std::to_string(kNewRows) + " nodes into " + m_store);
  const Result copy = embeddedListing(m_backup);
  EXPECT_EQ(copy.status, 0) << copy.err;
  EXPECT_EQ(copy.out, embeddedListing(m_store).out);
}

// A store that an older monhub made, with the users and sessions in it
// (tests/hub/data/store_layout1.sql, written by that layout's own
// statements), served by today's monhub without a monhub upgrade first:
// the first write converts it, its users log in with their passwords, and
// listnodes lists its nodes, remotely and embedded.
TEST_F(EndToEnd, AStoreOfTheOlderLayoutIsServedAndListed) {
  const std::string store = m_home + "/layout1.db";
  const Result load =
      runProgram({SQLITE3_PROGRAM, store, ".read " MONHUB_TEST_DATA_DIR "/store_layout1.sql"},
                 testEnvironment({}));
  ASSERT_EQ(load.status, 0) << load.err;
  std::unique_ptr<Background> hub;
  const std::string url = serveHub(hub, store);
  const Result in =
      moncli({"login", "--hub", url, "--user", "alice", "--password-stdin"}, {}, "first-pass\n");
  ASSERT_EQ(in.status, 0) << in.err;
  const Result remote = moncli({"--output", "csv", "--hub", url, "listnodes"});
  ASSERT_EQ(remote.status, 0) << remote.err;
  EXPECT_EQ(sortedLines(remote.out),
            sortedLines("Node,Product,Version,Online\r\n" + expectedSampleCsv()));
  const Result embedded = moncli({"--output", "csv", "listnodes"}, {{"MONCLI_DB", store}});
  ASSERT_EQ(embedded.status, 0) << embedded.err;
  EXPECT_EQ(sortedLines(embedded.out), sortedLines(remote.out));
  EXPECT_EQ(sqlite3(store, "PRAGMA user_version"), "2\n");
  EXPECT_EQ(modeOf(store + ".credentials"), 0600u);
  // bob, who never logged in before the conversion, logs in as well.
  const Result bob =
      moncli({"login", "--hub", url, "--user", "bob", "--password-stdin"}, {}, "second-pass\n");
  EXPECT_EQ(bob.status, 0) << bob.err;
}

} // namespace
