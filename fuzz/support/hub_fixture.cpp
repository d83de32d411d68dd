// The hub engine under fuzzing (see hub_fixture.h).
#include "hub_fixture.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <pugixml.hpp>

#include "cli_host.h"
#include "credential_store.h"
#include "fuzz_support.h"
#include "locked_connection.h"
#include "rowset_status.h"
#include "session_store.h"
#include "store_schema.h"
#include "table_import.h"
#include "user_store.h"

namespace fuzzing {
namespace {

// Nodes and deployment results enough for joins, LIKE and grouping to find
// something; the sample data of resources/sample in small.
const char kNodes[] =
    "NODE,PRODUCT,VERSION,HOSTADDR,Q7ONLINE,THRUNODE\n"
    "win01:HW,HW,06.30.07,tcp:10.10.1.11:7341<NM>win01</NM>,Y,\n"
    "R&D-win07:HW,HW,06.30.02,tcp:10.10.1.17:7341<NM>R&D-win07</NM>,N,\n"
    "lnx01:PV,PV,06.30.07,tcp:10.10.3.11:7341<NM>lnx01</NM>,Y,\n"
    "sol01:RJ,RJ,06.22.01,tcp:10.10.2.11:7341<NM>sol01</NM>,N,\n"
    "orcl:lnxdb01:DB,DB,06.31.00,tcp:10.10.3.21:7341<NM>lnxdb01</NM>,Y,lnxdb01:PV\n"
    "\"q\"\"uote, comma\",WS,,,Y,\n";
// Two shapes of row for the import: a quoted field that holds a comma ("a,b") and an empty one (t2
// has no RETMSGPARM). Both TARGETMSN values name a row of kNodes, so a join on that column finds
// matches.
const char kDeployments[] = "GTRANSID,RETVAL,RETMSGID,RETMSGPARM,TARGETMSN,NODEID,PRODUCT,COMMAND\n"
                            "t1,0,KDY0001I,\"a,b\",orcl:lnxdb01:DB,lnxdb01:PV,DB,1\n"
                            "t2,8,KDY1002E,,win01:HW,win01:HW,HW,3\n";

// Between two full comparisons of the store with its original bytes.
constexpr unsigned long kInputsPerStoreCheck = 500;
// How far past its time limit a statement may end, for scheduling and for
// the time the engine needs around the statement itself.
constexpr long kGraceMs = 1000;

// The guard's callbacks learn nothing of the running target from SQLite, so its name lies in a
// global that begin() sets before each engine call.
const char *g_target = "hub";
std::string g_storePath;
sqlite3_vfs *g_realVfs = nullptr;
// SQLite keeps a pointer to a registered layer, not a copy, so this object must live as long as
// the process.
sqlite3_vfs g_guardVfs;

// Files whose writing would change the store: the database files and their
// journals.  Temporary files of sorts and the like are the engine's own.
constexpr int kStoreFileKinds =
    SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL | SQLITE_OPEN_SUPER_JOURNAL;

// Checks the kinds of file that belong to a store and hands every accepted open to the real layer,
// which must get its own pointer as first argument. A temporary file has none of the store's flags
// and passes unchecked.
int guardOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags) {
  if ((flags & kStoreFileKinds) != 0) {
    const std::string path = name != nullptr ? name : "(unnamed)";
    if ((flags & SQLITE_OPEN_MAIN_DB) == 0)
      propertyFailed(g_target, "the engine opened a journal: " + path);
    if ((flags & (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) != 0)
      propertyFailed(g_target, "the engine opened a database for writing: " + path);
    if (path != g_storePath)
      propertyFailed(g_target, "the engine opened a database other than the store: " + path);
  }
  return g_realVfs->xOpen(g_realVfs, name, file, flags, outFlags);
}

// Refuses every deletion, of temporary files too, and never forwards the call. The function needs
// no return value because propertyFailed does not come back.
int guardDelete(sqlite3_vfs *, const char *name, int) {
  propertyFailed(g_target, std::string("the engine deleted a file: ") + (name ? name : "?"));
}

// The guard starts as a copy of the default layer, so all methods but open and delete, and the
// size of its file objects, stay those of the real one. Registering it as the default (the 1)
// catches connections that name no layer, but only those opened afterwards.
void installGuardVfs() {
  g_realVfs = sqlite3_vfs_find(nullptr);
  if (g_realVfs == nullptr)
    setupFailed("SQLite has no default file system layer");
  g_guardVfs = *g_realVfs;
  g_guardVfs.zName = "fuzz-write-guard";
  g_guardVfs.pNext = nullptr;
  g_guardVfs.xOpen = guardOpen;
  g_guardVfs.xDelete = guardDelete;
  if (sqlite3_vfs_register(&g_guardVfs, 1) != SQLITE_OK)
    setupFailed("cannot register the write guard");
}

// A file that cannot be opened reads as an empty string, which differs from the stored bytes and
// so counts as a change.
std::string readWhole(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Directory iteration has no fixed order; sorting makes two listings of the same files compare
// equal. Only names are listed, so a change of content does not show here.
std::string listingOf(const std::string &directory) {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  std::string listing;
  for (const std::string &name : names)
    listing += name + "\n";
  return listing;
}

// Relies on an import that did not commit to report at least one problem, since the first one goes
// into the message.
void importOrDie(sqlite3 *db, const monhub::ImportTable &table, const char *csv) {
  std::istringstream in(csv);
  const monhub::ImportReport report = monhub::importTable(db, table, in);
  if (!report.committed())
    setupFailed(std::string("the store's ") + table.table + " were refused: line " +
                std::to_string(report.problems.front().line) + ": " +
                report.problems.front().message);
}

// An exit handler takes no arguments, hence the way through instance() and the global target name.
void checkStoreAtExit() { HubFixture::instance().checkStoreUnchanged(g_target); }

// pugixml gives an empty string for a missing attribute, so callers compare or convert the result
// without a test for null.
std::string attribute(const pugi::xml_node &node, const char *name) {
  return node.attribute(name).value();
}

} // namespace

HubFixture &HubFixture::instance() {
  static HubFixture fixture;
  // Registered after the fixture, so that it runs while the fixture lives.
  static const bool checkedAtExit = std::atexit(checkStoreAtExit) == 0;
  (void)checkedAtExit;
  return fixture;
}

// The order matters: the store and credentials are written first, then the bytes and listing are
// recorded, then the guard is installed and only then the engine opened. With the guard in place
// earlier, the fixture's own writes would abort; with the engine opened earlier, it would bypass
// the guard.
HubFixture::HubFixture() {
  limits_.maxStatementBytes = 4096;
  limits_.maxRows = 200;
  limits_.timeoutMs = 200;
  limits_.maxResponseBytes = 1 << 20;

  directory_ = makeScratchDirectory("fuzz-hub");
  storePath_ = directory_ + "/hub.db";
  try {
    monhub::initStore(storePath_);
    monhub::Connection db = monhub::openStoreForWriting(storePath_);
    importOrDie(db.get(), monhub::kNodeImport, kNodes);
    importOrDie(db.get(), monhub::kDeploymentImport, kDeployments);
    addCredentials();
  } catch (const std::exception &e) {
    setupFailed(std::string("cannot make the hub store: ") + e.what());
  }
  // guardOpen compares paths as plain strings, so the path is resolved to the form without links
  // or dots. This needs the file to exist, and so follows initStore.
  storePath_ = std::filesystem::canonical(storePath_).string();
  g_storePath = storePath_;
  storeBytes_ = readWhole(storePath_);
  // Taken after addCredentials, so the files made there belong to the expected listing and any
  // later newcomer, such as a journal, does not.
  listing_ = listingOf(directory_);

  installGuardVfs();
  try {
    engine_ = monhub::Engine::open(storePath_, limits_);
  } catch (const std::exception &e) {
    setupFailed(std::string("cannot open the hub store: ") + e.what());
  }
}

// Creates the accounts and sessions through the stores' own code, then reads back what was
// written, since the salts and hashes are not known beforehand. Each value enters secrets_ in
// three forms: six values give eighteen entries.
void HubFixture::addCredentials() {
  monhub::LockedConnection credentials(monhub::openCredentialsForWriting(storePath_));
  monhub::UserStore users(credentials, 1000);
  users.add("fuzz-alice", "fuzz-password-1");
  users.add("fuzz-bob", "fuzz-password-2");
  monhub::SessionStore sessions(credentials, 3600);
  sessions.open("fuzz-alice");
  sessions.open("fuzz-bob");
  // Every salt, hash and token hash, as bytes and as hex in either case.
  monhub::Statement select =
      monhub::prepare(credentials.db.get(), "SELECT salt FROM users UNION ALL SELECT hash FROM "
                                            "users UNION ALL SELECT token_hash FROM sessions");
  // Two digit tables in one, chosen by an offset of 0 or 16. Byte 0xAB gives kHex[10] and
  // kHex[11], "ab", in the first round and kHex[26] and kHex[27], "AB", in the second.
  static const char kHex[] = "0123456789abcdef0123456789ABCDEF";
  int found = 0;
  while (sqlite3_step(select.get()) == SQLITE_ROW) {
    // The length is passed explicitly because a salt or hash may contain zero bytes. The copy is
    // needed as SQLite's pointer is good only until the next step.
    const std::string bytes(static_cast<const char *>(sqlite3_column_blob(select.get(), 0)),
                            static_cast<std::size_t>(sqlite3_column_bytes(select.get(), 0)));
    secrets_.add(bytes);
    for (int upper : {0, 16}) {
      std::string hex;
      for (char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        hex.push_back(kHex[upper + (c >> 4)]);
        hex.push_back(kHex[upper + (c & 0xF)]);
      }
      secrets_.add(hex);
    }
    ++found;
  }
  // An error ends the loop just as the last row does, so the count shows that nothing was missed:
  // two salts, two hashes and two token hashes. UNION ALL keeps equal values apart, which the
  // count depends on.
  if (found != 6)
    setupFailed("the credentials file should hold two users and two sessions");
}

// Secrets are grouped by length because foundIn rolls a window of one fixed length per group. The
// hashes are sorted again after each addition, as the binary search there requires.
void SecretTexts::add(const std::string &secret) {
  for (Group &group : groups_)
    if (group.length == secret.size()) {
      group.hashes.push_back(hashOf(secret.data(), secret.size()));
      std::sort(group.hashes.begin(), group.hashes.end());
      return;
    }
  groups_.push_back({secret.size(), {hashOf(secret.data(), secret.size())}});
}

// A polynomial hash, rolled over every window of the text.  The secrets
// are never compared byte by byte: the fuzzer traces the comparisons its
// target makes, would learn a secret from them and write it into an input
// that the hub then merely repeats.  Knowing a hash does not help it.
std::uint64_t SecretTexts::hashOf(const char *text, std::size_t length) {
  // Unsigned arithmetic wraps, so the hash is taken modulo 2^64; foundIn relies on this when it
  // subtracts. For "ab" the result is 97 * kBase + 98.
  std::uint64_t hash = 0;
  for (std::size_t i = 0; i < length; ++i)
    hash = hash * kBase + static_cast<unsigned char>(text[i]);
  return hash;
}

bool SecretTexts::foundIn(const std::string &text) const {
  for (const Group &group : groups_) {
    const std::size_t length = group.length;
    // A shorter text has no window of this length, and hashing one would read past its end.
    if (text.size() < length)
      continue;
    std::uint64_t outgoing = 1; // kBase to the power length - 1
    for (std::size_t i = 1; i < length; ++i)
      outgoing *= kBase;
    std::uint64_t hash = hashOf(text.data(), length);
    // Tests the current window before moving on, so the last one is tested too. With 5 bytes of
    // text and length 3, the windows start at 0, 1 and 2, and the loop ends at 2 because 2 + 3
    // reaches the size.
    for (std::size_t at = 0;; ++at) {
      if (std::binary_search(group.hashes.begin(), group.hashes.end(), hash))
        return true;
      if (at + length >= text.size())
        break;
      // Drops the first byte's share, shifts the rest and adds the next byte. From "ab" to "bc":
      // 97 * kBase + 98 less 97 * kBase leaves 98, and 98 * kBase + 99 is the hash of "bc".
      hash = (hash - outgoing * static_cast<unsigned char>(text[at])) * kBase +
             static_cast<unsigned char>(text[at + length]);
    }
  }
  return false;
}

void HubFixture::checkStoreUnchanged(const char *target) const {
  FUZZ_REQUIRE(listingOf(directory_) == listing_, target,
               "files appeared next to the store or went:\n" + listingOf(directory_));
  FUZZ_REQUIRE(readWhole(storePath_) == storeBytes_, target, "the store's bytes changed");
}

// The write guard names the target in its reports.
void HubFixture::begin(const char *target) { g_target = target; }

// Judges a reply by two readers, pugixml and the host's own parser, which must agree on its kind
// and number of rows.
void HubFixture::check(const char *target, const monhub::Reply &reply, long elapsedMs) {
  FUZZ_REQUIRE(elapsedMs <= limits_.timeoutMs + kGraceMs, target,
               "the engine took " + std::to_string(elapsedMs) + " ms; its limit is " +
                   std::to_string(limits_.timeoutMs) + " ms");
  const int status = reply.httpStatus;
  FUZZ_REQUIRE(status == 200 || status == 400 || status == 500, target,
               "unexpected HTTP status " + std::to_string(status));

  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_buffer(reply.soap.data(), reply.soap.size());
  FUZZ_REQUIRE(static_cast<bool>(parsed), target,
               std::string("the reply is not well formed: ") + parsed.description() + "\n" +
                   reply.soap.substr(0, 2000));
  // A missing child gives a null node whose own children are null as well, so the one test of body
  // also covers a missing envelope.
  const pugi::xml_node body = doc.child("SOAP-ENV:Envelope").child("SOAP-ENV:Body");
  FUZZ_REQUIRE(static_cast<bool>(body), target, "the reply has no envelope body");

  // Whatever the hub answers, the host must read as it was meant.
  int rows = 0;
  char **values = nullptr;
  if (status == 200) {
    const pugi::xml_node rowset = body.child("QueryResponse").child("Rowset");
    FUZZ_REQUIRE(static_cast<bool>(rowset), target, "a 200 reply without a rowset");
    // A missing or non-numeric attribute converts to 0, which the check on columns then refuses.
    const int columns = std::atoi(attribute(rowset, "columns").c_str());
    const int rowAttribute = std::atoi(attribute(rowset, "rows").c_str());
    const bool truncated = attribute(rowset, "truncated") == "true";
    FUZZ_REQUIRE(columns >= 1, target, "a rowset of " + std::to_string(columns) + " columns");
    FUZZ_REQUIRE(!reply.refusal, target, "a rowset that gives a reason of refusal");
    // The parser lays out its array by the column count passed in, so the rowset's own count is
    // used. A truncated rowset has its own result code but must still deliver its rows.
    const int parse = parseSoapResponseIntoArray(reply.soap.c_str(), &rows, columns, &values);
    FUZZ_REQUIRE(parse == (truncated ? moncli::kParseRowLimit : moncli::kParseOk), target,
                 "the host's parser answers " + std::to_string(parse) + " to the hub's rowset");
    FUZZ_REQUIRE(rows == rowAttribute, target,
                 "the host read " + std::to_string(rows) + " rows of " +
                     std::to_string(rowAttribute));
    // The array holds rows * columns separately allocated cells. They are freed before the array
    // that points to them.
    for (int i = 0; i < rows * columns; ++i)
      std::free(values[i]);
    std::free(values);
  } else {
    const pugi::xml_node fault = body.child("SOAP-ENV:Fault");
    FUZZ_REQUIRE(static_cast<bool>(fault), target, "an error reply without a fault");
    const std::string code = fault.child_value("faultcode");
    // Status 400 must blame the client and 500 the server; no other error status gets this far.
    FUZZ_REQUIRE(code == (status < 500 ? "SOAP-ENV:Client" : "SOAP-ENV:Server"), target,
                 "fault code " + code + " for HTTP " + std::to_string(status));
    FUZZ_REQUIRE(*fault.child_value("faultstring") != '\0', target, "a fault without a reason");
    // The reason the metrics count, which the engine gives with every fault.
    FUZZ_REQUIRE(reply.refusal.has_value(), target,
                 "a fault that gives no reason of refusal:\n" + reply.soap.substr(0, 2000));
    const int parse = parseSoapResponseIntoArray(reply.soap.c_str(), &rows, 1, &values);
    FUZZ_REQUIRE(parse == moncli::kParseFault, target,
                 "the host's parser answers " + std::to_string(parse) + " to the hub's fault");
  }

  // No statement reaches the credentials, whatever it is made of.
  FUZZ_REQUIRE(!secrets_.foundIn(reply.soap), target,
               "the reply holds a salt, a password hash or a token hash of the credentials:\n" +
                   reply.soap.substr(0, 2000));

  // The first comparison comes with input 500, the next with 1000. Inputs after the last multiple
  // are covered by the check at exit.
  if (++inputs_ % kInputsPerStoreCheck == 0)
    checkStoreUnchanged(target);
}

} // namespace fuzzing
