/*
 * Turns the rows of a statement into the rowset of docs/exchange.md.
 *
 * The rows are appended to one growing block as they come, each cell
 * escaped only when it needs it; the response is then the envelope's head
 * with the Rowset's opening tag (whose row count is known only now), the
 * rows and the tail, copied once into the reply's string.  A RowsetBuilder
 * takes the rows of any engine; writeRowset feeds it a SQLite statement's.
 */
#ifndef MONHUB_ROWSET_WRITER_H
#define MONHUB_ROWSET_WRITER_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "monhub/engine.h"
#include "rows_buffer.h"

namespace monhub {

enum class RowsetOutcome {
  kComplete,   // every row is in the rowset (truncated="false" or "true")
  kBadColumn,  // a result column's name cannot be an element name
  kBadCell,    // a cell holds what XML cannot carry
  kStepFailed, // the engine failed to give the next row (error, interrupt)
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

// A rowset built row by row:
//
//   RowsetBuilder rowset(limits);
//   if (!rowset.setColumns(names)) return rowset.take();
//   while (another row && rowset.startRow()) {
//     for each cell: rowset.addNull() or if (!rowset.addText(text)) return rowset.take();
//     if (!rowset.endRow()) break;
//   }
//   return rowset.finish();
//
// Any call but take() may throw RowsetOverBudget when the reply memory
// budget cannot take the rows; the caller answers kOverBudget.
class RowsetBuilder {
public:
  explicit RowsetBuilder(const Limits &limits);

  // The result columns; false (kBadColumn) when a name cannot be an
  // element name.
  bool setColumns(const std::vector<std::string_view> &names);

  // Begins a row; false, with the rowset truncated, at the row limit.
  bool startRow() {
    if (result_.rows == limits_.maxRows) {
      result_.truncated = true;
      return false;
    }
    rowStart_ = out_.size();
    out_.makeRoom(tags_.rowTagBytes);
    cell_ = 0;
    afterText_ = 0;
    return true;
  }
  void addNull() {
    out_.append(tags_.leads[cell_++].null[afterText_]);
    afterText_ = 0;
  }
  // false (kBadCell) when the text is not one XML can carry.
  bool addText(std::string_view cell) {
    // Room for the text and for all the row's tags: the room made before
    // covers only the tags.
    out_.makeRoom(cell.size() + tags_.rowTagBytes);
    out_.append(tags_.leads[cell_++].text[afterText_]);
    afterText_ = 1;
    return out_.appendIfPlain(cell) || addEscaped(cell);
  }
  // Ends the row; false, with the row taken back and the rowset
  // truncated, when it would take the reply past its size limit.
  bool endRow();

  // The result so far, for a failure; fail() records one.
  void fail(RowsetOutcome outcome, std::string detail);
  RowsetResult take() { return std::move(result_); }
  RowsetOutcome outcome() const { return result_.outcome; }
  std::size_t rows() const { return result_.rows; }
  // The reply of the rows added.
  RowsetResult finish();

private:
  // What is written before a cell: the close tag of the cell before it
  // when that one held text (a NULL cell is one empty tag), then the
  // cell's open tag, or its empty tag when it is NULL.  The first cell's
  // also opens the row.  Indexed by whether the cell before held text.
  struct CellLead {
    std::string text[2];
    std::string null[2];
  };
  // The tags of a row, made once per statement from its column names.
  struct RowTags {
    std::vector<CellLead> leads;
    // The end of a row, by whether its last cell held text.
    std::string rowEnd[2];
    // The most a row's tags take, whatever its cells; room for them is
    // made at the start of a row and with each text.
    std::size_t rowTagBytes = 0;
  };

  bool addEscaped(std::string_view cell);

  const Limits &limits_;
  RowsetResult result_;
  RowTags tags_;
  std::vector<std::string> names_;
  RowsBuffer out_;
  std::string escaped_;  // a cell that needs escaping, reused
  std::size_t room_ = 0; // the longest opening the counts can need
  std::size_t rowStart_ = 0;
  std::size_t cell_ = 0;
  int afterText_ = 0;
};

// Steps stmt to its end or to a limit.
RowsetResult writeRowset(sqlite3_stmt *stmt, const Limits &limits);

} // namespace monhub

#endif
