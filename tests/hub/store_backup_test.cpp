/*
 * monhub backup and monhub restore, as programs: what they refuse, that a
 * refused or stopped run leaves no file behind and changes none, and what
 * a copy holds.
 */
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "credential_store.h"
#include "hub_test_support.h"
#include "session_store.h"
#include "store_layout.h"
#include "user_store.h"

namespace monhub::test {
namespace {

// Names come back sorted because readdir gives no order, while the callers compare the result with
// lists written in alphabetical order. A directory that can't be opened gives an empty list, so a
// comparison with expected names fails instead of crashing.
std::vector<std::string> filesIn(const std::string &directory) {
  std::vector<std::string> names;
  DIR *dir = opendir(directory.c_str());
  if (dir == nullptr)
    return names;
  while (const dirent *entry = readdir(dir))
    if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
      names.push_back(entry->d_name);
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// Runs the sqlite3 shell as a separate process, so what is checked is the file on disk and not the
// state of a connection in this program. The output keeps its line breaks: a count of 39 comes
// back as "39\n". A failing statement is recorded as a test failure, and whatever was printed is
// still returned.
std::string sqlite3(const std::string &db, const std::string &sql) {
  ProcessResult run = runProcess({SQLITE3_PROGRAM, db, sql});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  return run.out;
}

// Each test gets a new directory with its own store. dir_ has to stay declared before store_ and
// backup_, since their initializers call dir_.file and members are initialized in the order of
// declaration.
class StoreBackup : public ::testing::Test {
protected:
  void SetUp() override {
    makeStore(store_, sampleFile("nodes.csv"), sampleFile("deployments.csv"));
    ASSERT_EQ(monhub({"user", "add", store_, "alice"}, "first-pass\n").exitCode, 0);
    // This connection is local to SetUp, so it is gone before a test starts monhub on the same
    // files.
    LockedConnection credentials(openCredentialsForWriting(store_));
    // The one session in the store. The copy test relies on it: it counts 1 session in the store
    // and 0 in the backup.
    SessionStore(credentials, 3600).open("alice");
  }

  ScratchDir dir_;
  std::string store_ = dir_.file("hub.db");
  std::string backup_ = dir_.file("backup.db");
};

TEST_F(StoreBackup, CopiesTheTablesAndTheUsersButNoSession) {
  ProcessResult backup = monhub({"backup", store_, backup_});
  ASSERT_EQ(backup.exitCode, 0) << backup.err;
  // The counts come from the sample files and SetUp: 39 nodes, 9 deployment results, and alice as
  // the one user, hence the singular.
  EXPECT_EQ(backup.out, "backed up 39 nodes, 9 deployment results and 1 user of " + store_ +
                            " into " + backup_ + " and " + backup_ + ".credentials\n");
  // The list is compared whole, so a temporary or journal file left beside the copy would fail
  // here too.
  EXPECT_EQ(filesIn(dir_.path()), (std::vector<std::string>{"backup.db", "backup.db.credentials",
                                                            "hub.db", "hub.db.credentials"}));
  for (const char *table : {"INODESTS", "WPTDPLY"}) {
    // Sorting by the first two columns makes the comparison independent of the order in which each
    // file stores its rows.
    const std::string all = std::string("SELECT * FROM ") + table + " ORDER BY 1, 2";
    EXPECT_EQ(sqlite3(backup_, all), sqlite3(store_, all)) << table;
  }
  EXPECT_EQ(sqlite3(backup_, "PRAGMA integrity_check; PRAGMA application_id; PRAGMA user_version"),
            "ok\n" + std::to_string(kStoreApplicationId) + "\n2\n");
  EXPECT_EQ(sqlite3(credentialsPathOf(backup_), "SELECT count(*) FROM sessions"), "0\n");
  EXPECT_EQ(sqlite3(credentialsPathOf(store_), "SELECT count(*) FROM sessions"), "1\n");
  // The password still logs in on the copy.
  LockedConnection credentials(openCredentialsForWriting(backup_));
  EXPECT_TRUE(UserStore(credentials).checkPassword("alice", "first-pass"));
}

// Each case runs in a directory of its own: build a store, let the case prepare its files, record
// names and contents, run monhub, then compare. A new case needs only a table entry.
TEST_F(StoreBackup, RefusesWhatItMustNotDoAndLeavesEverythingAsItWas) {
  struct Case {
    const char *name;
    // May be null when the plain store is enough; the loop tests for that before calling.
    std::function<void(const std::string &dir)> prepare;
    std::vector<std::string> args; // {store}, {backup}, {other} and {dir} stand for paths
    // In this table 2 goes with a wrong command line, including a PostgreSQL connection string
    // where a file is needed, and 1 with a refusal that depends on the files.
    int exitCode;
    // Only a part of the error output, searched for as a substring.
    const char *message;
  };
  // Declared before the table because the lambdas capture it by reference. It is empty while the
  // table is built; the loop gives it, store_ and backup_ new paths before each prepare call, and
  // the lambdas see those.
  std::string other;
  const std::vector<Case> cases = {
      {"an existing backup",
       [&](const std::string &) { writeFile(backup_, "an older backup"); },
       {"backup", "{store}", "{backup}"},
       1,
       "already exists; give a new name, or --force"},
      {"an existing credentials file only",
       [&](const std::string &) { writeFile(credentialsPathOf(backup_), "left over"); },
       {"backup", "{store}", "{backup}"},
       1,
       ".credentials already exists"},
      {"the store itself, even forced",
       nullptr,
       {"backup", "--force", "{store}", "{store}"},
       1,
       "itself"},
      {"the store's credentials file",
       nullptr,
       {"backup", "--force", "{store}", "{store}.credentials"},
       1,
       "itself"},
      {"a PostgreSQL store", nullptr, {"backup", "host=/tmp dbname=hub", "{backup}"}, 2, "pg_dump"},
      {"a missing store", nullptr, {"backup", "{dir}/missing.db", "{backup}"}, 1, "missing.db"},
      {"a file that is no store",
       [&](const std::string &) { writeFile(other, "plain text\n"); },
       {"backup", "{other}", "{backup}"},
       1,
       "not a hub store"},
      {"a store of the older layout",
       [&](const std::string &) {
         // An ASSERT inside a lambda returns from the lambda only, so after a failure here the
         // case still runs on.
         ASSERT_EQ(runProcess(
                       {SQLITE3_PROGRAM, other, ".read " MONHUB_TEST_DATA_DIR "/store_layout1.sql"})
                       .exitCode,
                   0);
       },
       {"backup", "{other}", "{backup}"},
       1,
       "monhub upgrade"},
      {"a directory that is not there",
       nullptr,
       {"backup", "{store}", "{dir}/none/backup.db"},
       1,
       "none/backup.db"},
      {"an unknown option", nullptr, {"backup", "--quick", "{store}", "{backup}"}, 2, "--quick"},
      {"a missing argument", nullptr, {"backup", "{store}"}, 2, "missing FILE"},
      {"restore from a PostgreSQL store",
       nullptr,
       {"restore", "host=/tmp dbname=hub", "{store}"},
       2,
       "monhub copy"},
      {"restore into a PostgreSQL store",
       nullptr,
       {"restore", "{store}", "host=/tmp dbname=hub"},
       2,
       "monhub copy"},
      {"restore a store over itself", nullptr, {"restore", "{store}", "{store}"}, 1, "itself"},
      {"restore a file that is no store",
       [&](const std::string &) { writeFile(other, "plain text\n"); },
       {"restore", "{other}", "{store}"},
       1,
       "not a hub store"},
      {"restore over a file that is no store",
       [&](const std::string &) {
         // The backup is a good one, so the refusal can only come from the file to be overwritten.
         ASSERT_EQ(monhub({"backup", store_, backup_}).exitCode, 0);
         writeFile(other, "somebody's notes\n");
       },
       {"restore", "{backup}", "{other}"},
       1,
       "not a hub store"},
      {"restore a backup without its credentials",
       [&](const std::string &) {
         ASSERT_EQ(monhub({"backup", store_, backup_}).exitCode, 0);
         // The backup is made whole first and then loses just this file, which leaves the missing
         // credentials as the one reason to refuse.
         ASSERT_EQ(unlink(credentialsPathOf(backup_).c_str()), 0);
       },
       {"restore", "{backup}", "{store}"},
       1,
       "has no credentials file"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir caseDir;
    // The fixture's own members are pointed at the case's directory; the store that SetUp made
    // stays aside in dir_.
    store_ = caseDir.file("hub.db");
    backup_ = caseDir.file("backup.db");
    other = caseDir.file("other.db");
    makeStore(store_, sampleFile("nodes.csv"));
    ASSERT_EQ(monhub({"user", "add", store_, "alice"}, "first-pass\n").exitCode, 0);
    if (c.prepare)
      c.prepare(caseDir.path());
    // Taken after prepare, so the files a case puts there count as existing and must survive
    // unchanged.
    const std::vector<std::string> before = filesIn(caseDir.path());
    std::vector<std::string> contents;
    for (const std::string &name : before)
      contents.push_back(readFile(caseDir.file(name)));

    std::vector<std::string> args;
    for (std::string arg : c.args) {
      // The first pair has its type written out, which fixes the element type for the shorter ones
      // after it. Replacing within the word lets a path be extended: "{store}.credentials" becomes
      // the path of hub.db followed by ".credentials".
      for (const auto &[word, value] : {std::pair<std::string, std::string>{"{store}", store_},
                                        {"{backup}", backup_},
                                        {"{other}", other},
                                        {"{dir}", caseDir.path()}}) {
        const std::size_t at = arg.find(word);
        if (at != std::string::npos)
          arg.replace(at, word.size(), value);
      }
      args.push_back(arg);
    }
    ProcessResult run = monhub(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // No file made, none changed.
    EXPECT_EQ(filesIn(caseDir.path()), before);
    // contents runs parallel to before, so the same index gives a file's name and its earlier
    // bytes.
    for (std::size_t i = 0; i < before.size(); ++i)
      EXPECT_EQ(readFile(caseDir.file(before[i])), contents[i]) << before[i];
  }
}

TEST_F(StoreBackup, ForceReplacesAnOlderBackup) {
  ASSERT_EQ(monhub({"backup", store_, backup_}).exitCode, 0);
  writeFile(dir_.file("one.csv"), "NODE,PRODUCT,VERSION,HOSTADDR,Q7ONLINE,THRUNODE\n"
                                  "lnx77:PV,PV,06.30.07,tcp:10.30.7.77:7341,Y,\n");
  // The import replaces the nodes already there, so the store now holds one node where the first
  // backup holds 39. The single row found in the copy below therefore proves that the old backup
  // was replaced and not added to.
  ASSERT_EQ(monhub({"import", store_, dir_.file("one.csv")}).exitCode, 0);
  ProcessResult again = monhub({"backup", "--force", store_, backup_});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(sqlite3(backup_, "SELECT NODE FROM INODESTS"), "lnx77:PV\n");
  EXPECT_EQ(filesIn(dir_.path()),
            (std::vector<std::string>{"backup.db", "backup.db.credentials", "hub.db",
                                      "hub.db.credentials", "one.csv"}));
}

TEST_F(StoreBackup, AStoreAKilledWriterLeftIsRefusedAndNotTouched) {
  leaveUnfinishedWrite(store_);
  // SQLite rolls back a leftover journal when it next reads the database, and then removes it.
  // Finding the same bytes after the backup shows that the refusal came before any such recovery.
  const std::string journal = readFile(store_ + "-journal");
  ProcessResult backup = monhub({"backup", store_, backup_});
  EXPECT_EQ(backup.exitCode, 1);
  EXPECT_NE(backup.err.find("unfinished write"), std::string::npos) << backup.err;
  EXPECT_EQ(readFile(store_ + "-journal"), journal);
  // A restore over it rolls the killed write back first, like any writer.
  ScratchDir other;
  const std::string good = other.file("good.db");
  makeStore(good, sampleFile("nodes.csv"));
  ASSERT_EQ(monhub({"backup", good, other.file("b.db")}).exitCode, 0);
  ProcessResult restore = monhub({"restore", other.file("b.db"), store_});
  ASSERT_EQ(restore.exitCode, 0) << restore.err;
  EXPECT_EQ(sqlite3(store_, "PRAGMA integrity_check; SELECT count(*) FROM INODESTS"), "ok\n39\n");
}

TEST_F(StoreBackup, ADamagedBackupIsNotRestored) {
  ASSERT_EQ(monhub({"backup", store_, backup_}).exitCode, 0);
  // A page in the middle of the copy overwritten, as a bad disk would.
  std::string bytes = readFile(backup_);
  // Makes sure the file reaches past the third block of 4096 bytes, so the fill below stays within
  // the string.
  ASSERT_GT(bytes.size(), 3u * 4096);
  // Overwrites bytes 8192 to 12287. The database header at the start of the file stays intact, so
  // the copy still looks like an SQLite file and the damage has to be found further in.
  std::fill(bytes.begin() + 2 * 4096, bytes.begin() + 3 * 4096, '\x5a');
  writeFile(backup_, bytes);
  const std::string store = readFile(store_);
  ProcessResult restore = monhub({"restore", backup_, store_});
  EXPECT_EQ(restore.exitCode, 1);
  // The error must name the backup, the damaged file, and not the store it was to replace.
  EXPECT_NE(restore.err.find(backup_), std::string::npos) << restore.err;
  EXPECT_EQ(readFile(store_), store);
}

TEST_F(StoreBackup, RestoreMakesAMissingStoreOwnerOnly) {
  ASSERT_EQ(monhub({"backup", store_, backup_}).exitCode, 0);
  const std::string fresh = dir_.file("fresh.db");
  ProcessResult restore = monhub({"restore", backup_, fresh});
  ASSERT_EQ(restore.exitCode, 0) << restore.err;
  for (const std::string &path : {fresh, credentialsPathOf(fresh)}) {
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions: read and write
    // for the owner, nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << path;
  }
  // alice was never added to this store, so her name shows that the users came over with the
  // backup's credentials file.
  ProcessResult list = monhub({"user", "list", fresh});
  EXPECT_EQ(list.out, "alice\n");
  EXPECT_EQ(sqlite3(fresh, "SELECT count(*) FROM INODESTS"), "39\n");
}

TEST_F(StoreBackup, ASignalStopsABackupThatWaitsAndLeavesNothing) {
  // The sqlite3 program holds the store's exclusive lock, as an import
  // that has begun writing into the file does, until it is ended.
  Background locker({SQLITE3_PROGRAM, store_, "BEGIN EXCLUSIVE", ".shell echo locked",
                     "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
                     "SELECT count(*) FROM c"},
                    inheritedEnvironment());
  // The shell runs its arguments in order, so "locked" appears only once the exclusive lock is
  // held. The recursive count after it has no end and keeps the transaction open.
  ASSERT_EQ(locker.firstLine(), "locked");
  Background backup({MONHUB_PROGRAM, "backup", store_, backup_}, inheritedEnvironment(),
                    BackgroundOptions{true, true, SIGKILL});
  // Gives the backup 0.3 seconds to start and reach the lock, so that the signal meets it while it
  // waits.
  usleep(300'000);
  // 143 is 128 + 15, the usual exit status for a program ended by SIGTERM.
  EXPECT_EQ(backup.stop(SIGTERM, 5), 143);
  EXPECT_NE(backup.errors().find("stopped"), std::string::npos) << backup.errors();
  locker.stop(SIGKILL);
  EXPECT_EQ(filesIn(dir_.path()), (std::vector<std::string>{"hub.db", "hub.db.credentials"}));
}

} // namespace
} // namespace monhub::test
