/*
 * Authorizer, progress handler and limits of the query connections.
 */
#include "statement_guard.h"

#include <cstring>
#include <strings.h>

namespace monhub {

namespace {

// Plain functions of text and numbers: none reads files, makes huge values
// on request (zeroblob, randomblob, printf widths) or reports on SQLite
// itself.
const char *const kAllowedFunctions[] = {
    "like",         "glob",   "lower",  "upper",    "length",     "substr", "substring", "trim",
    "ltrim",        "rtrim",  "instr",  "replace",  "coalesce",   "ifnull", "iif",       "nullif",
    "abs",          "round",  "min",    "max",      "count",      "sum",    "total",     "avg",
    "group_concat", "typeof", "likely", "unlikely", "likelihood",
};

// A bound on texts a statement builds: far above any value of the hub's
// tables, far below what would strain the hub's memory.
constexpr int kMaxValueBytes = 1 << 20;
// LIKE patterns of the clients are short; a long one would only cost time.
constexpr int kMaxLikePatternBytes = 4096;
// Virtual machine steps between two looks at the clock.
constexpr int kProgressSteps = 4000;

bool isAllowedFunction(const char *name) {
  for (const char *allowed : kAllowedFunctions)
    if (strcasecmp(name, allowed) == 0)
      return true;
  return false;
}

bool isHubTable(const char *schema, const char *table) {
  if (schema == nullptr || table == nullptr)
    return false;
  return (strcasecmp(schema, "Q7SRV") == 0 && strcasecmp(table, "INODESTS") == 0) ||
         (strcasecmp(schema, "WPT") == 0 && strcasecmp(table, "WPTDPLY") == 0);
}

int deny(GuardState *state, std::string why) {
  if (state->refusal.empty())
    state->refusal = std::move(why);
  return SQLITE_DENY;
}

int authorize(void *user, int action, const char *arg1, const char *arg2, const char *schema,
              const char * /*innermost trigger or view*/) {
  auto *state = static_cast<GuardState *>(user);
  if (state->engineRead)
    return SQLITE_OK;
  switch (action) {
  case SQLITE_SELECT:
  case SQLITE_RECURSIVE:
    return SQLITE_OK;
  case SQLITE_READ:
    // Without a schema it is a table expression of the statement, or a
    // table named without one whose columns the statement does not read;
    // the compiled program tells them apart (table_allow_list.h).
    if (schema == nullptr || isHubTable(schema, arg1))
      return SQLITE_OK;
    return deny(state,
                std::string("reading ") + schema + "." + (arg1 ? arg1 : "?") + " is not allowed");
  case SQLITE_FUNCTION:
    if (arg2 != nullptr && isAllowedFunction(arg2))
      return SQLITE_OK;
    return deny(state, std::string("function ") + (arg2 ? arg2 : "?") + " is not allowed");
  case SQLITE_PRAGMA:
    return deny(state, "PRAGMA is not allowed");
  case SQLITE_ATTACH:
  case SQLITE_DETACH:
    return deny(state, "ATTACH and DETACH are not allowed");
  case SQLITE_TRANSACTION:
  case SQLITE_SAVEPOINT:
    return deny(state, "transaction control is not allowed");
  default:
    return deny(state, "only SELECT is allowed");
  }
}

int checkProgress(void *user) { return static_cast<GuardState *>(user)->mustStop() ? 1 : 0; }

} // namespace

void installStatementGuard(sqlite3 *db, GuardState *state, int statementLimit) {
  sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, statementLimit);
  sqlite3_limit(db, SQLITE_LIMIT_LENGTH, kMaxValueBytes);
  sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, kMaxLikePatternBytes);
  sqlite3_set_authorizer(db, authorize, state);
  sqlite3_progress_handler(db, kProgressSteps, checkProgress, state);
}

} // namespace monhub
