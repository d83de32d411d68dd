/*
 * The lexical check of dialect_check.h: one pass over the text with the
 * tokens both dialects share.
 */
#include "dialect_check.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <strings.h>
#include <utility>

namespace monhub {

namespace {

bool isIdentifierStart(char c) {
  auto u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u >= 0x80;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isIdentifierPart(char c) { return isIdentifierStart(c) || isDigit(c); }

// The characters PostgreSQL makes operators of.
bool isOperatorCharacter(char c) { return std::strchr("+-*/<>=~!@#%^&|`?", c) != nullptr; }

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

const char *const kAllowedOperators[] = {
    "+", "-", "*", "/", "%", "<", ">", "=", "<=", ">=", "<>", "!=", "||", "&", "|", "<<", ">>"};

struct RefusedWord {
  const char *word;
  const char *why;
};

const RefusedWord kRefusedWords[] = {
    {"escape", "LIKE ... ESCAPE (not in the hub's LIKE on PostgreSQL)"},
    // CAST calls the input function of any type PostgreSQL has (regclass,
    // xml ...); SQLite takes any word for a type.
    {"cast", "CAST (any type of PostgreSQL's)"},
    // PostgreSQL's grammar binds substring() to its own function, which
    // counts a start below 1 otherwise; substr() is the hub's.
    {"substring", "substring (write substr)"},
    {"ctid", "the name of a PostgreSQL system column"},
    {"xmin", "the name of a PostgreSQL system column"},
    {"xmax", "the name of a PostgreSQL system column"},
    {"cmin", "the name of a PostgreSQL system column"},
    {"cmax", "the name of a PostgreSQL system column"},
    {"tableoid", "the name of a PostgreSQL system column"},
    // Functions without parentheses for PostgreSQL, names for SQLite.
    {"user", "a word PostgreSQL reads as a function"},
    {"current_user", "a word PostgreSQL reads as a function"},
    {"session_user", "a word PostgreSQL reads as a function"},
    {"current_role", "a word PostgreSQL reads as a function"},
    {"system_user", "a word PostgreSQL reads as a function"},
    {"current_catalog", "a word PostgreSQL reads as a function"},
    {"current_schema", "a word PostgreSQL reads as a function"},
    {"current_date", "a word PostgreSQL reads as a function"},
    {"current_time", "a word PostgreSQL reads as a function"},
    {"current_timestamp", "a word PostgreSQL reads as a function"},
    {"localtime", "a word PostgreSQL reads as a function"},
    {"localtimestamp", "a word PostgreSQL reads as a function"},
};

// The words a string may follow.  After any other name PostgreSQL reads
// the string as a literal of the type so named (date 'x', regclass 'x'),
// where SQLite reads a column and its alias.
const char *const kWordsBeforeStrings[] = {
    "select",  "where",    "and",  "or",    "not",    "like",      "in",    "is",
    "then",    "else",     "when", "case",  "on",     "by",        "as",    "having",
    "between", "distinct", "all",  "union", "except", "intersect", "limit", "offset",
};

// PostgreSQL cuts names at this many bytes; SQLite does not.
constexpr std::size_t kMaxNameBytes = 63;

bool sameWord(std::string_view name, const char *word) {
  return name.size() == std::strlen(word) && strncasecmp(name.data(), word, name.size()) == 0;
}

class Scanner {
public:
  explicit Scanner(std::string_view text) : text_(text) {}

  std::string run() {
    while (at_ < text_.size() && why_.empty())
      step();
    return why_;
  }

private:
  char peek(std::size_t ahead = 0) const {
    return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0';
  }

  void refuse(const char *why) { why_ = why; }

  void step() {
    const char c = peek();
    if (isSpace(c)) {
      ++at_;
      return;
    }
    if (c == '-' && peek(1) == '-')
      return lineComment();
    if (c == '/' && peek(1) == '*')
      return blockComment();
    // PostgreSQL joins two strings that only a line break parts.
    const bool afterString = std::exchange(lastWasString_, false);
    const std::string_view wordBefore = std::exchange(lastWord_, std::string_view());
    if (c == '\'') {
      if (afterString)
        return refuse("two strings in a row");
      if (!wordBefore.empty() &&
          std::none_of(std::begin(kWordsBeforeStrings), std::end(kWordsBeforeStrings),
                       [wordBefore](const char *word) { return sameWord(wordBefore, word); }))
        return refuse("a name before a string (a typed literal for PostgreSQL)");
      quoted('\'', "a string glued to a name or to & (E'', X'', U&'' and the like)");
      lastWasString_ = true;
    } else if (c == '"') {
      quoted('"', "a quoted name glued to a name or to & (U&\"\" and the like)");
      // "date" 'x' is a typed literal too.
      lastWord_ = "\"";
    } else if (isIdentifierStart(c)) {
      word();
    } else if (isDigit(c) || (c == '.' && isDigit(peek(1)))) {
      number();
    } else if (c == '(' || c == ')' || c == ',' || c == '.') {
      ++at_;
    } else if (isOperatorCharacter(c)) {
      operatorRun();
    } else {
      refuseCharacter(c);
    }
  }

  void refuseCharacter(char c) {
    switch (c) {
    case '$':
      refuse("a $ (a dollar-quoted string or a parameter)");
      break;
    case ';':
      refuse("a ';' outside a string");
      break;
    case '[':
    case ']':
      refuse("a [name] (SQLite's quoting)");
      break;
    case '\\':
      refuse("a backslash outside a string");
      break;
    case ':':
      refuse("a ':' (a parameter or a :: cast)");
      break;
    default:
      refuse("a character outside the SQL both engines read alike");
      break;
    }
  }

  void lineComment() {
    const std::size_t end = text_.find('\n', at_);
    const std::size_t stop = end == std::string_view::npos ? text_.size() : end;
    if (text_.substr(at_, stop - at_).find('\r') != std::string_view::npos)
      return refuse("a carriage return in a -- comment");
    at_ = stop;
  }

  void blockComment() {
    const std::size_t end = text_.find("*/", at_ + 2);
    if (end == std::string_view::npos)
      return refuse("a /* comment left open");
    // A "/*" that shares its '*' with the "*/" ("/*/") opens a comment for
    // PostgreSQL too.
    const std::size_t inner = text_.find("/*", at_ + 2);
    if (inner != std::string_view::npos && inner < end)
      return refuse("a /* comment inside a /* comment");
    at_ = end + 2;
  }

  // A string or a quoted name, its quote doubled inside.
  void quoted(char quote, const char *gluedWhy) {
    const std::size_t start = at_;
    if (at_ > 0 && (isIdentifierPart(text_[at_ - 1]) || text_[at_ - 1] == '&'))
      return refuse(gluedWhy);
    for (std::size_t i = at_ + 1; i < text_.size(); ++i) {
      if (text_[i] != quote)
        continue;
      if (i + 1 < text_.size() && text_[i + 1] == quote) {
        ++i;
        continue;
      }
      at_ = i + 1;
      if (quote == '"' && at_ - start - 2 > kMaxNameBytes)
        refuse("a name longer than PostgreSQL keeps (63 bytes)");
      return;
    }
    refuse("a quote left open");
  }

  void word() {
    const std::size_t start = at_;
    while (at_ < text_.size() && isIdentifierPart(text_[at_]))
      ++at_;
    if (peek() == '$')
      return refuse("a $ in a name");
    const std::string_view name = text_.substr(start, at_ - start);
    if (name.size() > kMaxNameBytes)
      return refuse("a name longer than PostgreSQL keeps (63 bytes)");
    for (const RefusedWord &refused : kRefusedWords)
      if (sameWord(name, refused.word))
        return refuse(refused.why);
    lastWord_ = name;
  }

  void number() {
    if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'X'))
      return refuse("a 0x number");
    while (isDigit(peek()))
      ++at_;
    if (peek() == '.') {
      ++at_;
      while (isDigit(peek()))
        ++at_;
    }
    if (peek() == 'e' || peek() == 'E') {
      ++at_;
      if (peek() == '+' || peek() == '-')
        ++at_;
      if (!isDigit(peek()))
        return refuse("a number glued to a name");
      while (isDigit(peek()))
        ++at_;
    }
    if (isIdentifierPart(peek()) || peek() == '.')
      refuse("a number glued to a name");
  }

  // A run of operator characters, cut where PostgreSQL's lexer cuts it.
  void operatorRun() {
    std::size_t end = at_;
    while (end < text_.size() && isOperatorCharacter(text_[end]))
      ++end;
    std::string_view run = text_.substr(at_, end - at_);
    for (const char *comment : {"--", "/*"}) {
      const std::size_t cut = run.find(comment, 1);
      if (cut != std::string_view::npos)
        run = run.substr(0, cut);
    }
    if (run.size() > 1 && run.find_first_of("~!@#%^&|`?") == std::string_view::npos)
      while (run.size() > 1 && (run.back() == '+' || run.back() == '-'))
        run.remove_suffix(1);
    const bool allowed = std::any_of(std::begin(kAllowedOperators), std::end(kAllowedOperators),
                                     [run](const char *op) { return run == op; });
    if (!allowed) {
      if (run.find_first_of("$?:@#") != std::string_view::npos)
        return refuse("a parameter or an operator of PostgreSQL's alone");
      return refuse("an operator the two engines do not share");
    }
    at_ += run.size();
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::string why_;
  // Whether the last token was a string, or the name it was (spaces and
  // comments between).
  bool lastWasString_ = false;
  std::string_view lastWord_;
};

} // namespace

std::string dialectDifference(std::string_view statement) {
  std::string why = Scanner(statement).run();
  return why.empty() ? why : "PostgreSQL would read it differently: " + why;
}

} // namespace monhub
