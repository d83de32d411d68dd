/*
 * SQLite's text functions whose work grows with the product of their
 * arguments' lengths: instr, replace, the two-argument trim, ltrim and
 * rtrim, and glob.  One call of them on texts near the value limit can run
 * for minutes inside a single step of a statement, where the progress
 * handler never gets to stop it.
 *
 * On query connections they are replaced by functions of the same names
 * that stop at once when the statement must stop (its deadline has passed
 * or the hub stops), refuse arguments whose lengths multiply past
 * kMaxFunctionWork, and otherwise hand the call to SQLite's own function on
 * a private in-memory connection, so that every result is SQLite's.
 */
#ifndef MONHUB_BOUNDED_FUNCTIONS_H
#define MONHUB_BOUNDED_FUNCTIONS_H

#include <cstdint>

#include <sqlite3.h>

#include "statement_guard.h"

namespace monhub {

// The largest product of the byte lengths of a call's two texts (the text
// and the pattern, set or needle): some tens of milliseconds of work.
constexpr std::int64_t kMaxFunctionWork = std::int64_t{1} << 24;

// Registers the functions on db (after installStatementGuard, whose limits
// they take over); state is the statement guard's.  SQLite's result code.
int registerBoundedFunctions(sqlite3 *db, GuardState *state);

} // namespace monhub

#endif
