/*
 * The part of SQL that SQLite and PostgreSQL read alike.
 *
 * A statement bound for a PostgreSQL store is checked on SQLite (the
 * statement gate) and then run by PostgreSQL, so the two must see the
 * same tokens: what SQLite takes for a string, a comment or a name must be
 * a string, a comment or a name for PostgreSQL too.  The lexical rules of
 * the two differ in places; a text that uses any of them is refused:
 *
 *   dollar quoting ($$...$$, $tag$...$tag$), and $, ?, :, @ and # at all
 *     (SQLite's parameters, PostgreSQL's operators);
 *   a string or quoted name glued to a letter or to & (E'...', X'...',
 *     B'...', N'...', U&'...', U&"..."), and two strings in a row
 *     (PostgreSQL joins them across a line break);
 *   [names] and `names` (SQLite's quoting only);
 *   a block comment inside a block comment (PostgreSQL nests them), one
 *     left open, and a carriage return in a line comment (it ends the
 *     comment for PostgreSQL only);
 *   a backslash outside strings, ';' anywhere outside strings;
 *   0x numbers and a number glued to a name (1abc);
 *   operators other than + - * / % < > = <= >= <> != || & | << >>;
 *   the keyword ESCAPE (PostgreSQL hands the pattern to its own
 *     like_escape before the hub's LIKE sees it), substring (bound to
 *     PostgreSQL's own function by its grammar), CAST (PostgreSQL runs
 *     the input function of whatever type it names), the names of
 *     PostgreSQL's system columns (ctid, xmin, xmax, cmin, cmax, tableoid)
 *     and of its functions without parentheses (user, current_user ...);
 *   a string after a name other than a keyword such as LIKE or THEN
 *     (date 'x' is a typed literal for PostgreSQL, a column and its alias
 *     for SQLite), and names longer than 63 bytes (PostgreSQL cuts them).
 *
 * Backslashes inside strings stay literal: the PostgreSQL engine runs with
 * standard_conforming_strings on.  None of this is in the texts the
 * plug-ins write.
 */
#ifndef MONHUB_DIALECT_CHECK_H
#define MONHUB_DIALECT_CHECK_H

#include <string>
#include <string_view>

namespace monhub {

// Empty when PostgreSQL reads statement's tokens as SQLite does; otherwise
// what it would read differently, e.g. "a dollar-quoted string".
std::string dialectDifference(std::string_view statement);

} // namespace monhub

#endif
