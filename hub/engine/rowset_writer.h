/*
 * Turns the rows of a prepared SELECT into the rowset of docs/exchange.md.
 *
 * The rows are appended to one growing block as they are stepped, each
 * cell escaped only when it needs it; the response is then the envelope's
 * head with the Rowset's opening tag (whose row count is known only now),
 * the rows and the tail, copied once into the reply's string.
 */
#ifndef MONHUB_ROWSET_WRITER_H
#define MONHUB_ROWSET_WRITER_H

#include <cstddef>
#include <string>
#include <string_view>

#include <sqlite3.h>

#include "monhub/engine.h"

namespace monhub {

enum class RowsetOutcome {
  kComplete,   // every row is in the rowset (truncated="false" or "true")
  kBadColumn,  // a result column's name cannot be an element name
  kBadCell,    // a cell holds what XML cannot carry
  kStepFailed, // sqlite3_step failed (error, interrupt)
  kOverBudget, // the reply memory budget could not take the reply
};

struct RowsetResult {
  RowsetOutcome outcome = RowsetOutcome::kComplete;
  std::string detail;       // what was wrong, for the fault
  std::string soap;         // the response envelope when kComplete
  ReplyMemoryCharge memory; // what soap holds of limits.replyMemory
  std::size_t rows = 0;
  bool truncated = false;
};

// Empty when a result column's name can be an element name; otherwise the
// refusal for the column at index (from 0).
std::string badColumnName(int index, std::string_view name);

// Steps stmt to its end or to a limit.
RowsetResult writeRowset(sqlite3_stmt *stmt, const Limits &limits);

} // namespace monhub

#endif
