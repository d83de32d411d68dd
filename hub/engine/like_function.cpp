/*
 * The hub's LIKE.  A pattern is compiled once per statement (kept as the
 * pattern argument's auxiliary data) into its literal pieces between the
 * wildcards; a match is then a prefix test, a suffix test and a greedy
 * left-to-right search for the pieces in between, which is exact for a
 * wildcard that matches any sequence.  The search reads each character of
 * the text once (Knuth-Morris-Pratt), so that a long piece cannot make one
 * call run for seconds, beyond the reach of the statement's time limit.
 * The pattern '*' alone and patterns without a wildcard or with a literal
 * prefix only take short paths.
 */
#include "like_function.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace monhub {

namespace {

constexpr char kWildcard = '*';

constexpr std::array<unsigned char, 256> kFolded = [] {
  std::array<unsigned char, 256> table{};
  for (int c = 0; c < 256; ++c)
    table[static_cast<std::size_t>(c)] =
        static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  return table;
}();

bool sameFolded(char a, char b) {
  return kFolded[static_cast<unsigned char>(a)] == kFolded[static_cast<unsigned char>(b)];
}

bool equalFolded(const char *a, const char *b, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i)
    if (!sameFolded(a[i], b[i]))
      return false;
  return true;
}

// A piece between wildcards with its border table: border[i] is the length
// of the longest proper prefix of the piece's first i + 1 characters that
// is also their suffix, letters folded.
struct Piece {
  std::string text;
  std::vector<std::size_t> border;
};

std::vector<std::size_t> borderTable(std::string_view needle) {
  std::vector<std::size_t> border(needle.size(), 0);
  for (std::size_t i = 1, k = 0; i < needle.size(); ++i) {
    while (k > 0 && !sameFolded(needle[i], needle[k]))
      k = border[k - 1];
    if (sameFolded(needle[i], needle[k]))
      ++k;
    border[i] = k;
  }
  return border;
}

// Position of the first occurrence of the (non-empty) piece in hay at or
// after from, or npos.
std::size_t findFolded(std::string_view hay, const Piece &piece, std::size_t from) {
  const std::string &needle = piece.text;
  std::size_t k = 0;
  for (std::size_t i = from; i < hay.size(); ++i) {
    while (k > 0 && !sameFolded(hay[i], needle[k]))
      k = piece.border[k - 1];
    if (sameFolded(hay[i], needle[k]) && ++k == needle.size())
      return i + 1 - needle.size();
  }
  return std::string_view::npos;
}

class CompiledPattern {
public:
  CompiledPattern(std::string_view pattern, std::string_view escape) {
    pieces_.emplace_back();
    for (std::size_t i = 0; i < pattern.size();) {
      if (!escape.empty() && pattern.compare(i, escape.size(), escape) == 0 &&
          i + escape.size() < pattern.size()) {
        // The escaped character is taken whole, however many bytes it has.
        i += escape.size();
        std::size_t length = utf8Length(pattern[i]);
        pieces_.back().append(pattern.substr(i, length));
        i += length;
      } else if (pattern[i] == kWildcard) {
        pieces_.emplace_back();
        ++i;
      } else {
        pieces_.back().push_back(pattern[i]);
        ++i;
      }
    }
    // Empty pieces between adjacent wildcards match trivially.
    if (pieces_.size() > 2)
      pieces_.erase(std::remove_if(pieces_.begin() + 1, pieces_.end() - 1,
                                   [](const std::string &piece) { return piece.empty(); }),
                    pieces_.end() - 1);
    for (std::size_t i = 1; i + 1 < pieces_.size(); ++i)
      middle_.push_back({pieces_[i], borderTable(pieces_[i])});
  }

  bool matches(std::string_view text) const {
    const std::string &head = pieces_.front();
    if (pieces_.size() == 1)
      return text.size() == head.size() && equalFolded(text.data(), head.data(), head.size());
    const std::string &tail = pieces_.back();
    if (text.size() < head.size() + tail.size())
      return false;
    if (!equalFolded(text.data(), head.data(), head.size()))
      return false;
    if (!equalFolded(text.data() + text.size() - tail.size(), tail.data(), tail.size()))
      return false;
    std::string_view middle = text.substr(head.size(), text.size() - head.size() - tail.size());
    std::size_t at = 0;
    for (const Piece &piece : middle_) {
      at = findFolded(middle, piece, at);
      if (at == std::string_view::npos)
        return false;
      at += piece.text.size();
    }
    return true;
  }

  bool matchesEverything() const {
    return pieces_.size() == 2 && pieces_[0].empty() && pieces_[1].empty();
  }

private:
  static std::size_t utf8Length(char lead) {
    auto c = static_cast<unsigned char>(lead);
    return c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  }

  // The literal pieces: before the first wildcard, between wildcards, after
  // the last one.  One piece means no wildcard at all.
  std::vector<std::string> pieces_;
  // The pieces between wildcards, ready for the search.
  std::vector<Piece> middle_;
};

std::string_view textOf(sqlite3_value *value) {
  const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
  return {text != nullptr ? text : "", static_cast<std::size_t>(sqlite3_value_bytes(value))};
}

bool isOneUtf8Character(std::string_view text) {
  if (text.empty())
    return false;
  auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  return text.size() == length;
}

void hubLike(sqlite3_context *context, int argc, sqlite3_value **argv) {
  // Only the two-argument form is cached: the escape may vary per row.
  const bool cacheable = argc == 2;
  // SQLite keeps the compiled pattern only while the pattern argument stays
  // the same, so it is the pattern of this call, checked when compiled.
  // This is the path of every row but the first.
  if (cacheable) {
    if (const auto *cached =
            static_cast<const CompiledPattern *>(sqlite3_get_auxdata(context, 0))) {
      if (sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return; // NULL
      sqlite3_result_int(context, cached->matchesEverything() || cached->matches(textOf(argv[1])));
      return;
    }
  }
  for (int i = 0; i < argc; ++i)
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
      return; // NULL
  sqlite3 *db = sqlite3_context_db_handle(context);
  std::string_view pattern = textOf(argv[0]);
  if (static_cast<int>(pattern.size()) > sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1)) {
    sqlite3_result_error(context, "LIKE pattern too long", -1);
    return;
  }
  std::string_view escape;
  if (argc == 3) {
    escape = textOf(argv[2]);
    if (!isOneUtf8Character(escape)) {
      sqlite3_result_error(context, "ESCAPE expression must be a single character", -1);
      return;
    }
  }
  auto *compiled = new (std::nothrow) CompiledPattern(pattern, escape);
  if (compiled == nullptr) {
    sqlite3_result_error_nomem(context);
    return;
  }
  sqlite3_result_int(context, compiled->matches(textOf(argv[1])) ? 1 : 0);
  if (!cacheable) {
    delete compiled;
    return;
  }
  // SQLite may release it at once, so it is handed over last.
  sqlite3_set_auxdata(context, 0, compiled,
                      [](void *p) { delete static_cast<CompiledPattern *>(p); });
}

} // namespace

int registerHubLike(sqlite3 *db) {
  const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  int rc = sqlite3_create_function(db, "like", 2, flags, nullptr, hubLike, nullptr, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_create_function(db, "like", 3, flags, nullptr, hubLike, nullptr, nullptr);
  return rc;
}

bool hubLikeMatches(std::string_view pattern, std::string_view text, std::optional<char> escape) {
  std::string escapeText = escape ? std::string(1, *escape) : std::string();
  return CompiledPattern(pattern, escapeText).matches(text);
}

} // namespace monhub
