/*
 * The files of a store: made private by monhub init whatever lies where
 * they should be, and a store of the older layout, which kept users and
 * sessions in the store itself, converted without losing any of them.
 */
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "credential_store.h"
#include "hub_test_support.h"
#include "session_store.h"
#include "store_layout.h"
#include "user_store.h"

namespace monhub::test {
namespace {

mode_t modeOf(const std::string &path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

bool exists(const std::string &path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

// The unprivileged user that files of "another user" belong to; only root
// can give a file away.
std::optional<uid_t> otherUser() {
  if (geteuid() != 0)
    return std::nullopt;
  const passwd *nobody = getpwnam("nobody");
  return nobody != nullptr ? std::optional<uid_t>(nobody->pw_uid) : std::nullopt;
}

TEST(StoreFiles, InitTakesAnEmptyFileOfItsOwnAndMakesBothFilesPrivate) {
  ScratchDir dir;
  const std::string db = dir.file("hub.db");
  writeFile(db, "");
  ASSERT_EQ(chmod(db.c_str(), 0666), 0);
  ProcessResult init = monhub({"init", db});
  ASSERT_EQ(init.exitCode, 0) << init.err;
  EXPECT_EQ(modeOf(db), 0600u);
  EXPECT_EQ(modeOf(credentialsPathOf(db)), 0600u);
  // Users and sessions, once written, stay private too.
  ASSERT_EQ(monhub({"user", "add", db, "alice"}, "pw\n").exitCode, 0);
  EXPECT_EQ(modeOf(credentialsPathOf(db)), 0600u);
}

TEST(StoreFiles, InitRefusesLinksFilledFilesAndFilesOfOtherUsers) {
  struct Case {
    const char *name;
    // Prepares what lies at the store's path (db) and at its credentials'
    // path (credentials); false to skip the case.
    bool (*prepare)(const std::string &db, const std::string &credentials,
                    const std::string &target);
    const char *reason;
  };
  const Case cases[] = {
      {"store is a link to an empty file",
       [](const std::string &db, const std::string &, const std::string &target) {
         return symlink(target.c_str(), db.c_str()) == 0;
       },
       "is a symbolic link"},
      {"credentials is a link to an empty file",
       [](const std::string &, const std::string &credentials, const std::string &target) {
         return symlink(target.c_str(), credentials.c_str()) == 0;
       },
       "is a symbolic link"},
      {"store is a dangling link",
       [](const std::string &db, const std::string &, const std::string &target) {
         return symlink((target + ".nowhere").c_str(), db.c_str()) == 0;
       },
       "is a symbolic link"},
      {"credentials of an earlier store remain",
       [](const std::string &, const std::string &credentials, const std::string &) {
         writeFile(credentials, "SQLite format 3");
         return true;
       },
       "already exists"},
      {"store belongs to another user",
       [](const std::string &db, const std::string &, const std::string &) {
         auto other = otherUser();
         writeFile(db, "");
         return other && chmod(db.c_str(), 0666) == 0 &&
                chown(db.c_str(), *other, static_cast<gid_t>(-1)) == 0;
       },
       "belongs to another user"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string db = dir.file("hub.db");
    const std::string credentials = credentialsPathOf(db);
    const std::string target = dir.file("elsewhere");
    writeFile(target, "");
    ASSERT_EQ(chmod(target.c_str(), 0666), 0);
    if (!c.prepare(db, credentials, target)) {
      std::printf("skipped: %s (needs root)\n", c.name);
      continue;
    }
    ProcessResult init = monhub({"init", db});
    EXPECT_EQ(init.exitCode, 1) << init.out;
    EXPECT_NE(init.err.find(c.reason), std::string::npos) << init.err;
    // Nothing was written through a link, and nothing was made private
    // that belongs to someone else.
    EXPECT_EQ(readFile(target), "");
    EXPECT_EQ(modeOf(target), 0666u);
  }
}

class OlderStore : public ::testing::Test {
protected:
  // The store an older monhub wrote (tests/hub/data/store_layout1.sql).
  void SetUp() override {
    ProcessResult load =
        runProcess({SQLITE3_PROGRAM, db_, ".read " MONHUB_TEST_DATA_DIR "/store_layout1.sql"});
    ASSERT_EQ(load.exitCode, 0) << load.err;
    ProcessResult salt = runProcess({SQLITE3_PROGRAM, db_,
                                     "SELECT hex(salt) || ' ' || hex(hash) FROM users "
                                     "WHERE name = 'alice'"});
    aliceHashes_ = salt.out;
    ASSERT_GT(aliceHashes_.size(), 64u);
  }

  void expectConverted() {
    // The store holds the hub's tables only, and none of the bytes of a
    // salt or hash linger in its file.
    ProcessResult tables = runProcess(
        {SQLITE3_PROGRAM, db_,
         "SELECT group_concat(name, ' ') FROM sqlite_schema WHERE type = 'table'; "
         "PRAGMA user_version; SELECT count(*) FROM INODESTS; SELECT count(*) FROM WPTDPLY;"});
    EXPECT_EQ(tables.out, "INODESTS WPTDPLY\n2\n39\n9\n");
    const std::string bytes = readFile(db_);
    const std::string saltHex = aliceHashes_.substr(0, 32);
    std::string salt;
    for (std::size_t i = 0; i < saltHex.size(); i += 2)
      salt.push_back(static_cast<char>(std::stoi(saltHex.substr(i, 2), nullptr, 16)));
    EXPECT_EQ(bytes.find(salt), std::string::npos) << "alice's salt is still in the store file";
    EXPECT_EQ(modeOf(credentialsPathOf(db_)), 0600u);

    // Every user and session went along: the passwords still log in, and
    // the session opened before the conversion is still open.
    LockedConnection credentials(openCredentialsForWriting(db_));
    UserStore users(credentials);
    EXPECT_EQ(users.names(), (std::vector<std::string>{"alice", "bob"}));
    EXPECT_TRUE(users.checkPassword("alice", "first-pass"));
    EXPECT_TRUE(users.checkPassword("bob", "second-pass"));
    SessionStore sessions(credentials, 3600);
    EXPECT_EQ(sessions.userOf("8187dfa363422ed6c261d5bfdcc8f4012499493b1c5c2ab622922a0672157a3b"),
              std::optional<std::string>("alice"));
    // The hub answers from it again.
    ProcessResult query =
        monhub({"query", db_, "SELECT count(*) AS n FROM Q7SRV.INODESTS WHERE Q7ONLINE = 'Y'"});
    EXPECT_EQ(query.exitCode, 0) << query.out;
  }

  ScratchDir dir_;
  std::string db_ = dir_.file("old.db");
  std::string aliceHashes_;
};

TEST_F(OlderStore, IsRefusedByTheEngineUntilConverted) {
  ProcessResult query = monhub({"query", db_, "SELECT NODE FROM Q7SRV.INODESTS"});
  EXPECT_EQ(query.exitCode, 1);
  EXPECT_NE(query.err.find("monhub upgrade " + db_), std::string::npos) << query.err;
  EXPECT_FALSE(exists(credentialsPathOf(db_)));
}

TEST_F(OlderStore, IsConvertedByTheFirstCommandThatWrites) {
  ProcessResult list = monhub({"user", "list", db_});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  EXPECT_EQ(list.out, "alice\nbob\n");
  expectConverted();
}

TEST_F(OlderStore, IsConvertedByUpgradeOnceOnly) {
  ProcessResult upgrade = monhub({"upgrade", db_});
  ASSERT_EQ(upgrade.exitCode, 0) << upgrade.err;
  EXPECT_NE(upgrade.out.find("converted hub store"), std::string::npos) << upgrade.out;
  expectConverted();
  ProcessResult again = monhub({"upgrade", db_});
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_NE(again.out.find("is current"), std::string::npos) << again.out;
  expectConverted();
}

TEST_F(OlderStore, AConversionThatCannotFinishLeavesTheOldStoreWhole) {
  // A credentials file that is not one: the conversion stops before it
  // changes anything.
  writeFile(credentialsPathOf(db_), "not a database, but of its own user");
  ProcessResult upgrade = monhub({"upgrade", db_});
  EXPECT_EQ(upgrade.exitCode, 1);
  EXPECT_NE(upgrade.err.find(credentialsPathOf(db_)), std::string::npos) << upgrade.err;
  ProcessResult tables = runProcess({SQLITE3_PROGRAM, db_,
                                     "PRAGMA user_version; "
                                     "SELECT count(*) FROM users; "
                                     "SELECT count(*) FROM sessions;"});
  EXPECT_EQ(tables.out, "1\n2\n1\n");
  // Once it is out of the way, the conversion goes through.
  ASSERT_EQ(unlink(credentialsPathOf(db_).c_str()), 0);
  ASSERT_EQ(monhub({"upgrade", db_}).exitCode, 0);
  expectConverted();
}

} // namespace
} // namespace monhub::test
