/*
 * Helpers of the hub's tests: scratch directories, stores made from CSV
 * text, child processes with their output, and rowsets read back.
 */
#ifndef MONHUB_HUB_TEST_SUPPORT_H
#define MONHUB_HUB_TEST_SUPPORT_H

#include <string>
#include <vector>

#include <curl/curl.h>

#include "monhub/engine.h"

namespace monhub::test {

// A directory that lives as long as the object.
class ScratchDir {
public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;
  const std::string &path() const { return path_; }
  std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

void writeFile(const std::string &path, const std::string &text);
std::string readFile(const std::string &path);

// A new store at path holding the nodes (and deployments) of CSV texts;
// fails the test when the import does not commit.
void makeStore(const std::string &path, const std::string &nodesCsv,
               const std::string &deploymentsCsv = "");

// What a killed writer was doing: replacing the nodes of a store, or the
// sessions of a credentials file, with more rows than a small cache holds.
extern const char kReplaceNodesWork[];
extern const char kReplaceSessionsWork[];

// Leaves the file at path as a writer killed mid-transaction does: the
// sqlite3 program does work until its changes reach the file, and is
// killed with SIGKILL before it commits; its journal is left for the next
// reader to find.
void leaveUnfinishedWrite(const std::string &path, const std::string &work = kReplaceNodesWork);

// The sample data of resources/sample.
std::string sampleFile(const std::string &name);

struct ProcessResult {
  int exitCode = -1; // 128 + signal when killed
  std::string out;
  std::string err;
};

// Runs argv with input on its standard input and waits for it.
ProcessResult runProcess(const std::vector<std::string> &argv, const std::string &input = "");

// Runs the monhub program with args, and input on its standard input.
ProcessResult monhub(const std::vector<std::string> &args, const std::string &input = "");

// A rowset or a fault read back from a reply, with an independent parser.
struct ParsedReply {
  bool fault = false;
  std::string faultCode;
  std::string faultString;
  std::vector<std::string> columns; // element names of the first row
  std::vector<std::vector<std::string>> rows;
  bool truncated = false;
  std::string rowsAttribute;
};

// Fails the test when soap is not well formed.
ParsedReply parseReply(const std::string &soap);

// libcurl's answer to one POST of body to url, with the token as a bearer
// and caFile as the trusted certificates when given.  sourceAddress, when
// given, is the loopback address the request comes from (any of
// 127.0.0.0/8), so that one test can play several clients.
struct HttpAnswer {
  long status = 0;
  std::string body;
  CURLcode code = CURLE_OK;
  long retryAfter = -1; // the Retry-After header's seconds, -1 without one
};
HttpAnswer post(const std::string &url, const std::string &body, const std::string &token = "",
                const std::string &caFile = "", const std::string &sourceAddress = "");

// A GET of url, with the token as a bearer token when given.
HttpAnswer get(const std::string &url, const std::string &token = "");

// The envelope of a login, with user and password written as XML text.
std::string loginEnvelope(const std::string &user, const std::string &password);

// The token of a login's answer, or empty.
std::string tokenOf(const std::string &loginReply);

// The envelope of a statement written as XML character data.
inline std::string queryOf(const std::string &statementXml) {
  return buildQueryEnvelope(statementXml);
}

} // namespace monhub::test

#endif
