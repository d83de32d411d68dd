/*
 * The temporary files of a statement: the bounds on what one statement and
 * all of them may fill, and the time limit over a sort that spills to
 * disk.  The bytes written are read from the kernel's count for this
 * process (/proc/self/io), not from the engine's own.
 */
#include <chrono>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "hub_test_support.h"

namespace monhub::test {
namespace {

constexpr std::size_t kMiB = 1024 * 1024;

// Rows of 2^bits bytes, `rows` of them, sorted: a sort that outgrows
// SQLite's cache spills into temporary files.
std::string sortOf(int rows, int bits) {
  const std::string b = std::to_string(bits);
  return "WITH RECURSIVE t(n, s) AS (SELECT 1, 'x' UNION ALL SELECT n + 1, s || s FROM t WHERE n "
         "< " +
         b + "), r(j) AS (SELECT 1 UNION ALL SELECT j + 1 FROM r WHERE j < " +
         std::to_string(rows) +
         ") SELECT count(*) AS C FROM (SELECT j, s FROM r, t WHERE n = " + b + " ORDER BY j DESC)";
}

// The bytes this process has written through write calls so far.
long long bytesWritten() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value)
    if (key == "wchar:")
      return value;
  return -1;
}

class TempStorage : public ::testing::Test {
protected:
  void SetUp() override {
    makeStore(db_, "NODE,PRODUCT,VERSION,HOSTADDR,Q7ONLINE,THRUNODE\na:PV,PV,1,,Y,\n");
  }

  ScratchDir dir_;
  std::string db_ = dir_.file("hub.db");
};

struct TempBound {
  const char *name;
  std::size_t statementBytes;
  std::size_t allBytes;
  int status;
  const char *reason;
};

TEST_F(TempStorage, StopsAStatementAtEitherBound) {
  const TempBound bounds[] = {
      {"one statement", 16 * kMiB, std::size_t{4} << 30, 500,
       "statement stopped: it needs more than 16 MiB of temporary storage"},
      {"all statements", std::size_t{1} << 30, 16 * kMiB, 503,
       "the hub is busy; try again (the statements running need all 16 MiB of temporary "
       "storage)"},
  };
  for (const TempBound &bound : bounds) {
    SCOPED_TRACE(bound.name);
    Limits limits;
    limits.maxStatementTempBytes = bound.statementBytes;
    limits.maxTempBytes = bound.allBytes;
    auto engine = Engine::open(db_, limits);
    // 160 MiB of rows to sort.
    const long long before = bytesWritten();
    const Reply reply = engine->execute(sortOf(20'000, 13));
    const long long written = bytesWritten() - before;
    EXPECT_EQ(reply.httpStatus, bound.status) << reply.soap;
    EXPECT_EQ(parseReply(reply.soap).faultString, bound.reason);
    // The bound, and room for what else the process writes meanwhile.
    EXPECT_LE(written, static_cast<long long>(16 * kMiB + 64 * 1024))
        << "bytes written to temporary files";
    EXPECT_GT(written, static_cast<long long>(8 * kMiB)) << "the sort did spill";

    // What the stopped statement held is given back: a sort of 4 MiB,
    // which spills too, runs again and again within the bounds.
    for (int i = 0; i < 3; ++i) {
      const ParsedReply sorted = parseReply(engine->execute(sortOf(500, 13)).soap);
      ASSERT_FALSE(sorted.fault) << sorted.faultString;
      ASSERT_EQ(sorted.rows.size(), 1u);
      EXPECT_EQ(sorted.rows[0][0], "500");
    }
  }
}

TEST_F(TempStorage, StopsABigSortAtTheTimeLimit) {
  Limits limits;
  limits.timeoutMs = 1000;
  auto engine = Engine::open(db_, limits);
  const auto start = std::chrono::steady_clock::now();
  const Reply reply = engine->execute(sortOf(10'000'000, 11));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(reply.httpStatus, 500);
  EXPECT_EQ(parseReply(reply.soap).faultString,
            "statement stopped: it ran past the time limit of 1000 ms");
  // A generous bound: the limit, and the time to give the files back.
  EXPECT_LT(seconds, 3.0);
  EXPECT_EQ(engine->execute("SELECT NODE FROM Q7SRV.INODESTS").httpStatus, 200);
}

} // namespace
} // namespace monhub::test
