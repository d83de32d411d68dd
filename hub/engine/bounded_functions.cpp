/*
 * The bounded text functions (see bounded_functions.h).  Each function of a
 * query connection owns one prepared call of SQLite's function on a helper
 * connection that the functions of that query connection share.
 */
#include "bounded_functions.h"

#include <memory>
#include <string>

namespace monhub {

namespace {

struct HelperConnection {
  sqlite3 *db = nullptr;
  ~HelperConnection() { sqlite3_close(db); }
};

struct BoundedFunction {
  const char *name;
  int argc;
  const char *call; // SQLite's own function, on the helper connection
};

const BoundedFunction kFunctions[] = {
    {"instr", 2, "SELECT instr(?1, ?2)"}, {"replace", 3, "SELECT replace(?1, ?2, ?3)"},
    {"trim", 2, "SELECT trim(?1, ?2)"},   {"ltrim", 2, "SELECT ltrim(?1, ?2)"},
    {"rtrim", 2, "SELECT rtrim(?1, ?2)"}, {"glob", 2, "SELECT glob(?1, ?2)"},
};

struct Delegate {
  const BoundedFunction *function = nullptr;
  GuardState *guard = nullptr;
  // Declared before the statement, so that the statement is finalized
  // before the last delegate closes the connection.
  std::shared_ptr<HelperConnection> helper;
  sqlite3_stmt *call = nullptr;
  ~Delegate() { sqlite3_finalize(call); }
};

void callDelegate(sqlite3_context *context, int argc, sqlite3_value **argv) {
  auto *delegate = static_cast<Delegate *>(sqlite3_user_data(context));
  if (delegate->guard->mustStop()) {
    // The engine tells the client why, from the guard.
    sqlite3_result_error_code(context, SQLITE_INTERRUPT);
    return;
  }
  const std::int64_t work =
      std::int64_t{sqlite3_value_bytes(argv[0])} * std::int64_t{sqlite3_value_bytes(argv[1])};
  if (work > kMaxFunctionWork) {
    const std::string message = std::string(delegate->function->name) + "() of " +
                                std::to_string(sqlite3_value_bytes(argv[0])) + " and " +
                                std::to_string(sqlite3_value_bytes(argv[1])) +
                                " bytes is more work than the hub takes on";
    sqlite3_result_error(context, message.c_str(), -1);
    return;
  }
  sqlite3_stmt *call = delegate->call;
  for (int i = 0; i < argc; ++i)
    sqlite3_bind_value(call, i + 1, argv[i]);
  if (sqlite3_step(call) == SQLITE_ROW) {
    sqlite3_result_value(context, sqlite3_column_value(call, 0));
  } else {
    sqlite3 *helper = delegate->helper->db;
    const int code = sqlite3_errcode(helper);
    if (code == SQLITE_TOOBIG)
      sqlite3_result_error_toobig(context);
    else if (code == SQLITE_NOMEM)
      sqlite3_result_error_nomem(context);
    else
      sqlite3_result_error(context, sqlite3_errmsg(helper), -1);
  }
  sqlite3_reset(call);
  sqlite3_clear_bindings(call);
}

void destroyDelegate(void *delegate) { delete static_cast<Delegate *>(delegate); }

} // namespace

int registerBoundedFunctions(sqlite3 *db, GuardState *state) {
  auto helper = std::make_shared<HelperConnection>();
  int rc = sqlite3_open_v2(":memory:", &helper->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK)
    return rc;
  // The helper makes texts as long as the query connection may, no longer.
  for (int limit : {SQLITE_LIMIT_LENGTH, SQLITE_LIMIT_LIKE_PATTERN_LENGTH})
    sqlite3_limit(helper->db, limit, sqlite3_limit(db, limit, -1));

  for (const BoundedFunction &function : kFunctions) {
    auto delegate = std::make_unique<Delegate>();
    delegate->function = &function;
    delegate->guard = state;
    delegate->helper = helper;
    rc = sqlite3_prepare_v3(helper->db, function.call, -1, SQLITE_PREPARE_PERSISTENT,
                            &delegate->call, nullptr);
    if (rc != SQLITE_OK)
      return rc;
    // SQLite destroys the delegate also when the registration fails.
    rc = sqlite3_create_function_v2(
        db, function.name, function.argc, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
        delegate.release(), callDelegate, nullptr, nullptr, destroyDelegate);
    if (rc != SQLITE_OK)
      return rc;
  }
  return SQLITE_OK;
}

} // namespace monhub
