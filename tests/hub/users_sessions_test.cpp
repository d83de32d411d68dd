/*
 * Users with their password hashes, and sessions with their tokens.
 */
#include <gtest/gtest.h>

#include "credential_store.h"
#include "hub_test_support.h"
#include "password_hash.h"
#include "session_store.h"
#include "store_schema.h"
#include "user_store.h"

namespace monhub::test {
namespace {

// Few rounds, so that the tests run quickly; the work factor of monhub's own
// hashes is checked in monhub_program_test.
constexpr int kTestIterations = 1000;

// Both stores are built on the one locked connection, so what UserStore changes is what
// SessionStore sees next. Time comes from now_ through the lambda given to SessionStore, and a
// test ages its sessions by adding to that field instead of sleeping.
class UsersAndSessions : public ::testing::Test {
protected:
  void SetUp() override {
    initStore(db_);
    store_ = std::make_unique<LockedConnection>(openCredentialsForWriting(db_));
    users_ = std::make_unique<UserStore>(*store_, kTestIterations);
    sessions_ = std::make_unique<SessionStore>(*store_, 3600, [this] { return now_; });
  }

  // Joins the first column of every row into one string. The length comes from
  // sqlite3_column_bytes, so salts and hashes that contain zero bytes are kept whole and a search
  // through them misses nothing.
  std::string storeDump(const char *sql) {
    Statement stmt = prepare(store_->db.get(), sql);
    std::string text;
    while (sqlite3_step(stmt.get()) == SQLITE_ROW)
      text += std::string(static_cast<const char *>(sqlite3_column_blob(stmt.get(), 0)),
                          static_cast<std::size_t>(sqlite3_column_bytes(stmt.get(), 0)));
    return text;
  }

  // The order of these members matters: db_ is initialised from dir_, and destruction runs
  // backwards, so the stores and then their connection are gone before the scratch directory.
  ScratchDir dir_;
  std::string db_ = dir_.file("hub.db");
  std::unique_ptr<LockedConnection> store_;
  std::unique_ptr<UserStore> users_;
  std::unique_ptr<SessionStore> sessions_;
  // In seconds. With the lifetime of 3600, a session opened at the start expires at 1,003,600.
  std::int64_t now_ = 1'000'000;
};

// The same password hashed twice must differ in salt and therefore in hash, which keeps equal
// passwords from showing in the store.
TEST(PasswordHash, SaltedAndChecked) {
  PasswordHash a = hashPassword("secret", kTestIterations);
  PasswordHash b = hashPassword("secret", kTestIterations);
  EXPECT_EQ(a.salt.size(), 16u);
  EXPECT_EQ(a.hash.size(), 32u);
  EXPECT_NE(a.salt, b.salt);
  EXPECT_NE(a.hash, b.hash);
  EXPECT_TRUE(verifyPassword("secret", a));
  EXPECT_FALSE(verifyPassword("secreT", a));
  EXPECT_FALSE(verifyPassword("", a));
  // The round count travels with the hash and verification uses it: 1001 rounds over the same salt
  // give another result, so the right password no longer matches.
  PasswordHash tampered = a;
  tampered.iterations = kTestIterations + 1;
  EXPECT_FALSE(verifyPassword("secret", tampered));
  EXPECT_GE(kPasswordIterations, 200'000);
}

TEST_F(UsersAndSessions, UsersAreAddedCheckedChangedAndRemoved) {
  users_->add("alice", "wonder land");
  users_->add("bob.b@example-1", "x");
  EXPECT_EQ(users_->names(), (std::vector<std::string>{"alice", "bob.b@example-1"}));
  EXPECT_TRUE(users_->checkPassword("alice", "wonder land"));
  EXPECT_FALSE(users_->checkPassword("alice", "wonder"));
  // An unknown user is a plain false, the same answer as a wrong password, whereas changing or
  // removing an unknown user throws.
  EXPECT_FALSE(users_->checkPassword("carol", "wonder land"));
  // The store holds no password.
  EXPECT_EQ(storeDump("SELECT name || salt || hash FROM users").find("wonder land"),
            std::string::npos);

  // Refused in turn: a name already taken, a space in the name, a leading dash, a name of 65
  // characters and an empty password.
  EXPECT_THROW(users_->add("alice", "again"), UserError);
  EXPECT_THROW(users_->add("bad name", "x"), UserError);
  EXPECT_THROW(users_->add("-dash", "x"), UserError);
  EXPECT_THROW(users_->add(std::string(65, 'a'), "x"), UserError);
  EXPECT_THROW(users_->add("dave", ""), UserError);

  NewSession session = sessions_->open("alice");
  users_->setPassword("alice", "new one");
  EXPECT_FALSE(users_->checkPassword("alice", "wonder land"));
  EXPECT_TRUE(users_->checkPassword("alice", "new one"));
  EXPECT_FALSE(sessions_->userOf(session.token)) << "a new password ends the old sessions";
  EXPECT_THROW(users_->setPassword("nobody", "x"), UserError);

  // Removing a user must end the open sessions too, or the token would go on naming a user who is
  // gone. A second removal throws.
  NewSession bobs = sessions_->open("bob.b@example-1");
  users_->remove("bob.b@example-1");
  EXPECT_FALSE(sessions_->userOf(bobs.token));
  EXPECT_THROW(users_->remove("bob.b@example-1"), UserError);
  EXPECT_EQ(users_->names(), std::vector<std::string>{"alice"});
}

TEST_F(UsersAndSessions, SessionsLiveUntilTheyExpireOrEnd) {
  users_->add("alice", "pw");
  NewSession a = sessions_->open("alice");
  NewSession b = sessions_->open("alice");
  EXPECT_EQ(a.token.size(), 64u);
  EXPECT_NE(a.token, b.token);
  EXPECT_EQ(a.expires, now_ + 3600);
  EXPECT_EQ(sessions_->userOf(a.token), std::optional<std::string>("alice"));
  // Only the token's hash is stored.
  EXPECT_EQ(storeDump("SELECT token_hash FROM sessions").find(a.token), std::string::npos);
  // Tokens that are empty, one character short, or of full length but not issued all give an empty
  // optional; none of them throws.
  EXPECT_FALSE(sessions_->userOf(""));
  EXPECT_FALSE(sessions_->userOf(a.token.substr(1)));
  EXPECT_FALSE(sessions_->userOf(std::string(64, '0')));

  // The result tells whether an open session was ended, so repeating the call gives false. The
  // other session of the same user stays open.
  EXPECT_TRUE(sessions_->end(a.token));
  EXPECT_FALSE(sessions_->end(a.token));
  EXPECT_FALSE(sessions_->userOf(a.token));
  EXPECT_TRUE(sessions_->userOf(b.token));

  // The moment of expiry is already too late: at 1,003,599 the session is open, at 1,003,600 it is
  // not.
  now_ += 3599;
  EXPECT_TRUE(sessions_->userOf(b.token));
  now_ += 1;
  EXPECT_FALSE(sessions_->userOf(b.token));
  EXPECT_FALSE(sessions_->end(b.token));
  // Expired sessions are purged when the next one opens.
  sessions_->open("alice");
  // Of the three sessions opened here, one was ended and one has expired, which leaves the newest
  // row.
  EXPECT_EQ(storeDump("SELECT CAST(count(*) AS BLOB) FROM sessions"), "1");
}

} // namespace
} // namespace monhub::test
