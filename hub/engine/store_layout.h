/*
 * Where the hub's tables live.
 *
 * A store is one SQLite file whose main schema holds the node status table
 * INODESTS and the deployment table WPTDPLY, and nothing else.  Clients name
 * them Q7SRV.INODESTS and WPT.WPTDPLY, so a query connection attaches the
 * same file, read-only, under the names Q7SRV and WPT.
 *
 * The users and sessions of a remote hub live in a file of their own beside
 * the store (credentialsPathOf), which no query connection opens: what a
 * client's statement could reach, whatever its shape, holds no credential.
 * Stores of layout 1 kept them in the store itself; monhub converts such a
 * store when it first writes to it, and the engine refuses to read one.
 */
#ifndef MONHUB_STORE_LAYOUT_H
#define MONHUB_STORE_LAYOUT_H

#include <cstdint>
#include <string>

#include "sqlite_handles.h"

namespace monhub {

// PRAGMA application_id of a hub store ("MONH"), and PRAGMA user_version of
// the layout this build reads and writes.
constexpr std::int32_t kStoreApplicationId = 0x4D4F4E48;
constexpr int kStoreLayoutVersion = 2;
// The layout that kept users and sessions in the store.
constexpr int kStoreLayoutWithCredentials = 1;

constexpr const char *kNodeSchema = "Q7SRV";
constexpr const char *kNodeTable = "INODESTS";
constexpr const char *kDeploySchema = "WPT";
constexpr const char *kDeployTable = "WPTDPLY";

// The tables and indexes of a store's main schema, as monhub init makes
// them (the statement gate makes an empty copy of them to check texts on).
extern const char kStoreTablesSql[];

// Sets SQLite's process-wide configuration, which must come before
// anything initialises SQLite (opening a file, registering a VFS).
void configureSqlite();

// Opens path with SQLite's flags (through the named VFS, or the default
// one), extended result codes on and the given wait for other connections'
// locks.  Throws StoreError naming the file.
Connection openStoreFile(const std::string &path, int flags, int busyTimeoutMs,
                         const char *vfs = nullptr);

// What a hub file is: its application id, the layout this build reads, the
// name messages give it and the command that makes one, if any.
struct HubFileKind {
  std::int32_t applicationId;
  int layoutVersion;
  const char *name;
  const char *createdBy; // or null
};
inline constexpr HubFileKind kStoreFile{kStoreApplicationId, kStoreLayoutVersion, "hub store",
                                        "monhub init"};

// What a reader is told of a file that a killed writer left with an
// unfinished write, which only a read-write connection can roll back.
std::string unfinishedWriteMessage(const std::string &path, const HubFileKind &kind = kStoreFile);

// The layout version (PRAGMA user_version) of db's main schema, once its
// application id shows it is a file of kind; throws StoreError when it is
// not.  path only names the file in the message.
int layoutVersionOf(sqlite3 *db, const std::string &path, const HubFileKind &kind);

// Throws StoreError unless version is the layout of kind this build reads.
void requireLayoutVersion(int version, const std::string &path, const HubFileKind &kind);

// The layout version of the hub store in db's main schema; throws
// StoreError when it is not a hub store.
inline int storeLayoutVersion(sqlite3 *db, const std::string &path) {
  return layoutVersionOf(db, path, kStoreFile);
}

// Throws StoreError unless db's main schema is a hub store of this layout;
// path only names the file in the message.
void checkIsStore(sqlite3 *db, const std::string &path);

// The file beside the store at storePath that holds its users and sessions.
std::string credentialsPathOf(const std::string &storePath);

// Opens path read-only as a query connection: the store checked, its file
// attached as Q7SRV and WPT, writes and schema changes off (query_only).
// The authorizer and limits are the caller's (see statement_guard.h).
// Throws StoreError with a clear message: missing file, not a store, or a
// store left with an unfinished write.
Connection openQueryConnection(const std::string &path, const char *vfs = nullptr);

} // namespace monhub

#endif
