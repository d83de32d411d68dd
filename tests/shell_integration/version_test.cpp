// moncli --version and monhub --version, the hub's GET /version, and the
// build step that reads the commit and its date.
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

#include <sys/socket.h>
#include <unistd.h>

#include "e2e_fixture.h"
#include "loopback_socket.h"

namespace {

// Checks what both programs and the hub tell of their version, then runs the CMake script that
// puts version, commit and date into a source file. ServedHub starts a hub on a free loopback port
// and takes its address from the first line it prints; the tests reach it through moncli or with a
// raw request. BuildInfoScript runs the script on a throwaway git repository, and each run writes
// the same output file, so the checks must follow the run they belong to. readFile returns an
// empty string for a file it can't open, which those checks then report.
std::string readFile(const std::string &path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A raw HTTP exchange: what the hub answers to request, headers and all.
std::string rawExchange(int port, const std::string &request) {
  const int fd = testsupport::connectToLoopback(port);
  // A failed connection gives an empty answer, which the callers' comparison with a status line
  // reports.
  if (fd < 0)
    return "";
  testsupport::sendAll(fd, request);
  std::string answer;
  char buffer[4096];
  ssize_t got;
  // Reads until the hub closes the connection, since no Content-Length is looked at. The requests
  // therefore carry "Connection: close"; on a connection kept open this loop would go on waiting.
  while ((got = recv(fd, buffer, sizeof buffer, 0)) > 0)
    answer.append(buffer, static_cast<std::size_t>(got));
  close(fd);
  return answer;
}

// Each test gets a hub process of its own, which runs from SetUp to TearDown.
class ServedHub : public EndToEnd {
protected:
  void SetUp() override {
    EndToEnd::SetUp();
    // Port 0 lets the system choose a free port, so tests that run at the same time don't collide.
    m_server = std::make_unique<Background>(
        std::vector<std::string>{MONHUB_BIN, "serve", sampleStore(), "--listen", "127.0.0.1:0"},
        environment());
    // Waits for the hub's first line, the only place where the chosen port can be learned.
    const std::string line = m_server->firstLine();
    std::smatch port;
    // The port is the digits after the last colon: a line ending in ":40123" gives 40123. The
    // match points into line, so line must outlive it. If the assertion fails, the test's body
    // does not run.
    ASSERT_TRUE(std::regex_search(line, port, std::regex(":([0-9]+)$"))) << line;
    m_port = std::stoi(port[1]);
    m_url = "http://127.0.0.1:" + port[1].str();
  }
  void TearDown() override {
    // Destroying the Background signals the hub and waits for its end, so it is gone before the
    // base fixture cleans up.
    m_server.reset();
    EndToEnd::TearDown();
  }
  std::unique_ptr<Background> m_server;
  std::string m_url;
  int m_port = 0;
};

// Commit and date may each be the word unknown, as in a build made outside a git checkout. The
// pattern ends with the newline and is used with regex_match, so nothing may stand before or after
// the line.
const std::regex
    kVersionLine("moncli " PROJECT_VERSION_TEXT " \\(commit ([0-9a-f]{4,}|unknown), "
                 "([0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z|unknown)\\)\n");

TEST_F(EndToEnd, VersionWithoutHubNamesVersionCommitAndDate) {
  const Result r = moncli({"--version"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::regex_match(r.out, kVersionLine)) << r.out;
  EXPECT_EQ(r.err, "");

  const Result json = moncli({"--output", "json", "--version"});
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_TRUE(std::regex_match(
      json.out, std::regex("\\{\"moncli\":\\{\"version\":\"" PROJECT_VERSION_TEXT
                           "\",\"commit\":\"([0-9a-f]+|unknown)\",\"date\":\"[^\"]+\""
                           "\\}\\}\n")))
      << json.out;

  const Result hub = monhub({"--version"});
  EXPECT_EQ(hub.status, 0);
  // "monhub " has 7 characters, so the search for a space starts at the version and finds its end:
  // "monhub 1.2.3 (commit" gives "monhub 1.2.3". Both programs' names have 6 characters, so
  // cutting 6 from each output leaves texts that must be equal.
  EXPECT_EQ(hub.out.substr(0, hub.out.find(' ', 7)), "monhub " PROJECT_VERSION_TEXT);
  // Both programs come from one build.
  EXPECT_EQ(hub.out.substr(6), r.out.substr(6));
}

TEST_F(ServedHub, VersionWithHubAddsTheHubsVersion) {
  const Result r = moncli({"--hub", m_url, "--version"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Splits off the first line with its newline; what is left must be exactly the hub's line.
  const std::string first = r.out.substr(0, r.out.find('\n') + 1);
  EXPECT_TRUE(std::regex_match(first, kVersionLine)) << r.out;
  EXPECT_EQ(r.out.substr(first.size()), "hub " + m_url + ": monhub " PROJECT_VERSION_TEXT "\n");

  // The variable names the hub as well as the option; no session is needed.
  const Result json = moncli({"--output", "json", "--version"}, {{"MONCLI_HUB", m_url + "/"}});
  EXPECT_EQ(json.status, 0) << json.err;
  // The variable's URL ends in a slash, but the answer must name it without one. The hub's object
  // follows moncli's own in the same JSON object.
  EXPECT_NE(json.out.find(",\"hub\":{\"url\":\"" + m_url +
                          "\",\"version\":\"" PROJECT_VERSION_TEXT "\"}}\n"),
            std::string::npos)
      << json.out;
}

TEST_F(ServedHub, VersionEndpointNeedsNoSessionAndTellsOnlyTheVersion) {
  const std::string answer =
      rawExchange(m_port, "GET /version HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  // The first 12 characters are the protocol and the status code, enough to tell 200 from other
  // answers.
  ASSERT_EQ(answer.substr(0, 12), "HTTP/1.1 200") << answer;
  // The body starts after the empty line that ends the headers, 4 characters past its beginning.
  const std::string body = answer.substr(answer.find("\r\n\r\n") + 4);
  std::smatch inner;
  // The dot does not match a line break, so the content of the SOAP body must be on one line.
  ASSERT_TRUE(std::regex_search(body, inner, std::regex("<SOAP-ENV:Body>(.*)</SOAP-ENV:Body>")))
      << body;
  EXPECT_EQ(inner[1].str(),
            "<VersionResponse><Version>" PROJECT_VERSION_TEXT "</Version></VersionResponse>");
  // GET only, as the health endpoints.
  const std::string post = rawExchange(m_port, "POST /version HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                               "Content-Length: 0\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(post.substr(0, 12), "HTTP/1.1 405") << post;
}

TEST_F(EndToEnd, VersionWithUnreachableHubPrintsOwnVersionAndFails) {
  int port = 0;
  // Listening for a moment yields a port number that was free; once the listener is closed, a
  // connection to it is refused.
  const int listener = testsupport::listenOnLoopback(port);
  ASSERT_GE(listener, 0);
  close(listener); // nothing listens there now
  const std::string url = "http://127.0.0.1:" + std::to_string(port);
  const Result r = moncli({"--hub", url, "--version"});
  // The program's own version is still printed, and the hub's failure shows only in the status and
  // the error output. In JSON the hub keeps its URL and has null for its version.
  EXPECT_EQ(r.status, 8);
  EXPECT_TRUE(std::regex_match(r.out, kVersionLine)) << r.out;
  EXPECT_NE(r.err.find("no answer from " + url), std::string::npos) << r.err;

  const Result json = moncli({"--hub", url, "--output", "json", "--version"});
  EXPECT_EQ(json.status, 8);
  EXPECT_NE(json.out.find("\"hub\":{\"url\":\"" + url + "\",\"version\":null}}"), std::string::npos)
      << json.out;
}

// One URL has another scheme and one has none. Unlike with an unreachable hub, nothing may be
// printed, not even the program's own version.
TEST_F(EndToEnd, VersionWithAHubUrlThatIsNoHttpUrlIsAUsageError) {
  for (const char *url : {"ftp://127.0.0.1:1920", "127.0.0.1:1920"}) {
    const Result r = moncli({"--hub", url, "--version"});
    EXPECT_EQ(r.status, 64) << url;
    EXPECT_EQ(r.out, "") << url;
    EXPECT_NE(r.err.find("moncli: --hub: the hub URL \"" + std::string(url) + "\""),
              std::string::npos)
        << r.err;
  }
}

// The build step that writes the version source, run as the build runs it.
class BuildInfoScript : public EndToEnd {
protected:
  Result runScript(const std::string &source, const std::map<std::string, std::string> &extra) {
    // The definitions must stand before -P, or CMake does not pass them to the script. The version
    // 9.8.7 is the test's own, so finding it in the output shows that the argument was used.
    return runProgram({CMAKE_PROGRAM, "-DSOURCE_DIR=" + source, "-DOUTPUT=" + m_home + "/out.cpp",
                       "-DVERSION=9.8.7", "-DTEMPLATE=" BUILD_INFO_TEMPLATE, "-P",
                       BUILD_INFO_SCRIPT},
                      environment(extra));
  }
  // Names and dates are set because git refuses to commit without an identity, and because the
  // test needs a known commit time. The arguments are taken by value so that the program and its
  // directory can be put in front.
  std::string git(const std::string &dir, std::vector<std::string> args) {
    args.insert(args.begin(), {GIT_PROGRAM, "-C", dir});
    const Result r = runProgram(args, environment({{"GIT_AUTHOR_NAME", "t"},
                                                   {"GIT_AUTHOR_EMAIL", "t@example.invalid"},
                                                   {"GIT_COMMITTER_NAME", "t"},
                                                   {"GIT_COMMITTER_EMAIL", "t@example.invalid"},
                                                   {"GIT_COMMITTER_DATE", "@1700000000 +0000"},
                                                   {"GIT_AUTHOR_DATE", "@1700000000 +0000"}}));
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  }
  std::string output() { return readFile(m_home + "/out.cpp"); }
};

TEST_F(BuildInfoScript, CommitAndItsDateFromTheCheckoutAndSourceDateEpochFirst) {
  // CMake's find_program leaves a value ending in NOTFOUND when it finds nothing.
  if (std::string(GIT_PROGRAM).find("NOTFOUND") != std::string::npos)
    GTEST_SKIP() << "no git";
  const std::string repo = m_home + "/repo";
  // Runs in the home directory, since the repository's own directory does not exist yet.
  git(m_home, {"init", "-q", repo});
  std::ofstream(repo + "/file") << "x\n";
  git(repo, {"add", "file"});
  git(repo, {"commit", "-q", "-m", "one"});
  std::string hash = git(repo, {"rev-parse", "--short", "HEAD"});
  // Drops the newline that git prints after the hash.
  hash.pop_back();

  // With an empty SOURCE_DATE_EPOCH the date must come from the commit: 1700000000 seconds after
  // the start of 1970 is 2023-11-14T22:13:20Z.
  ASSERT_EQ(runScript(repo, {{"SOURCE_DATE_EPOCH", ""}}).status, 0);
  EXPECT_NE(output().find("version() { return \"9.8.7\"; }"), std::string::npos) << output();
  EXPECT_NE(output().find("commit() { return \"" + hash + "\"; }"), std::string::npos);
  EXPECT_NE(output().find("date() { return \"2023-11-14T22:13:20Z\"; }"), std::string::npos)
      << output();

  // A given SOURCE_DATE_EPOCH wins over the commit's date, and 86400 seconds is exactly one day
  // after the start of 1970. The commit must stay the same.
  ASSERT_EQ(runScript(repo, {{"SOURCE_DATE_EPOCH", "86400"}}).status, 0);
  EXPECT_NE(output().find("commit() { return \"" + hash + "\"; }"), std::string::npos);
  EXPECT_NE(output().find("date() { return \"1970-01-02T00:00:00Z\"; }"), std::string::npos)
      << output();

  // A folder inside someone else's checkout (a source archive unpacked
  // there) is no checkout of its own.
  const std::string inner = repo + "/unpacked";
  // git run in this directory would search upwards and find the repository above it, so the script
  // has to tell the two cases apart.
  mkdir(inner.c_str(), 0700);
  ASSERT_EQ(runScript(inner, {{"SOURCE_DATE_EPOCH", ""}}).status, 0);
  EXPECT_NE(output().find("commit() { return \"unknown\"; }"), std::string::npos) << output();
  EXPECT_NE(output().find("date() { return \"unknown\"; }"), std::string::npos) << output();
}

} // namespace
