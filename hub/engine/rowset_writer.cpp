/*
 * The rowset writer.  Per column the element's three tag texts are made
 * once; per cell only appends happen, into a string that grows by doubling.
 */
#include "rowset_writer.h"

#include <charconv>
#include <string_view>
#include <vector>

#include "soap_envelope.h"
#include "xml_text.h"

namespace monhub {

namespace {

struct ColumnTags {
  std::string open;  // <NAME>
  std::string close; // </NAME>
  std::string empty; // <NAME/>
};

constexpr std::string_view kResponseOpen = "<QueryResponse>";
constexpr std::string_view kRowsetClose = "</Rowset></QueryResponse>";
constexpr std::size_t kInitialReserve = 64 * 1024;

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

void appendInteger(std::string &out, sqlite3_int64 value) {
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

} // namespace

RowsetResult writeRowset(sqlite3_stmt *stmt, const Limits &limits) {
  RowsetResult result;
  const int columns = sqlite3_column_count(stmt);
  std::vector<ColumnTags> tags(columns);
  for (int i = 0; i < columns; ++i) {
    const char *name = sqlite3_column_name(stmt, i);
    std::string_view view = name != nullptr ? name : "";
    if (!isRowsetElementName(view)) {
      result.outcome = RowsetOutcome::kBadColumn;
      result.detail = "result column " + std::to_string(i + 1) + " (" + std::string(view) +
                      ") is not a valid element name; name it with AS";
      return result;
    }
    tags[i].open = "<" + std::string(view) + ">";
    tags[i].close = "</" + std::string(view) + ">";
    tags[i].empty = "<" + std::string(view) + "/>";
  }

  // Room for the longest opening the counts can need; the unused part is
  // cut away at the end.
  const std::size_t room = prefix(columns, static_cast<std::size_t>(-1), false).size();
  std::string &out = result.soap;
  out.reserve(kInitialReserve);
  out.assign(room, ' ');

  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    if (result.rows == limits.maxRows) {
      result.truncated = true;
      break;
    }
    const std::size_t rowStart = out.size();
    out += "<Row>";
    for (int i = 0; i < columns; ++i) {
      switch (sqlite3_column_type(stmt, i)) {
      case SQLITE_NULL:
        out += tags[i].empty;
        break;
      case SQLITE_INTEGER:
        out += tags[i].open;
        appendInteger(out, sqlite3_column_int64(stmt, i));
        out += tags[i].close;
        break;
      default: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, i));
        std::string_view cell(text != nullptr ? text : "",
                              static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)));
        out += tags[i].open;
        if (!appendXmlText(out, cell)) {
          result.outcome = RowsetOutcome::kBadCell;
          result.detail = "row " + std::to_string(result.rows + 1) + ", column " +
                          std::string(sqlite3_column_name(stmt, i)) +
                          " holds a character that XML cannot carry";
          out.clear();
          return result;
        }
        out += tags[i].close;
      }
      }
    }
    out += "</Row>\n";
    if (out.size() + kRowsetClose.size() + kEnvelopeTail.size() > limits.maxResponseBytes) {
      out.resize(rowStart);
      result.truncated = true;
      break;
    }
    ++result.rows;
  }
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    result.outcome = RowsetOutcome::kStepFailed;
    result.detail = sqlite3_errmsg(sqlite3_db_handle(stmt));
    out.clear();
    return result;
  }
  out += kRowsetClose;
  out += kEnvelopeTail;
  out.replace(0, room, prefix(columns, result.rows, result.truncated));
  return result;
}

} // namespace monhub
