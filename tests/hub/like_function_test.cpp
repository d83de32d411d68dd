/*
 * The hub's LIKE: a table of cases, and a comparison with SQLite's own LIKE
 * (its '%' for our '*', our literal '%' and '_' escaped for it) over many
 * random patterns and texts.
 */
#include <random>

#include <gtest/gtest.h>

#include "like_function.h"
#include "sqlite_handles.h"

namespace monhub {
namespace {

struct LikeCase {
  const char *pattern;
  const char *text;
  bool matches;
};

TEST(HubLike, Cases) {
  const LikeCase cases[] = {
      // The wildcard alone and at the ends
      {"*", "", true},
      {"*", "anything", true},
      {"**", "x", true},
      {"a*", "abc", true},
      {"a*", "ba", false},
      {"*c", "abc", true},
      {"*c", "cb", false},
      {"a*c", "ac", true},
      {"a*c", "abbbc", true},
      {"a*c", "abcd", false},
      // Pieces in order, not overlapping
      {"*<NM>host5</NM>*", "tcp:10.0.0.5:7341<NM>host5</NM>", true},
      {"*<NM>host5</NM>*", "tcp:10.0.0.5:7341<NM>host55</NM>", false},
      {"*<NM>host5</NM>*", "<NM>xhost5</NM>", false},
      {"*ab*ab*", "abab", true},
      {"*ab*ab*", "aba", false},
      {"*aa*", "a", false},
      {"a*a", "a", false},
      {"a*b*a", "aba", true},
      // No wildcard: the whole text
      {"abc", "abc", true},
      {"abc", "abcd", false},
      {"", "", true},
      {"", "a", false},
      // ASCII letters without regard to case, other bytes as they are
      {"*<nm>HOST5</nm>*", "x<NM>host5</NM>", true},
      {"H\xc3\xb4TE", "h\xc3\xb4te", true},
      {"h\xc3\x94te", "h\xc3\xb4te", false},
      // SQLite's wildcards are plain characters here
      {"a%c", "abc", false},
      {"a%c", "a%c", true},
      {"a_c", "abc", false},
      {"a_c", "a_c", true},
      {"a?c", "abc", false},
      {"a?c", "a?c", true},
  };
  for (const LikeCase &c : cases)
    EXPECT_EQ(hubLikeMatches(c.pattern, c.text), c.matches)
        << "'" << c.text << "' LIKE '" << c.pattern << "'";
  EXPECT_TRUE(hubLikeMatches("a\\*c", "a*c", '\\'));
  EXPECT_FALSE(hubLikeMatches("a\\*c", "abc", '\\'));
  EXPECT_TRUE(hubLikeMatches("a\\\\*", "a\\xyz", '\\'));
}

class LikeInSql : public ::testing::Test {
protected:
  void SetUp() override {
    sqlite3 *raw = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
    hub_.reset(raw);
    ASSERT_EQ(registerHubLike(hub_.get()), SQLITE_OK);
    ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
    reference_.reset(raw);
  }

  // The value of the expression, or -1 for NULL, or -2 for an error.
  static int evaluate(sqlite3 *db, const std::string &sql, const std::vector<std::string> &args) {
    Statement stmt = prepare(db, sql.c_str());
    for (std::size_t i = 0; i < args.size(); ++i)
      sqlite3_bind_text(stmt.get(), static_cast<int>(i + 1), args[i].data(),
                        static_cast<int>(args[i].size()), SQLITE_TRANSIENT);
    if (sqlite3_step(stmt.get()) != SQLITE_ROW)
      return -2;
    if (sqlite3_column_type(stmt.get(), 0) == SQLITE_NULL)
      return -1;
    return sqlite3_column_int(stmt.get(), 0);
  }

  Connection hub_;
  Connection reference_;
};

TEST_F(LikeInSql, NullsEscapesAndErrors) {
  EXPECT_EQ(evaluate(hub_.get(), "SELECT NULL LIKE '*'", {}), -1);
  EXPECT_EQ(evaluate(hub_.get(), "SELECT 'a' LIKE NULL", {}), -1);
  EXPECT_EQ(evaluate(hub_.get(), "SELECT 'a*b' LIKE 'a!*b' ESCAPE '!'", {}), 1);
  EXPECT_EQ(evaluate(hub_.get(), "SELECT 'axb' LIKE 'a!*b' ESCAPE '!'", {}), 0);
  EXPECT_EQ(evaluate(hub_.get(), "SELECT 'abc' NOT LIKE 'a*'", {}), 0);
  EXPECT_EQ(evaluate(hub_.get(), "SELECT 'a' LIKE 'a' ESCAPE 'xy'", {}), -2);
  // Past SQLite's bound on LIKE patterns (50000 bytes unless set lower).
  EXPECT_EQ(evaluate(hub_.get(), "SELECT 'a' LIKE ?1", {std::string(50001, '*')}), -2);
  // Numbers are compared as their text, as SQLite does.
  EXPECT_EQ(evaluate(hub_.get(), "SELECT 1234 LIKE '12*'", {}), 1);
}

// After the first row the pattern comes compiled from SQLite's cache: NULL
// texts and texts of other types must still come out as on the first row.
TEST_F(LikeInSql, RowsAfterTheFirstReuseThePattern) {
  const struct {
    const char *pattern;
    const char *expected;
  } cases[] = {{"*", "1,n,1,n,1,1"}, {"a*", "1,n,0,n,1,0"}, {"*b", "1,n,1,n,0,0"}};
  for (const auto &c : cases) {
    const std::string sql = std::string("SELECT group_concat(coalesce(column1 LIKE '") + c.pattern +
                            "', 'n'), ',') FROM (VALUES ('ab'), (NULL), ('b'), (NULL), ('a'), "
                            "(12))";
    Statement stmt = prepare(hub_.get(), sql.c_str());
    ASSERT_EQ(sqlite3_step(stmt.get()), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(stmt.get(), 0)), c.expected)
        << c.pattern;
  }
}

TEST_F(LikeInSql, AgreesWithSqliteLikeOnRandomPatterns) {
  std::mt19937 random(20240607);
  const std::string alphabet = "aAbB%_*<>/\xc3\xb4";
  auto pick = [&](std::size_t length, bool forPattern) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
      std::size_t at = random() % (alphabet.size() - 1);
      if (alphabet[at] == '\xc3' || alphabet[at] == '\xb4') {
        text += "\xc3\xb4";
      } else if (!forPattern && alphabet[at] == '*') {
        text += 'x';
      } else {
        text += alphabet[at];
      }
    }
    return text;
  };
  // The same pattern in SQLite's dialect: '*' becomes '%', '%' and '_'
  // stand for themselves through the escape '\'.
  auto translated = [](const std::string &pattern) {
    std::string out;
    for (char c : pattern) {
      if (c == '*')
        out += '%';
      else if (c == '%' || c == '_' || c == '\\')
        out += std::string("\\") + c;
      else
        out += c;
    }
    return out;
  };
  int matches = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string pattern = pick(random() % 7, true);
    std::string text = pick(random() % 9, false);
    int hub = evaluate(hub_.get(), "SELECT ?2 LIKE ?1", {pattern, text});
    int reference =
        evaluate(reference_.get(), "SELECT ?2 LIKE ?1 ESCAPE '\\'", {translated(pattern), text});
    ASSERT_EQ(hub, reference) << "'" << text << "' LIKE '" << pattern << "'";
    matches += hub;
  }
  // Enough of both outcomes for the comparison to mean something.
  EXPECT_GT(matches, 500);
  EXPECT_LT(matches, 19500);
}

} // namespace
} // namespace monhub
