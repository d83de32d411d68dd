/*
 * The rowset writer.  The tags between two cells are made once per
 * statement, joined (the close tag of one cell with the open tag of the
 * next), and the text of a cell is checked as it is copied and escaped
 * only when it must be: per cell the loop is two calls into SQLite, a copy
 * of the tags and one pass over the text.
 */
#include "rowset_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "soap_envelope.h"
#include "xml_text.h"

namespace monhub {

namespace {

// What is written before a cell: the close tag of the cell before it when
// that one held text (a NULL cell is one empty tag), then the cell's open
// tag, or its empty tag when it is NULL.  The first cell's also opens the
// row.  Indexed by whether the cell before held text.
struct CellLead {
  std::string text[2];
  std::string null[2];
};

constexpr std::string_view kResponseOpen = "<QueryResponse>";
constexpr std::string_view kRowOpen = "<Row>";
constexpr std::string_view kRowClose = "</Row>\n";
constexpr std::string_view kRowsetClose = "</Rowset></QueryResponse>";
// Small, so that the many one-row answers touch little memory.
constexpr std::size_t kInitialBytes = 16 * 1024;
constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;

std::string rowsetOpenTag(int columns, std::size_t rows, bool truncated) {
  std::string tag = "<Rowset columns=\"" + std::to_string(columns) + "\" rows=\"" +
                    std::to_string(rows) + "\" truncated=\"" + (truncated ? "true" : "false") +
                    "\">\n";
  return tag;
}

// The text before the first row, with the Rowset tag for the given counts.
std::string prefix(int columns, std::size_t rows, bool truncated) {
  std::string text(kEnvelopeHead);
  text += kResponseOpen;
  text += rowsetOpenTag(columns, rows, truncated);
  return text;
}

// Asks the kernel to back a large block with huge pages when it first
// touches it.  A listing of 100,000 nodes is 6 MB: in 4 KB pages, 1,600
// page faults for each copy of it.  The advice covers the block's whole
// pages, which for a block of this size are its own mapping: advice on a
// part would split the mapping, and realloc could no longer move it by
// remapping.  Only advice: without transparent huge pages nothing changes.
void adviseHugePages(const char *data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  if (bytes < kHugePage)
    return;
  const auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(data) & ~(pageSize - 1);
  const auto end = reinterpret_cast<std::uintptr_t>(data) + bytes;
  madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

// Thrown when the reply memory budget cannot take a block.
struct OverBudget {};

// The rows as they are written: a block that doubles through realloc
// (which moves large blocks by remapping their pages, neither copying nor
// touching them again), the place to write next kept as a pointer, so that
// an append after makeRoom is a plain copy.  The text is copied once, into
// the response, when the counts for the Rowset tag are known.  The block
// is charged to the reply memory budget before it grows, and doubles only
// up to the response limit: past that the rowset is cut anyway, and a
// block of twice the limit would take budget that no reply can use.
class RowsBuffer {
public:
  RowsBuffer(std::shared_ptr<ReplyMemoryBudget> budget, std::size_t doublingLimit)
      : charge_(std::move(budget)), doublingLimit_(doublingLimit) {
    grow(kInitialBytes);
  }
  ~RowsBuffer() { std::free(data_); }
  RowsBuffer(const RowsBuffer &) = delete;
  RowsBuffer &operator=(const RowsBuffer &) = delete;

  // Makes sure that bytes more can be appended; throws OverBudget when the
  // budget cannot take the larger block.
  void makeRoom(std::size_t bytes) {
    if (bytes > capacity_ - used_)
      grow(std::max(used_ + bytes, std::min(capacity_ * 2, doublingLimit_)));
  }
  void append(std::string_view part) {
    std::memcpy(data_ + used_, part.data(), part.size());
    used_ += part.size();
  }
  // Appends text when it needs no escaping (see copyPlainXmlText); false,
  // with nothing appended, when it does.
  bool appendIfPlain(std::string_view text) {
    if (!copyPlainXmlText(text, data_ + used_))
      return false;
    used_ += text.size();
    return true;
  }
  std::size_t size() const { return used_; }
  void cutTo(std::size_t size) { used_ = size; }
  std::string_view text() const { return {data_, used_}; }

private:
  void grow(std::size_t bytes) {
    if (!charge_.grow(bytes - capacity_))
      throw OverBudget();
    auto *bigger = static_cast<char *>(std::realloc(data_, bytes));
    if (bigger == nullptr) {
      charge_.shrink(bytes - capacity_);
      throw std::bad_alloc();
    }
    data_ = bigger;
    capacity_ = bytes;
    adviseHugePages(data_, capacity_);
  }

  ReplyMemoryCharge charge_;
  const std::size_t doublingLimit_;
  char *data_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
};

} // namespace

namespace {

// The tags of a row, made once per statement from its column names.
struct RowTags {
  std::vector<CellLead> leads;
  // The end of a row, by whether its last cell held text.
  std::string rowEnd[2];
  // The most a row's tags take, whatever its cells; room for them is made
  // at the start of a row and with each text.
  std::size_t rowTagBytes = 0;
};

// The tags of stmt's rows; false, with result saying why, when a column's
// name cannot be an element name.
bool makeRowTags(sqlite3_stmt *stmt, int columns, RowTags &tags, RowsetResult &result) {
  tags.leads.resize(static_cast<std::size_t>(columns));
  std::string closeBefore; // the close tag of the column before
  for (int i = 0; i < columns; ++i) {
    const char *name = sqlite3_column_name(stmt, i);
    std::string_view view = name != nullptr ? name : "";
    std::string bad = badColumnName(i, view);
    if (!bad.empty()) {
      result.outcome = RowsetOutcome::kBadColumn;
      result.detail = std::move(bad);
      return false;
    }
    const std::string element(view);
    CellLead &lead = tags.leads[static_cast<std::size_t>(i)];
    const std::string start = i == 0 ? std::string(kRowOpen) : std::string();
    for (int afterText = 0; afterText < 2; ++afterText) {
      const std::string before = start + (afterText != 0 ? closeBefore : std::string());
      lead.text[afterText] = before + "<" + element + ">";
      lead.null[afterText] = before + "<" + element + "/>";
    }
    tags.rowTagBytes += lead.text[1].size();
    closeBefore = "</" + element + ">";
  }
  tags.rowEnd[0] =
      std::string(columns == 0 ? kRowOpen : std::string_view()) + std::string(kRowClose);
  tags.rowEnd[1] = closeBefore + std::string(kRowClose);
  tags.rowTagBytes += tags.rowEnd[0].size() + tags.rowEnd[1].size();
  return true;
}

// The reply of result's rows: the envelope and rowset opening, the rows
// and the closings, charged to the budget (throws OverBudget).
void assembleReply(RowsetResult &result, int columns, const RowsBuffer &rows,
                   const Limits &limits) {
  const std::string head = prefix(columns, result.rows, result.truncated);
  const std::size_t bytes = head.size() + rows.size() + kRowsetClose.size() + kEnvelopeTail.size();
  // The rows are held twice while they are copied: both are charged.
  result.memory = ReplyMemoryCharge(limits.replyMemory);
  if (!result.memory.grow(bytes))
    throw OverBudget();
  std::string &soap = result.soap;
  soap.reserve(bytes);
  adviseHugePages(soap.data(), soap.capacity());
  soap += head;
  soap += rows.text();
  soap += kRowsetClose;
  soap += kEnvelopeTail;
}

// writeRowset, but throws OverBudget when the budget cannot take the reply.
RowsetResult writeRowsetWithinBudget(sqlite3_stmt *stmt, const Limits &limits) {
  RowsetResult result;
  const int columns = sqlite3_column_count(stmt);
  RowTags tags;
  if (!makeRowTags(stmt, columns, tags, result))
    return result;
  const std::vector<CellLead> &leads = tags.leads;
  const std::string(&rowEnd)[2] = tags.rowEnd;
  const std::size_t rowTagBytes = tags.rowTagBytes;

  // The longest opening the counts can need, for the response limit.
  const std::size_t room = prefix(columns, static_cast<std::size_t>(-1), false).size();
  RowsBuffer out(limits.replyMemory, limits.maxResponseBytes);
  std::string escaped; // a cell that needs escaping, reused

  sqlite3 *db = sqlite3_db_handle(stmt);
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    if (result.rows == limits.maxRows) {
      result.truncated = true;
      break;
    }
    const std::size_t rowStart = out.size();
    out.makeRoom(rowTagBytes);
    int afterText = 0;
    for (int i = 0; i < columns; ++i) {
      const CellLead &lead = leads[static_cast<std::size_t>(i)];
      // The text of any value but NULL: SQLite writes numbers in decimal and
      // gives a blob's bytes, which the check below takes or refuses.
      const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, i));
      if (text == nullptr) {
        if (sqlite3_column_type(stmt, i) == SQLITE_NULL) {
          out.append(lead.null[afterText]);
          afterText = 0;
          continue;
        }
        // Any other value has a text, if only an empty one: SQLite could
        // not make it.
        result.outcome = RowsetOutcome::kStepFailed;
        result.detail = sqlite3_errstr(SQLITE_NOMEM);
        return result;
      }
      const std::string_view cell(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)));
      // Room for the text and for all the row's tags: the room made before
      // covers only the tags.
      out.makeRoom(cell.size() + rowTagBytes);
      out.append(lead.text[afterText]);
      afterText = 1;
      if (out.appendIfPlain(cell))
        continue;
      escaped.clear();
      if (!appendXmlText(escaped, cell)) {
        result.outcome = RowsetOutcome::kBadCell;
        result.detail = "row " + std::to_string(result.rows + 1) + ", column " +
                        std::string(sqlite3_column_name(stmt, i)) +
                        " holds a character that XML cannot carry";
        return result;
      }
      out.makeRoom(escaped.size() + rowTagBytes);
      out.append(escaped);
    }
    out.append(rowEnd[afterText]);
    if (room + out.size() + kRowsetClose.size() + kEnvelopeTail.size() > limits.maxResponseBytes) {
      out.cutTo(rowStart);
      result.truncated = true;
      break;
    }
    ++result.rows;
  }
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    result.outcome = RowsetOutcome::kStepFailed;
    result.detail = sqlite3_errmsg(db);
    return result;
  }
  assembleReply(result, columns, out, limits);
  return result;
}

} // namespace

std::string badColumnName(int index, std::string_view name) {
  if (isRowsetElementName(name))
    return {};
  return "result column " + std::to_string(index + 1) + " (" + std::string(name) +
         ") is not a valid element name; name it with AS";
}

RowsetResult writeRowset(sqlite3_stmt *stmt, const Limits &limits) {
  try {
    return writeRowsetWithinBudget(stmt, limits);
  } catch (const OverBudget &) {
    RowsetResult result;
    result.outcome = RowsetOutcome::kOverBudget;
    return result;
  }
}

} // namespace monhub
