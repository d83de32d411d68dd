/*
 * A store whose writer was killed before it committed, found by a hub that
 * is already serving it: the query connections and the session checks are
 * read-only and may not roll the journal back, so each must either have the
 * read-write connection do it and carry on, or say plainly what is wrong.
 */
#include <atomic>
#include <stdexcept>

#include <gtest/gtest.h>

#include "hub_test_support.h"
#include "locked_connection.h"
#include "session_store.h"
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
      std::lock_guard<std::mutex> lock(writer_->mutex);
      rollBackUnfinishedWrite(writer_->db.get());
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
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return info.param ? "that_fails" : "none";
                         });

TEST_F(KilledWriter, ASessionCheckStillFindsTheSession) {
  writer_ = std::make_unique<LockedConnection>(openStoreForWriting(db_));
  UserStore users(*writer_, 1000);
  SessionStore sessions(*writer_, 3600);
  users.add("alice", "pw");
  NewSession session = sessions.open("alice");
  ASSERT_EQ(sessions.userOf(session.token), std::optional<std::string>("alice"));
  leaveUnfinishedWrite(db_);
  // The killed writer had deleted every session.
  EXPECT_EQ(sessions.userOf(session.token), std::optional<std::string>("alice"));
  EXPECT_FALSE(sessions.userOf(std::string(64, '0')));
}

} // namespace
} // namespace monhub::test
