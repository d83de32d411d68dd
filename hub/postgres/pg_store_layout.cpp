/*
 * Recognising a hub store in a PostgreSQL database.
 */
#include "pg_store_layout.h"

#include <cstdlib>

namespace monhub::pg {

namespace {

// Tells a hub store by the comment on its node schema: initStore refuses a database where a
// version is found, and checkIsStore one where it is absent or different. The query role is read
// from a table instead.
constexpr std::string_view kStoreComment = "monhub store layout ";

} // namespace

int storeLayoutVersion(Connection &conn) {
  Result comment =
      conn.exec("SELECT obj_description(oid, 'pg_namespace') FROM pg_namespace WHERE nspname = $1",
                Params().text(kNodeSchema));
  if (comment.rows() == 0)
    return 0;
  const std::string_view text = comment.text(0, 0);
  if (text.substr(0, kStoreComment.size()) != kStoreComment)
    throw Error("the schema " + std::string(kNodeSchema) +
                " is not a hub store's (its comment is not monhub's)");
  // The copy gives atoi the terminated string it needs; "monhub store layout 1" yields 1.
  return std::atoi(std::string(text.substr(kStoreComment.size())).c_str());
}

void checkIsStore(Connection &conn, const std::string &what) {
  const int version = storeLayoutVersion(conn);
  // Tested first, since 0 would also fail the version comparison below and be reported as a layout
  // mismatch.
  if (version == 0)
    throw Error("not a hub store: " + what + " (create one with: monhub init STORE)");
  if (version != kStoreLayoutVersion)
    throw Error("hub store " + what + " has layout version " + std::to_string(version) +
                ", this monhub reads version " + std::to_string(kStoreLayoutVersion));
}

std::string queryRoleOf(Connection &admin) {
  // Without rights here the Error carries its SQLSTATE, on which storeQueryRole falls back to
  // current_user.
  Result role = admin.exec("SELECT name FROM monhub_credentials.query_role");
  if (role.rows() != 1)
    throw Error("the hub store names no query role (monhub_credentials.query_role)");
  return std::string(role.text(0, 0));
}

} // namespace monhub::pg
