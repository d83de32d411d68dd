/*
 * The allow-list of b-trees, checked on EXPLAIN's listing of a statement.
 */
#include "table_allow_list.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <strings.h>

#include "sqlite_handles.h"
#include "statement_guard.h"
#include "store_layout.h"

namespace monhub {

namespace {

// EXPLAIN's columns: addr, opcode, p1, p2, p3, p4, p5, comment.
constexpr int kOpcodeColumn = 1;
constexpr int kP2Column = 3;
constexpr int kP3Column = 4;

// Opcodes that open a cursor on a b-tree of a database: P2 is its root
// page and P3 the index of its database.
bool opensStoredTree(const char *opcode) {
  return std::strcmp(opcode, "OpenRead") == 0 || std::strcmp(opcode, "ReopenIdx") == 0 ||
         std::strcmp(opcode, "OpenWrite") == 0;
}

// Opcodes a read of the hub's tables never needs: virtual tables (the
// table-valued functions among them), the schema's cookies and
// maintenance.  The statement was found read-only already; these are
// refused should SQLite ever compile a read into one of them.
const char *const kRefusedOpcodes[] = {
    "VOpen",       "VFilter",     "VCreate",   "VDestroy",    "VUpdate",      "VBegin",
    "VRename",     "VCheck",      "VInitIn",   "SqlExec",     "ParseSchema",  "ReadCookie",
    "SetCookie",   "IntegrityCk", "Vacuum",    "IncrVacuum",  "Destroy",      "Clear",
    "CreateBtree", "DropTable",   "DropIndex", "DropTrigger", "LoadAnalysis", "JournalMode",
    "Pagecount",   "MaxPgcnt",    "TableLock", "Expire",
};

bool isRefusedOpcode(const char *opcode) {
  return std::any_of(std::begin(kRefusedOpcodes), std::end(kRefusedOpcodes),
                     [opcode](const char *refused) { return std::strcmp(opcode, refused) == 0; });
}

int databaseIndex(sqlite3 *db, const char *schema) {
  Statement list = prepare(db, "PRAGMA database_list");
  int rc;
  while ((rc = sqlite3_step(list.get())) == SQLITE_ROW) {
    const auto *name = reinterpret_cast<const char *>(sqlite3_column_text(list.get(), 1));
    if (name != nullptr && strcasecmp(name, schema) == 0)
      return sqlite3_column_int(list.get(), 0);
  }
  checkSqlite(db, rc, "cannot list the databases");
  throw StoreError(std::string("the query connection has no schema ") + schema);
}

constexpr const char *kUnchecked = "the statement could not be checked";
// Bytes of allowed texts a connection remembers; past it, it starts anew.
constexpr std::size_t kRememberedTextBytes = 256 * 1024;

} // namespace

TableAllowList::TableAllowList(sqlite3 *db, GuardState *guard) : guard_(guard) {
  EngineRead trusted(guard_);
  learn(db);
}

void TableAllowList::learn(sqlite3 *db) {
  allowed_.clear();
  const struct {
    const char *schema;
    const char *table;
  } kHubTables[] = {{kNodeSchema, kNodeTable}, {kDeploySchema, kDeployTable}};
  for (const auto &hubTable : kHubTables) {
    const int database = databaseIndex(db, hubTable.schema);
    Statement trees = prepare(db, (std::string("SELECT rootpage FROM \"") + hubTable.schema +
                                   "\".sqlite_schema WHERE tbl_name = ?1 COLLATE NOCASE "
                                   "AND type IN ('table', 'index') AND rootpage > 0")
                                      .c_str());
    sqlite3_bind_text(trees.get(), 1, hubTable.table, -1, SQLITE_STATIC);
    int rc;
    while ((rc = sqlite3_step(trees.get())) == SQLITE_ROW)
      allowed_.push_back({database, sqlite3_column_int(trees.get(), 0)});
    checkSqlite(db, rc, "cannot read the schema of the store");
  }
}

bool TableAllowList::allowed(int database, int rootPage) const {
  return std::any_of(allowed_.begin(), allowed_.end(), [&](const AllowedTree &tree) {
    return tree.database == database && tree.rootPage == rootPage;
  });
}

std::string TableAllowList::nameOf(sqlite3 *db, int database, int rootPage) {
  const char *schema = sqlite3_db_name(db, database);
  std::string name = schema != nullptr ? schema : "?";
  if (rootPage == 1 || schema == nullptr)
    return name + ".sqlite_schema";
  Statement table = prepare(
      db, ("SELECT tbl_name FROM \"" + name + "\".sqlite_schema WHERE rootpage = ?1").c_str());
  sqlite3_bind_int(table.get(), 1, rootPage);
  if (sqlite3_step(table.get()) == SQLITE_ROW)
    return name + "." + reinterpret_cast<const char *>(sqlite3_column_text(table.get(), 0));
  return name + ".(table at page " + std::to_string(rootPage) + ")";
}

std::string TableAllowList::check(sqlite3 *db, std::string_view text) {
  std::string key(text);
  if (allowedTexts_.count(key) != 0)
    return {};
  std::string refusal = checkProgram(db, text);
  if (refusal.empty()) {
    if (allowedTextBytes_ + key.size() > kRememberedTextBytes) {
      allowedTexts_.clear();
      allowedTextBytes_ = 0;
    }
    allowedTextBytes_ += key.size();
    allowedTexts_.insert(std::move(key));
  }
  return refusal;
}

std::string TableAllowList::checkProgram(sqlite3 *db, std::string_view text) {
  explain_.assign(kExplainPrefix);
  explain_.append(text);
  sqlite3_stmt *raw = nullptr;
  if (sqlite3_prepare_v3(db, explain_.data(), static_cast<int>(explain_.size()), 0, &raw,
                         nullptr) != SQLITE_OK)
    return kUnchecked;
  Statement listing(raw);
  if (!listing)
    return kUnchecked;
  bool relearned = false;
  int rc;
  while ((rc = sqlite3_step(listing.get())) == SQLITE_ROW) {
    const auto *opcode =
        reinterpret_cast<const char *>(sqlite3_column_text(listing.get(), kOpcodeColumn));
    if (opcode == nullptr)
      return kUnchecked;
    if (isRefusedOpcode(opcode))
      return std::strncmp(opcode, "V", 1) == 0 ? "reading a virtual table is not allowed"
                                               : "only reading the hub's tables is allowed";
    if (!opensStoredTree(opcode))
      continue;
    const int rootPage = sqlite3_column_int(listing.get(), kP2Column);
    const int database = sqlite3_column_int(listing.get(), kP3Column);
    if (allowed(database, rootPage))
      continue;
    // The pages of the tables move only when the store is rebuilt (VACUUM);
    // learn them again once before refusing.
    if (!relearned) {
      relearned = true;
      allowedTexts_.clear();
      allowedTextBytes_ = 0;
      try {
        EngineRead trusted(guard_);
        learn(db);
      } catch (const StoreError &) {
        return kUnchecked;
      }
      if (allowed(database, rootPage))
        continue;
    }
    try {
      EngineRead trusted(guard_);
      return "reading " + nameOf(db, database, rootPage) + " is not allowed";
    } catch (const StoreError &) {
      return "reading that table is not allowed";
    }
  }
  return rc == SQLITE_DONE ? std::string() : kUnchecked;
}

} // namespace monhub
