/*
 * The CSV import.  The header line maps the file's columns (in any order,
 * names compared without regard to case) onto the table's; each record is
 * checked and inserted at once, so that the file is read only once, and the
 * transaction is committed only when no record was bad.
 */
#include "table_import.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <strings.h>
#include <unordered_map>

#include "count_text.h"
#include "csv_reader.h"
#include "sqlite_handles.h"
#include "xml_text.h"

namespace monhub {

using Kind = ImportColumn::Kind;

const ImportTable kNodeImport = {
    "INODESTS",
    "NODE",
    {
        {"NODE", Kind::kText, true, true},
        {"PRODUCT", Kind::kText, true, true},
        {"VERSION", Kind::kText, true, false},
        {"HOSTADDR", Kind::kText, true, false},
        {"Q7ONLINE", Kind::kOnlineFlag, true, true},
        {"THRUNODE", Kind::kText, true, false},
        {"RESERVED", Kind::kText, false, false},
    },
    "nodes",
    "monhub import",
};

const ImportTable kDeploymentImport = {
    "WPTDPLY",
    nullptr,
    {
        {"GTRANSID", Kind::kText, true, true},
        {"RETVAL", Kind::kInteger, true, true},
        {"RETMSGID", Kind::kText, true, false},
        {"RETMSGPARM", Kind::kText, true, false},
        {"TARGETMSN", Kind::kText, true, true},
        {"NODEID", Kind::kText, true, true},
        {"PRODUCT", Kind::kText, true, true},
        {"COMMAND", Kind::kInteger, true, true},
    },
    "deployment results",
    "monhub import-deployments",
};

namespace {

bool hasControlCharacter(const std::string &text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      return true;
  return false;
}

std::optional<sqlite3_int64> parseInteger(const std::string &text) {
  if (text.empty())
    return std::nullopt;
  errno = 0;
  char *end = nullptr;
  long long value = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || text[0] == ' ' || text[0] == '+')
    return std::nullopt;
  return value;
}

class Importer {
public:
  Importer(ImportSink &sink, const ImportTable &table, ImportObserver *observer)
      : sink_(sink), table_(table), observer_(observer) {}

  ImportReport run(std::istream &in) {
    CsvReader reader(in, kMaxImportFieldBytes + 1);
    std::vector<std::string> fields;
    std::string error;
    // A read error looks like the end of the input to the reader; what was
    // read so far must not pass for the whole file.
    auto readNext = [&] {
      auto result = reader.next(fields, error);
      if (result == CsvReader::Result::kEnd && in.bad())
        throw std::runtime_error("the input could not be read to its end; nothing imported");
      return result;
    };
    // The header: problems in it make the rest meaningless.
    auto result = readNext();
    report_.headerRefused = true;
    if (result == CsvReader::Result::kEnd) {
      problem(1, "the file is empty; it needs a header line naming the columns");
      return report_;
    }
    if (result == CsvReader::Result::kMalformed) {
      problem(reader.recordLine(), error);
      return report_;
    }
    if (!mapHeader(fields, reader.recordLine()))
      return report_;
    report_.headerRefused = false;

    std::vector<const ImportColumn *> given;
    for (std::size_t column = 0; column < table_.columns.size(); ++column)
      if (fileColumnOf_[column] != -1)
        given.push_back(&table_.columns[column]);
    try {
      sink_.begin(given);
      std::size_t rows = 0;
      std::size_t recordsRead = 0;
      while ((result = readNext()) != CsvReader::Result::kEnd) {
        const std::size_t problemsBefore = report_.problemCount;
        if (result == CsvReader::Result::kMalformed)
          problem(reader.recordLine(), describeMalformed(reader, error));
        else if (insertRecord(fields, reader.recordLine()))
          ++rows;
        if (report_.problemCount != problemsBefore)
          ++report_.badRecords;
        if (observer_ != nullptr)
          observer_->recordRead(++recordsRead);
      }
      if (report_.problemCount != 0) {
        sink_.rollBack();
        return report_;
      }
      if (observer_ != nullptr)
        observer_->beforeCommit();
      sink_.commit();
      report_.rowsImported = rows;
    } catch (...) {
      sink_.rollBack();
      throw;
    }
    return report_;
  }

private:
  void problem(std::size_t line, std::string message) {
    if (report_.problems.size() < kMaxReportedProblems)
      report_.problems.push_back({line, std::move(message)});
    ++report_.problemCount;
  }

  // What the reader found wrong, with the column it is in.
  std::string describeMalformed(const CsvReader &reader, const std::string &error) const {
    const std::size_t field = reader.malformedField();
    const std::string column =
        field < headerNames_.size() ? headerNames_[field] : "field " + std::to_string(field + 1);
    if (reader.malformedByLength())
      return column + " is longer than " + std::to_string(kMaxImportFieldBytes) + " bytes";
    return column + ": " + error;
  }

  // A header of one field that holds the separator of another dialect
  // (';' or a tab) is a file of that dialect: say so once, rather than
  // reporting an unknown column and every column missing.
  bool refusedForItsSeparator(const std::vector<std::string> &names, std::size_t line) {
    if (names.size() != 1)
      return false;
    for (const char *separator : {";", "\t"}) {
      if (names[0].find(separator[0]) == std::string::npos)
        continue;
      problem(line, std::string("the header is one field, \"") + names[0] +
                        "\": its columns seem separated by " +
                        (separator[0] == ';' ? "';'" : "tabs") +
                        ", but monhub reads comma-separated values (RFC 4180); write ',' "
                        "between the fields, and quote a field that holds one");
      return true;
    }
    return false;
  }

  // A record of one field where the header has more, with the separator
  // of another dialect in it.
  static std::string separatorHint(const std::vector<std::string> &fields) {
    if (fields.size() == 1 && fields[0].find(';') != std::string::npos)
      return " (its fields seem separated by ';'; monhub reads comma-separated values)";
    return "";
  }

  // Whether names are the columns of table: each known, each required
  // one there.
  static bool headerFits(const ImportTable &table, const std::vector<std::string> &names) {
    const auto named = [&](const char *column) {
      for (const std::string &name : names)
        if (strcasecmp(name.c_str(), column) == 0)
          return true;
      return false;
    };
    for (const std::string &name : names) {
      bool known = false;
      for (const ImportColumn &column : table.columns)
        known = known || strcasecmp(name.c_str(), column.name) == 0;
      if (!known)
        return false;
    }
    for (const ImportColumn &column : table.columns)
      if (column.required && !named(column.name))
        return false;
    return true;
  }

  // A file of another of the hub's tables: say which, once, rather than
  // reporting each of its columns unknown and each of ours missing.
  bool refusedAsAnotherTables(const std::vector<std::string> &names, std::size_t line) {
    for (const ImportTable *other : {&kNodeImport, &kDeploymentImport}) {
      if (other == &table_ || !headerFits(*other, names))
        continue;
      problem(line, std::string("the header names the columns of ") + other->rows +
                        ", not those of " + table_.rows + "; " + other->command +
                        " imports such a file");
      return true;
    }
    return false;
  }

  bool mapHeader(const std::vector<std::string> &names, std::size_t line) {
    headerNames_ = names;
    fileColumnOf_.assign(table_.columns.size(), -1);
    if (refusedForItsSeparator(names, line) || refusedAsAnotherTables(names, line))
      return false;
    bool ok = true;
    for (std::size_t i = 0; i < names.size(); ++i) {
      std::size_t column = 0;
      while (column < table_.columns.size() &&
             strcasecmp(table_.columns[column].name, names[i].c_str()) != 0)
        ++column;
      if (column == table_.columns.size()) {
        problem(line, "the header names an unknown column \"" + names[i] + "\"");
        ok = false;
      } else if (fileColumnOf_[column] != -1) {
        problem(line, "the header names the column " + names[i] + " twice");
        ok = false;
      } else {
        fileColumnOf_[column] = static_cast<int>(i);
      }
    }
    for (std::size_t column = 0; column < table_.columns.size(); ++column) {
      if (table_.columns[column].required && fileColumnOf_[column] == -1) {
        problem(line, std::string("the header lacks the column ") + table_.columns[column].name);
        ok = false;
      }
    }
    fileColumns_ = names.size();
    return ok;
  }

  // Checks one value; returns the reason it is bad, or nothing.
  static std::optional<std::string> checkValue(const ImportColumn &column,
                                               const std::string &value) {
    if (value.size() > kMaxImportFieldBytes)
      return "is longer than " + std::to_string(kMaxImportFieldBytes) + " bytes";
    if (column.nonEmpty && value.empty())
      return std::string("is empty");
    if (hasControlCharacter(value) || !isXmlCharData(value))
      return std::string("holds a control character or is not UTF-8 text");
    if (column.kind == Kind::kOnlineFlag && value != "Y" && value != "N")
      return "is \"" + value + "\"; it must be Y or N";
    if (column.kind == Kind::kInteger && !parseInteger(value))
      return "is \"" + value + "\"; it must be an integer";
    return std::nullopt;
  }

  bool insertRecord(const std::vector<std::string> &fields, std::size_t line) {
    if (fields.size() != fileColumns_) {
      problem(line, "the record has " + countText(fields.size(), "field", "fields") +
                        ", the header " + std::to_string(fileColumns_) + separatorHint(fields));
      return false;
    }
    bool ok = true;
    for (std::size_t column = 0; column < table_.columns.size(); ++column) {
      if (fileColumnOf_[column] == -1)
        continue;
      const ImportColumn &expected = table_.columns[column];
      const std::string &value = fields[static_cast<std::size_t>(fileColumnOf_[column])];
      if (auto why = checkValue(expected, value)) {
        problem(line, std::string(expected.name) + " " + *why);
        ok = false;
      }
    }
    if (ok && table_.keyColumn != nullptr)
      ok = checkKey(fields, line);
    if (!ok || report_.problemCount != 0)
      return false; // nothing more will be committed; only checking goes on
    values_.clear();
    for (std::size_t column = 0; column < table_.columns.size(); ++column)
      if (fileColumnOf_[column] != -1)
        values_.push_back(&fields[static_cast<std::size_t>(fileColumnOf_[column])]);
    sink_.add(values_, line);
    return true;
  }

  bool checkKey(const std::vector<std::string> &fields, std::size_t line) {
    std::size_t column = 0;
    while (strcasecmp(table_.columns[column].name, table_.keyColumn) != 0)
      ++column;
    const std::string &key = fields[static_cast<std::size_t>(fileColumnOf_[column])];
    auto [at, fresh] = keyLines_.emplace(key, line);
    if (fresh)
      return true;
    problem(line, std::string(table_.keyColumn) + " \"" + key + "\" is already on line " +
                      std::to_string(at->second));
    return false;
  }

  ImportSink &sink_;
  const ImportTable &table_;
  ImportObserver *const observer_;
  ImportReport report_;
  std::vector<std::string> headerNames_; // the file's columns, as its header names them
  std::vector<int> fileColumnOf_;        // per table column, its index in the file or -1
  std::size_t fileColumns_ = 0;
  std::unordered_map<std::string, std::size_t> keyLines_;
  std::vector<const std::string *> values_; // of the record being added
};

// The records go into the table in the store's main schema, in one
// IMMEDIATE transaction, so that readers see the old table until it
// commits.
class SqliteTableSink : public ImportSink {
public:
  SqliteTableSink(sqlite3 *db, const ImportTable &table) : db_(db), table_(table) {}

  void begin(const std::vector<const ImportColumn *> &columns) override {
    execSql(db_, "BEGIN IMMEDIATE");
    open_ = true;
    execSql(db_, (std::string("DELETE FROM main.") + table_.table).c_str());
    std::string names;
    std::string values;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (i != 0) {
        names += ", ";
        values += ", ";
      }
      names += columns[i]->name;
      values += "?" + std::to_string(i + 1);
    }
    columns_ = columns;
    insert_ = prepare(db_, (std::string("INSERT INTO main.") + table_.table + " (" + names +
                            ") VALUES (" + values + ")")
                               .c_str());
  }

  void add(const std::vector<const std::string *> &values, std::size_t line) override {
    sqlite3_stmt *stmt = insert_.get();
    sqlite3_reset(stmt);
    for (std::size_t i = 0; i < values.size(); ++i) {
      const std::string &value = *values[i];
      int index = static_cast<int>(i + 1);
      if (columns_[i]->kind == Kind::kInteger)
        sqlite3_bind_int64(stmt, index, *parseInteger(value));
      else
        sqlite3_bind_text(stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
    }
    checkSqlite(db_, sqlite3_step(stmt), "cannot store the record of line " + std::to_string(line));
  }

  void commit() override {
    insert_.reset();
    open_ = false;
    execSql(db_, "COMMIT");
  }

  void rollBack() noexcept override {
    insert_.reset();
    if (open_)
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    open_ = false;
  }

private:
  sqlite3 *db_;
  const ImportTable &table_;
  std::vector<const ImportColumn *> columns_;
  Statement insert_;
  bool open_ = false;
};

} // namespace

ImportReport importTable(ImportSink &sink, const ImportTable &table, std::istream &in,
                         ImportObserver *observer) {
  return Importer(sink, table, observer).run(in);
}

ImportReport importTable(sqlite3 *db, const ImportTable &table, std::istream &in,
                         ImportObserver *observer) {
  // The pages the import changes stay in its cache until it commits:
  // writing one out before takes the lock that keeps readers out.  The
  // cache grows as the pages come; it is bounded for a table of millions
  // of nodes, whose import then holds up queries from the first page that
  // does not fit.
  execSql(db, ("PRAGMA cache_size = -" + std::to_string(kImportCacheKiB)).c_str());
  SqliteTableSink sink(db, table);
  return importTable(sink, table, in, observer);
}

} // namespace monhub
