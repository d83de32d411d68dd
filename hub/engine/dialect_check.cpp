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

const char *const kRefusedWords[] = {"escape", "ctid", "xmin", "xmax", "cmin", "cmax", "tableoid"};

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
    if (c == '\'') {
      if (afterString)
        return refuse("two strings in a row");
      quoted('\'', "a string glued to a name or to & (E'', X'', U&'' and the like)");
      lastWasString_ = true;
    } else if (c == '"') {
      quoted('"', "a quoted name glued to a name or to & (U&\"\" and the like)");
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
    if (text_.substr(at_ + 2, end - at_ - 2).find("/*") != std::string_view::npos)
      return refuse("a /* comment inside a /* comment");
    at_ = end + 2;
  }

  // A string or a quoted name, its quote doubled inside.
  void quoted(char quote, const char *gluedWhy) {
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
    for (const char *refused : kRefusedWords)
      if (name.size() == std::strlen(refused) &&
          strncasecmp(name.data(), refused, name.size()) == 0)
        return refuse(std::strcmp(refused, "escape") == 0
                          ? "LIKE ... ESCAPE (not in the hub's LIKE on PostgreSQL)"
                          : "the name of a PostgreSQL system column");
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
  // Whether the last token was a string (spaces and comments between).
  bool lastWasString_ = false;
};

} // namespace

std::string dialectDifference(std::string_view statement) {
  std::string why = Scanner(statement).run();
  return why.empty() ? why : "PostgreSQL would read it differently: " + why;
}

} // namespace monhub
