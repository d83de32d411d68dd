/*
 * A store whose writer was killed before it committed, found by a hub that
 * is already serving it: the query connections and the session checks are
 * read-only and may not roll the journal back, so each must either have the
 * read-write connection do it and carry on, or say plainly what is wrong.
 */
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "credential_store.h"
#include "hub_test_support.h"
#include "locked_connection.h"
#include "session_store.h"
#include "store_layout.h"
#include "store_schema.h"
#include "user_store.h"

namespace monhub::test {
namespace {

const char kNodes[] = "NODE,PRODUCT,VERSION,HOSTADDR,Q7ONLINE,THRUNODE\n"
                      "old:PV,PV,06.30.00,,Y,\n";
const char kQuery[] = "SELECT NODE FROM Q7SRV.INODESTS";

class KilledWriter : public ::testing::Test {
protected:
  void SetUp() override { makeStore(db_, kNodes); }

  // A recovery as monhub serve has it: its read-write connection, opened
  // before the writer was killed, under its lock.
  StoreRecovery countedRecovery() {
    return [this] {
      ++recoveries_;
      rollBackUnfinishedWrite(*writer_);
    };
  }

  ScratchDir dir_;
  std::string db_ = dir_.file("hub.db");
  std::unique_ptr<LockedConnection> writer_;
  std::atomic<int> recoveries_{0};
};

TEST_F(KilledWriter, AServingEngineHasTheWriteRolledBackAndAnswers) {
  writer_ = std::make_unique<LockedConnection>(openStoreForWriting(db_));
  auto engine = Engine::open(db_, {}, countedRecovery());
  ASSERT_EQ(parseReply(engine->execute(kQuery).soap).rows.size(), 1u);
  leaveUnfinishedWrite(db_);

  // The killed writer had deleted every node: the old one is still there.
  Reply reply = engine->execute(kQuery);
  EXPECT_EQ(reply.httpStatus, 200) << reply.soap;
  EXPECT_EQ(parseReply(reply.soap).rows, (std::vector<std::vector<std::string>>{{"old:PV"}}));
  EXPECT_EQ(recoveries_, 1);
  engine->execute(kQuery);
  EXPECT_EQ(recoveries_, 1) << "recovered a store that was sound";
}

// The path of the failed listing: the pooled connection is busy with a
// statement of another client, so the query opens a new connection, and it
// meets the journal while it checks the store.  The other statement reads
// no table and so holds no lock that the writer or the recovery would wait
// for.  Should it not have taken the pooled connection by the time the
// query runs, the query meets the journal on that one instead, and the test
// still holds.
TEST_F(KilledWriter, AQueryOnANewConnectionHasTheWriteRolledBackToo) {
  writer_ = std::make_unique<LockedConnection>(openStoreForWriting(db_));
  auto engine = Engine::open(db_, {}, countedRecovery());
  Reply counted;
  std::thread other([&] {
    counted = engine->execute("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                              "WHERE x < 3000000) SELECT count(*) AS N FROM c");
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  leaveUnfinishedWrite(db_);
  Reply reply = engine->execute(kQuery);
  other.join();
  EXPECT_EQ(reply.httpStatus, 200) << reply.soap;
  EXPECT_EQ(parseReply(reply.soap).rows, (std::vector<std::vector<std::string>>{{"old:PV"}}));
  EXPECT_EQ(recoveries_, 1);
  EXPECT_EQ(parseReply(counted.soap).rows, (std::vector<std::vector<std::string>>{{"3000000"}}));
}

// Without a recovery (as moncli's embedded hub), or with one that fails.
class KilledWriterUnrecovered : public KilledWriter, public ::testing::WithParamInterface<bool> {};

TEST_P(KilledWriterUnrecovered, TheEngineTellsWhyTriesOnceAndReadsOnOnceRecovered) {
  int attempts = 0;
  StoreRecovery failing = [&attempts] {
    ++attempts;
    throw std::runtime_error("cannot write the store");
  };
  auto engine = Engine::open(db_, {}, GetParam() ? failing : StoreRecovery{});
  leaveUnfinishedWrite(db_);
  Reply reply = engine->execute(kQuery);
  EXPECT_EQ(reply.httpStatus, 500);
  ParsedReply fault = parseReply(reply.soap);
  EXPECT_TRUE(fault.fault);
  EXPECT_NE(fault.faultString.find("holds an unfinished write"), std::string::npos)
      << fault.faultString;
  EXPECT_EQ(attempts, GetParam() ? 1 : 0);
  // The next writer recovers it, and the engine reads on.
  openStoreForWriting(db_);
  EXPECT_EQ(parseReply(engine->execute(kQuery).soap).rows.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Recovery, KilledWriterUnrecovered, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &pinfo) {
                           return pinfo.param ? "that_fails" : "none";
                         });

TEST_F(KilledWriter, ASessionCheckStillFindsTheSession) {
  writer_ = std::make_unique<LockedConnection>(openCredentialsForWriting(db_));
  UserStore users(*writer_, 1000);
  SessionStore sessions(*writer_, 3600);
  users.add("alice", "pw");
  NewSession session = sessions.open("alice");
  ASSERT_EQ(sessions.userOf(session.token), std::optional<std::string>("alice"));
  leaveUnfinishedWrite(credentialsPathOf(db_), kReplaceSessionsWork);
  // The killed writer had deleted every session.
  EXPECT_EQ(sessions.userOf(session.token), std::optional<std::string>("alice"));
  EXPECT_FALSE(sessions.userOf(std::string(64, '0')));
}

} // namespace
} // namespace monhub::test
