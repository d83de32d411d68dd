/*
 * Helpers of the hub's tests.
 */
#include "hub_test_support.h"

#include <curl/curl.h>
#include <strings.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "child_process.h"
#include "store_schema.h"
#include "table_import.h"

namespace monhub::test {

ScratchDir::ScratchDir() {
  const char *base = std::getenv("TMPDIR");
  // mkdtemp overwrites the six X's in place, so the template has to be a writable string, not a
  // literal.
  std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/monhub-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("cannot make a scratch directory");
  // Set only once the directory exists. A throw before this leaves the constructor unfinished, so
  // the destructor does not run and nothing is removed.
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  // The path goes through a shell; the single quotes keep a TMPDIR with spaces in one argument.
  std::string command = "rm -rf '" + path_ + "'";
  // A destructor must not throw, so a failed removal is recorded as a test failure and the run
  // goes on.
  if (std::system(command.c_str()) != 0)
    ADD_FAILURE() << "cannot remove " << path_;
}

void writeFile(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  // ASSERT returns from this function only: the test is marked failed, but its caller continues.
  ASSERT_TRUE(out.good()) << path;
}

// A file that cannot be opened reads as an empty string, without an error. leaveUnfinishedWrite
// relies on this when it looks for a journal that may not be there.
std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void makeStore(const std::string &path, const std::string &nodesCsv,
               const std::string &deploymentsCsv) {
  // The schema has to exist before the store is opened and filled. Nodes go in first; if they do
  // not commit, the function returns and the deployments are not tried.
  initStore(path);
  Connection db = openStoreForWriting(path);
  std::istringstream nodes(nodesCsv);
  ImportReport report = importTable(db.get(), kNodeImport, nodes);
  ASSERT_TRUE(report.committed()) << report.problems.front().line << ": "
                                  << report.problems.front().message;
  if (!deploymentsCsv.empty()) {
    std::istringstream deployments(deploymentsCsv);
    report = importTable(db.get(), kDeploymentImport, deployments);
    ASSERT_TRUE(report.committed())
        << report.problems.front().line << ": " << report.problems.front().message;
  }
}

// Each name carries 40 random bytes as 80 hex digits, so 5000 rows come to over 400,000 bytes. The
// writer's cache of 10 pages, 40 KB at SQLite's default page size, cannot hold that and spills
// into the file.
const char kReplaceNodesWork[] =
    "DELETE FROM INODESTS;\n"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
    "INSERT INTO INODESTS(NODE, PRODUCT) "
    "SELECT 'new' || i || ':' || hex(randomblob(40)), 'PV' FROM n;\n";

// The hashes alone take 5000 * 32 = 160,000 bytes, again far beyond 10 pages. Each row borrows the
// name of a user already in the file.
const char kReplaceSessionsWork[] =
    "DELETE FROM sessions;\n"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
    "INSERT INTO sessions(token_hash, user, created, expires) "
    "SELECT randomblob(32), (SELECT name FROM users LIMIT 1), 0, 0 FROM n;\n";

// The work is pasted between BEGIN IMMEDIATE and the kill, so it must end its last statement with
// a semicolon and a newline, and must not commit.
void leaveUnfinishedWrite(const std::string &path, const std::string &work) {
  // The writer is the sqlite3 program, not a fork of this process: a fork
  // taken while another thread is inside SQLite copies that thread's held
  // mutexes into the child, which then waits on them for ever.  The
  // journal only needs playing back once the file itself has been written
  // to, which happens when the changes outgrow a small cache.
  ProcessResult writer = runProcess({SQLITE3_PROGRAM, path}, "PRAGMA cache_size = 10;\n"
                                                             "BEGIN IMMEDIATE;\n" +
                                                                 work +
                                                                 ".shell kill -KILL $PPID\n"
                                                                 "COMMIT;\n");
  // The shell that sqlite3 starts has sqlite3 as its parent, so $PPID names the writer: 128 + 9 =
  // 137. Had the kill failed, COMMIT would have run and this check would stop the test.
  ASSERT_EQ(writer.exitCode, 128 + SIGKILL) << "the writer was not killed: " << writer.err;
  // A journal that must be played back starts with SQLite's journal magic.
  const std::string journal = readFile(path + "-journal");
  // A missing journal reads as empty, compares unequal and fails here too.
  ASSERT_EQ(journal.compare(0, 8, "\xd9\xd5\x05\xf9\x20\xa1\x63\xd7"), 0)
      << "the writer left no journal that must be played back";
}

std::string sampleFile(const std::string &name) {
  return readFile(std::string(MONHUB_SAMPLE_DIR) + "/" + name);
}

ProcessResult monhub(const std::vector<std::string> &args, const std::string &input) {
  std::vector<std::string> argv = {MONHUB_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProcess(argv, input);
}

ProcessResult runProcess(const std::vector<std::string> &argv, const std::string &input) {
  const Result run = runProgram(argv, inheritedEnvironment(), input, 0);
  // Filled by position, so this order must match the fields of ProcessResult.
  return {run.status, run.out, run.err};
}

ParsedReply parseReply(const std::string &soap) {
  ParsedReply reply;
  pugi::xml_document document;
  pugi::xml_parse_result parsed = document.load_buffer(soap.data(), soap.size());
  // EXPECT, since ASSERT cannot be used in a function that returns a value. After a failure
  // pugixml's null nodes yield empty strings and no children, so the caller gets an empty reply,
  // not a crash.
  EXPECT_TRUE(parsed) << parsed.description() << " in:\n" << soap.substr(0, 2000);
  // pugixml does not resolve namespaces: the prefix must match literally.
  pugi::xml_node body = document.child("SOAP-ENV:Envelope").child("SOAP-ENV:Body");
  EXPECT_TRUE(body) << soap.substr(0, 2000);
  if (pugi::xml_node fault = body.child("SOAP-ENV:Fault")) {
    reply.fault = true;
    reply.faultCode = fault.child_value("faultcode");
    reply.faultString = fault.child_value("faultstring");
    return reply;
  }
  pugi::xml_node rowset = body.child("QueryResponse").child("Rowset");
  EXPECT_TRUE(rowset) << soap.substr(0, 2000);
  reply.truncated = std::string(rowset.attribute("truncated").value()) == "true";
  reply.rowsAttribute = rowset.attribute("rows").value();
  for (pugi::xml_node row : rowset.children("Row")) {
    std::vector<std::string> cells;
    // Taken before the row is added, so only the first row names the columns. A rowset without
    // rows leaves them empty.
    bool first = reply.rows.empty();
    for (pugi::xml_node cell : row.children()) {
      if (first)
        reply.columns.push_back(cell.name());
      cells.push_back(cell.child_value());
    }
    reply.rows.push_back(std::move(cells));
  }
  return reply;
}

namespace {

// A POST of body, or a GET without one.
HttpAnswer exchange(const std::string &url, const std::string *body, const std::string &token,
                    const std::string &caFile, const std::string &sourceAddress) {
  HttpAnswer answer;
  CURL *curl = curl_easy_init();
  curl_slist *headers = curl_slist_append(nullptr, "Content-Type: text/xml; charset=utf-8");
  if (!token.empty())
    headers = curl_slist_append(headers, ("Authorization: Bearer " + token).c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  if (body != nullptr) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
    // The explicit size sends a body with NUL bytes whole. curl does not copy the data, so body
    // must outlive the transfer.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
  }
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
  if (!caFile.empty())
    curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
  // The plus turns the lambda into a plain function pointer, which a variadic call needs. curl may
  // deliver the body in pieces, hence the append; returning less than n would abort the transfer.
  curl_easy_setopt(
      curl, CURLOPT_WRITEFUNCTION, +[](char *data, size_t, size_t n, void *out) {
        static_cast<std::string *>(out)->append(data, n);
        return n;
      });
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
  // The "host!" prefix makes curl take the text as an address or host name, not as a network
  // interface.
  if (!sourceAddress.empty())
    curl_easy_setopt(curl, CURLOPT_INTERFACE, ("host!" + sourceAddress).c_str());
  curl_easy_setopt(
      curl, CURLOPT_HEADERFUNCTION, +[](char *data, size_t, size_t n, void *out) {
        constexpr char kName[] = "retry-after:";
        // Header data has no terminating NUL, so the length is checked first. The name is 12
        // characters and sizeof counts 13: "Retry-After: 1" with its line end is 16 bytes, and
        // atol reads from offset 12, skips the space and stops at the CR.
        if (n > sizeof kName && strncasecmp(data, kName, sizeof kName - 1) == 0)
          *static_cast<long *>(out) = std::atol(data + sizeof kName - 1);
        return n;
      });
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer.retryAfter);
  // A transfer that fails is reported in code, not as a test failure, so callers can test for
  // refused connections; without a response, status stays 0.
  answer.code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
  // curl keeps only a pointer to the header list, so it is freed after the transfer.
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return answer;
}

} // namespace

HttpAnswer post(const std::string &url, const std::string &body, const std::string &token,
                const std::string &caFile, const std::string &sourceAddress) {
  return exchange(url, &body, token, caFile, sourceAddress);
}

HttpAnswer get(const std::string &url, const std::string &token) {
  return exchange(url, nullptr, token, "", "");
}

std::string loginEnvelope(const std::string &user, const std::string &password) {
  return "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body><Login><User>" +
         user + "</User><Password>" + password + "</Password></Login></S:Body></S:Envelope>";
}

std::string tokenOf(const std::string &loginReply) {
  std::size_t start = loginReply.find("<Token>");
  std::size_t end = loginReply.find("</Token>");
  if (start == std::string::npos || end == std::string::npos)
    return "";
  // The opening tag is 7 characters long. With it at 10 and the closing tag at 20, this takes 3
  // characters from 17.
  return loginReply.substr(start + 7, end - start - 7);
}

} // namespace monhub::test
