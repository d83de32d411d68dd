/*
 * LIKE in the hub's dialect.
 *
 * The clients write '*' as the wildcard of LIKE, so the hub replaces SQLite's
 * own like() on its query connections instead of rewriting their texts:
 *
 *   '*'   matches any sequence of characters, the empty one included;
 *   every other character matches itself, '%', '_' and '?' included, ASCII
 *         letters without regard to case (as SQL's LIKE does in SQLite);
 *   ESCAPE c  makes the character after c stand for itself, so that
 *         'a\*' ESCAPE '\' matches the text "a*".
 *
 * Having one wildcard only keeps values that the clients place between
 * wildcards (host names, node names) literal, whatever they contain.
 * A NULL operand gives NULL.
 */
#ifndef MONHUB_LIKE_FUNCTION_H
#define MONHUB_LIKE_FUNCTION_H

#include <optional>
#include <string_view>

#include <sqlite3.h>

namespace monhub {

// Registers like(pattern, text) and like(pattern, text, escape) on db.
// Returns SQLite's result code.
int registerHubLike(sqlite3 *db);

// The same match outside SQL.  escape, when given, is one character.
bool hubLikeMatches(std::string_view pattern, std::string_view text,
                    std::optional<char> escape = std::nullopt);

} // namespace monhub

#endif
