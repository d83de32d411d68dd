/*
 * The rowset writer.  The tags between two cells are made once per
 * statement, joined (the close tag of one cell with the open tag of the
 * next), and the text of a cell is checked as it is copied and escaped
 * only when it must be: per cell the loop is a call or two into the
 * engine, a copy of the tags and one pass over the text.
 */
#include "rowset_writer.h"

#include <utility>

#include "soap_envelope.h"
#include "xml_text.h"

namespace monhub {

namespace {

constexpr std::string_view kResponseOpen = "<QueryResponse>";
constexpr std::string_view kRowOpen = "<Row>";
constexpr std::string_view kRowClose = "</Row>\n";
constexpr std::string_view kRowsetClose = "</Rowset></QueryResponse>";

std::string rowsetOpenTag(std::size_t columns, std::size_t rows, bool truncated) {
  std::string tag = "<Rowset columns=\"" + std::to_string(columns) + "\" rows=\"" +
                    std::to_string(rows) + "\" truncated=\"" + (truncated ? "true" : "false") +
                    "\">\n";
  return tag;
}

// The text before the first row, with the Rowset tag for the given counts.
std::string prefix(std::size_t columns, std::size_t rows, bool truncated) {
  std::string text(kEnvelopeHead);
  text += kResponseOpen;
  text += rowsetOpenTag(columns, rows, truncated);
  return text;
}

} // namespace

std::string badColumnName(int index, std::string_view name) {
  if (isRowsetElementName(name))
    return {};
  return "result column " + std::to_string(index + 1) + " (" + std::string(name) +
         ") is not a valid element name; name it with AS";
}

RowsetBuilder::RowsetBuilder(const Limits &limits)
    : limits_(limits), out_(limits.replyMemory, limits.maxResponseBytes) {}

bool RowsetBuilder::setColumns(const std::vector<std::string_view> &names) {
  const std::size_t columns = names.size();
  tags_.leads.resize(columns);
  room_ = prefix(columns, static_cast<std::size_t>(-1), false).size();
  std::string closeBefore; // the close tag of the column before
  for (std::size_t i = 0; i < columns; ++i) {
    std::string bad = badColumnName(static_cast<int>(i), names[i]);
    if (!bad.empty()) {
      fail(RowsetOutcome::kBadColumn, std::move(bad));
      return false;
    }
    const std::string element(names[i]);
    names_.push_back(element);
    CellLead &lead = tags_.leads[i];
    const std::string start = i == 0 ? std::string(kRowOpen) : std::string();
    for (int afterText = 0; afterText < 2; ++afterText) {
      const std::string before = start + (afterText != 0 ? closeBefore : std::string());
      lead.text[afterText] = before + "<" + element + ">";
      lead.null[afterText] = before + "<" + element + "/>";
    }
    tags_.rowTagBytes += lead.text[1].size();
    closeBefore = "</" + element + ">";
  }
  tags_.rowEnd[0] =
      std::string(columns == 0 ? kRowOpen : std::string_view()) + std::string(kRowClose);
  tags_.rowEnd[1] = closeBefore + std::string(kRowClose);
  tags_.rowTagBytes += tags_.rowEnd[0].size() + tags_.rowEnd[1].size();
  return true;
}

bool RowsetBuilder::addEscaped(std::string_view cell) {
  escaped_.clear();
  if (!appendXmlText(escaped_, cell)) {
    fail(RowsetOutcome::kBadCell, "row " + std::to_string(result_.rows + 1) + ", column " +
                                      names_[cell_ - 1] +
                                      " holds a character that XML cannot carry");
    return false;
  }
  out_.makeRoom(escaped_.size() + tags_.rowTagBytes);
  out_.append(escaped_);
  return true;
}

bool RowsetBuilder::endRow() {
  out_.append(tags_.rowEnd[afterText_]);
  if (room_ + out_.size() + kRowsetClose.size() + kEnvelopeTail.size() > limits_.maxResponseBytes) {
    out_.cutTo(rowStart_);
    result_.truncated = true;
    return false;
  }
  ++result_.rows;
  return true;
}

void RowsetBuilder::fail(RowsetOutcome outcome, std::string detail) {
  result_.outcome = outcome;
  result_.detail = std::move(detail);
}

// The envelope and rowset opening, the rows and the closings, charged to
// the budget.
RowsetResult RowsetBuilder::finish() {
  const std::string head = prefix(tags_.leads.size(), result_.rows, result_.truncated);
  const std::size_t bytes = head.size() + out_.size() + kRowsetClose.size() + kEnvelopeTail.size();
  // The rows are held twice while they are copied: both are charged.
  result_.memory = ReplyMemoryCharge(limits_.replyMemory);
  if (!result_.memory.grow(bytes))
    throw RowsetOverBudget();
  std::string &soap = result_.soap;
  soap.reserve(bytes);
  adviseHugePages(soap.data(), soap.capacity());
  soap += head;
  soap += out_.text();
  soap += kRowsetClose;
  soap += kEnvelopeTail;
  return take();
}

namespace {

std::vector<std::string_view> columnNames(sqlite3_stmt *stmt) {
  std::vector<std::string_view> names;
  const int columns = sqlite3_column_count(stmt);
  for (int i = 0; i < columns; ++i) {
    const char *name = sqlite3_column_name(stmt, i);
    names.emplace_back(name != nullptr ? name : "");
  }
  return names;
}

// Adds the cells of stmt's current row; false when one failed.
bool addCells(sqlite3_stmt *stmt, int columns, RowsetBuilder &rowset) {
  for (int i = 0; i < columns; ++i) {
    // The text of any value but NULL: SQLite writes numbers in decimal and
    // gives a blob's bytes, which the builder takes or refuses.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, i));
    if (text == nullptr) {
      if (sqlite3_column_type(stmt, i) == SQLITE_NULL) {
        rowset.addNull();
        continue;
      }
      // Any other value has a text, if only an empty one: SQLite could
      // not make it.
      rowset.fail(RowsetOutcome::kStepFailed, sqlite3_errstr(SQLITE_NOMEM));
      return false;
    }
    if (!rowset.addText({text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, i))}))
      return false;
  }
  return true;
}

RowsetResult writeSqliteRows(sqlite3_stmt *stmt, const Limits &limits) {
  RowsetBuilder rowset(limits);
  if (!rowset.setColumns(columnNames(stmt)))
    return rowset.take();
  const int columns = sqlite3_column_count(stmt);
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    if (!rowset.startRow())
      break;
    if (!addCells(stmt, columns, rowset))
      return rowset.take();
    if (!rowset.endRow())
      break;
  }
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    rowset.fail(RowsetOutcome::kStepFailed, sqlite3_errmsg(sqlite3_db_handle(stmt)));
    return rowset.take();
  }
  return rowset.finish();
}

} // namespace

RowsetResult writeRowset(sqlite3_stmt *stmt, const Limits &limits) {
  try {
    return writeSqliteRows(stmt, limits);
  } catch (const RowsetOverBudget &) {
    RowsetResult result;
    result.outcome = RowsetOutcome::kOverBudget;
    return result;
  }
}

} // namespace monhub
