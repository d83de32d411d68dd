/*
 * The stepped online copy: what it ends with is the source as it was at
 * one moment, however often a writer commits between its steps, and it
 * ends even when a writer commits between every two of them.
 */
#include <string>

#include <gtest/gtest.h>

#include "hub_test_support.h"
#include "sqlite_handles.h"
#include "sqlite_online_copy.h"
#include "store_layout.h"

namespace monhub::test {
namespace {

class OnlineCopy : public ::testing::Test {
protected:
  void SetUp() override {
    // Small pages, so that the table takes several steps.
    Connection db = openStoreFile(source_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, 1000);
    execSql(db.get(), "PRAGMA page_size = 512");
    execSql(db.get(), "CREATE TABLE t(n INTEGER PRIMARY KEY, filler BLOB)");
    execSql(db.get(), "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c "
                      "WHERE i < 6000) INSERT INTO t SELECT i, randomblob(400) FROM c");
  }

  // A writer of its own, as another process would be.
  void commitOneRow() {
    Connection writer = openStoreFile(source_, SQLITE_OPEN_READWRITE, 1000);
    execSql(writer.get(), "INSERT INTO t(filler) VALUES (randomblob(400))");
    ++written_;
  }

  std::string summaryOf(const std::string &path) {
    Connection db = openStoreFile(path, SQLITE_OPEN_READONLY, 1000);
    return std::to_string(pragmaInt(db.get(), "SELECT count(*) FROM t")) + " " +
           std::to_string(pragmaInt(db.get(), "SELECT max(n) FROM t"));
  }

  ScratchDir dir_;
  std::string source_ = dir_.file("source.db");
  std::string target_ = dir_.file("target.db");
  int written_ = 0;
};

TEST_F(OnlineCopy, StartsOverWhenAWriterCommitsAndEndsWithTheLastState) {
  Connection from = openStoreFile(source_, SQLITE_OPEN_READONLY, 1000);
  Connection to = openStoreFile(target_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, 1000);
  int calls = 0;
  // stop is asked before every step: the first two times, a row is
  // committed to the source instead.
  const OnlineCopyReport report = copyOnline(from.get(), to.get(), "the test's source", [&] {
    if (++calls == 3 || calls == 5)
      commitOneRow();
    return false;
  });
  EXPECT_GE(report.restarts, 1);
  EXPECT_GT(report.steps, 4);
  to.reset();
  EXPECT_EQ(written_, 2);
  EXPECT_EQ(summaryOf(target_), summaryOf(source_));
  EXPECT_EQ(summaryOf(target_), "6002 6002");
  Connection copy = openStoreFile(target_, SQLITE_OPEN_READONLY, 1000);
  requireIntact(copy.get(), target_);
}

TEST_F(OnlineCopy, EndsWhenAWriterCommitsBeforeEveryStep) {
  Connection from = openStoreFile(source_, SQLITE_OPEN_READONLY, 1000);
  Connection to = openStoreFile(target_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, 1000);
  const OnlineCopyReport report = copyOnline(from.get(), to.get(), "the test's source", [&] {
    commitOneRow();
    return false;
  });
  EXPECT_EQ(report.restarts, kOnlineCopyRestartsBeforeOneStep);
  to.reset();
  EXPECT_EQ(summaryOf(target_), summaryOf(source_));
}

TEST_F(OnlineCopy, AStoppedCopyLeavesTheDestinationAsItWas) {
  {
    Connection to = openStoreFile(target_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, 1000);
    execSql(to.get(), "CREATE TABLE t(n INTEGER PRIMARY KEY, filler BLOB); "
                      "INSERT INTO t VALUES (7, x'00')");
  }
  Connection from = openStoreFile(source_, SQLITE_OPEN_READONLY, 1000);
  Connection to = openStoreFile(target_, SQLITE_OPEN_READWRITE, 1000);
  int calls = 0;
  EXPECT_THROW(copyOnline(from.get(), to.get(), "the test's source", [&] { return ++calls == 3; }),
               CopyStopped);
  to.reset();
  EXPECT_EQ(summaryOf(target_), "1 7");
}

} // namespace
} // namespace monhub::test
