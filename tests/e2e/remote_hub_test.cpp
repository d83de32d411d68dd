// moncli against a monhub process on a free loopback port, and against hubs
// that are down or answer garbage.
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "e2e_fixture.h"
#include "recording_proxy.h"

namespace {

// Every proxy variable a user behind a proxy may have set, all leading to
// proxyUrl, and none of the variables that exempt hosts from it.
std::map<std::string, std::string> behindProxy(const std::string &proxyUrl) {
  std::map<std::string, std::string> vars;
  for (const char *name :
       {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    vars[name] = proxyUrl;
  vars["no_proxy"] = "";
  vars["NO_PROXY"] = "";
  return vars;
}

// The token a login left in the session file.
std::string sessionToken(const std::string &home) {
  std::ifstream in(home + "/config/moncli/session");
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, 6, "token=") == 0)
      return line.substr(6);
  return "";
}

class RemoteHub : public EndToEnd {
protected:
  void SetUp() override {
    EndToEnd::SetUp();
    const std::string store = sampleStore();
    addUser(store, "alice", "sesame-42");
    m_url = serveHub(m_server, store);
  }
  void TearDown() override {
    m_server.reset();
    EndToEnd::TearDown();
  }
  Result login(const std::string &password) {
    return moncli({"login", "--hub", m_url, "--user", "alice", "--password-stdin"}, {},
                  password + "\n");
  }
  std::unique_ptr<Background> m_server;
  std::string m_url;
};

TEST_F(RemoteHub, ListnodesAfterALogin) {
  const Result before = moncli({"--hub", m_url, "listnodes"});
  EXPECT_EQ(before.status, 2);
  EXPECT_EQ(before.err.compare(0, 6, "001E: "), 0) << before.err;
  EXPECT_NE(before.err.find("\nmoncli: not logged in to " + m_url + " "), std::string::npos)
      << before.err;

  const Result in = login("sesame-42");
  ASSERT_EQ(in.status, 0) << in.err;
  EXPECT_EQ(in.out.compare(0, 13, "Logged in to "), 0) << in.out;
  EXPECT_EQ(in.out.find("sesame"), std::string::npos);
  struct stat info;
  ASSERT_EQ(stat((m_home + "/config/moncli/session").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  const Result csv = moncli({"--output", "csv", "listnodes"}, {{"MONCLI_HUB", m_url}});
  EXPECT_EQ(csv.status, 0) << csv.err;
  const Result embedded =
      moncli({"--output", "csv", "listnodes"}, {{"MONCLI_DB", m_home + "/sample.db"}});
  EXPECT_EQ(csv.out, embedded.out); // the same rows in the same order
  EXPECT_EQ(sortedLines(csv.out),
            sortedLines("Node,Product,Version,Online\r\n" + expectedSampleCsv()));
  EXPECT_EQ(csv.err, "");

  const Result out = moncli({"logout"});
  EXPECT_EQ(out.status, 0) << out.err;
  const Result after = moncli({"--hub", m_url, "listnodes"});
  EXPECT_EQ(after.status, 2);
  EXPECT_EQ(after.err.compare(0, 6, "001E: "), 0);
}

// The password and the token would cross a proxy in clear: plain http (to
// loopback only, see the login rules) never goes through one.
TEST_F(RemoteHub, PlainHttpNeverGoesThroughAProxy) {
  RecordingProxy proxy;
  const std::map<std::string, std::string> vars = behindProxy(proxy.url());
  const Result in =
      moncli({"login", "--hub", m_url, "--user", "alice", "--password-stdin"}, vars, "sesame-42\n");
  EXPECT_EQ(in.status, 0) << in.err;
  std::map<std::string, std::string> listVars = vars;
  listVars["MONCLI_HUB"] = m_url;
  const Result list = moncli({"--output", "csv", "listnodes"}, listVars);
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(sortedLines(list.out),
            sortedLines("Node,Product,Version,Online\r\n" + expectedSampleCsv()));
  EXPECT_EQ(proxy.stopAndTakeRecording(), "");
  EXPECT_EQ(proxy.connections(), 0);
}

TEST_F(RemoteHub, AWrongPasswordIsRefused) {
  const Result wrong = login("not-the-password");
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.err, "moncli: login refused: unknown user or wrong password\n");
  EXPECT_EQ(wrong.err.find("not-the-password"), std::string::npos);
  struct stat info;
  EXPECT_NE(stat((m_home + "/config/moncli/session").c_str(), &info), 0);
}

TEST_F(RemoteHub, LoginsAfterRepeatedWrongPasswordsAreToldHowLongToWait) {
  Result wrong;
  for (int attempt = 0; attempt < 10; ++attempt) {
    wrong = login("not-the-password");
    if (wrong.err.find("too many") != std::string::npos)
      break;
    EXPECT_EQ(wrong.err, "moncli: login refused: unknown user or wrong password\n");
  }
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(
      wrong.err.rfind("moncli: login refused for now: too many failed logins; try again in ", 0),
      0u)
      << wrong.err;
  ASSERT_GT(wrong.err.size(), 3u);
  EXPECT_EQ(wrong.err.substr(wrong.err.size() - 3), " s\n") << wrong.err;
}

TEST_F(RemoteHub, ASessionFileOthersCanReadIsRefused) {
  ASSERT_EQ(login("sesame-42").status, 0);
  const std::string file = m_home + "/config/moncli/session";
  chmod(file.c_str(), 0644);
  const Result run = moncli({"--hub", m_url, "listnodes"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("refusing the session file " + file), std::string::npos) << run.err;
}

TEST_F(RemoteHub, TheTokenGoesOnlyToItsHub) {
  ASSERT_EQ(login("sesame-42").status, 0);
  const Result other = moncli({"--hub", "http://127.0.0.1:9", "listnodes"});
  EXPECT_EQ(other.status, 2);
  EXPECT_NE(other.err.find("not logged in to http://127.0.0.1:9 "), std::string::npos) << other.err;
}

// A hub that cuts its rowsets at two rows: listnodes, which needs them
// whole, fails with 099E, and the line after it says where the cut came
// from and which setting of the hub made it.
TEST_F(RemoteHub, ARowsetCutAtTheHubsLimitSaysSo) {
  const std::string store = m_home + "/sample.db";
  Background cutting({MONHUB_BIN, "serve", store, "--listen", "127.0.0.1:0", "--max-rows", "2"},
                     environment());
  const std::string url = urlOfListening(cutting.firstLine());
  const Result in =
      moncli({"login", "--hub", url, "--user", "alice", "--password-stdin"}, {}, "sesame-42\n");
  ASSERT_EQ(in.status, 0) << in.err;
  const Result run = moncli({"--hub", url, "listnodes"});
  EXPECT_EQ(run.status, 8);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "099E: The request to the hub failed, or its answer could not be read or shown.\n"
            "moncli: the hub at " +
                url +
                " cut its answer at 2 rows: its row limit (monhub serve --max-rows N) or the size "
                "limit of its answers (--max-reply BYTES) was reached; narrow the request, or "
                "raise the limit at the hub\n");
}

// A hub that serves HTTPS, with a certificate of its own for 127.0.0.1.
class RemoteTlsHub : public EndToEnd {
protected:
  void SetUp() override {
    EndToEnd::SetUp();
    const std::string store = sampleStore();
    addUser(store, "alice", "sesame-42");
    m_cert = m_home + "/cert.pem";
    const std::string key = m_home + "/key.pem";
    const Result made = runProgram({OPENSSL_PROGRAM, "req", "-x509", "-newkey", "rsa:2048",
                                    "-nodes", "-keyout", key, "-out", m_cert, "-days", "1", "-subj",
                                    "/CN=localhost", "-addext", "subjectAltName=IP:127.0.0.1"},
                                   environment());
    ASSERT_EQ(made.status, 0) << made.err;
    m_url = serveHub(m_server, store, {"--tls-cert", m_cert, "--tls-key", key});
  }
  void TearDown() override {
    m_server.reset();
    EndToEnd::TearDown();
  }
  std::unique_ptr<Background> m_server;
  std::string m_url;
  std::string m_cert;
};

// Over https a proxy may carry the exchange, but only as a tunnel: all it
// sees is the CONNECT, then TLS between moncli and the hub.
TEST_F(RemoteTlsHub, AProxyCarriesHttpsOnlyAsATunnel) {
  RecordingProxy proxy;
  std::map<std::string, std::string> vars = behindProxy(proxy.url());
  vars["MONCLI_CACERT"] = m_cert;
  const Result in =
      moncli({"login", "--hub", m_url, "--user", "alice", "--password-stdin"}, vars, "sesame-42\n");
  ASSERT_EQ(in.status, 0) << in.err;
  vars["MONCLI_HUB"] = m_url;
  const Result list = moncli({"--output", "csv", "listnodes"}, vars);
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(sortedLines(list.out),
            sortedLines("Node,Product,Version,Online\r\n" + expectedSampleCsv()));
  const std::string token = sessionToken(m_home);
  ASSERT_FALSE(token.empty());

  const std::string recording = proxy.stopAndTakeRecording();
  EXPECT_GE(proxy.connections(), 2); // the login, the session check and the query
  const std::string connect =
      "CONNECT " + m_url.substr(std::string("https://").size()) + " HTTP/1.1\r\n";
  EXPECT_EQ(recording.compare(0, connect.size(), connect), 0) << recording.substr(0, 200);
  for (const std::string &secret : {std::string("sesame-42"), token, std::string("Authorization"),
                                    std::string("POST "), std::string("alice")})
    EXPECT_EQ(recording.find(secret), std::string::npos) << secret;
}

// A certificate that moncli cannot verify is named as such, with libcurl's
// reason and the way to name the CA; --cacert is taken after login and
// logout as well as before the command.
TEST_F(RemoteTlsHub, ACertificateThatCannotBeVerifiedSaysHowToNameItsCa) {
  const std::string unverified = "the certificate of the hub at " + m_url +
                                 " could not be verified: SSL certificate problem: ";
  const std::string hint = "name that certificate with --cacert FILE or MONCLI_CACERT\n";
  const Result refused =
      moncli({"login", "--hub", m_url, "--user", "alice", "--password-stdin"}, {}, "sesame-42\n");
  EXPECT_EQ(refused.status, 8);
  EXPECT_EQ(refused.err.compare(0, 15 + unverified.size(), "moncli: login: " + unverified), 0)
      << refused.err;
  EXPECT_NE(refused.err.find(hint), std::string::npos) << refused.err;

  const Result in =
      moncli({"login", "--hub", m_url, "--user", "alice", "--password-stdin", "--cacert", m_cert},
             {}, "sesame-42\n");
  ASSERT_EQ(in.status, 0) << in.err;

  const Result unsure = moncli({"--hub", m_url, "listnodes"});
  EXPECT_EQ(unsure.status, 8);
  EXPECT_EQ(unsure.err.compare(0, 6, "099E: "), 0) << unsure.err;
  EXPECT_NE(unsure.err.find("\nmoncli: " + unverified), std::string::npos) << unsure.err;
  EXPECT_NE(unsure.err.find(hint), std::string::npos) << unsure.err;

  const Result list =
      moncli({"--hub", m_url, "--cacert=" + m_cert, "--output", "csv", "listnodes"});
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(sortedLines(list.out),
            sortedLines("Node,Product,Version,Online\r\n" + expectedSampleCsv()));

  const Result noFile = moncli({"--hub", m_url, "--cacert", m_home + "/none.pem", "listnodes"});
  EXPECT_EQ(noFile.status, 8);
  EXPECT_NE(noFile.err.find("\nmoncli: cannot use the CA certificates named by --cacert or "
                            "MONCLI_CACERT for the hub at " +
                            m_url + ": "),
            std::string::npos)
      << noFile.err;

  const Result out = moncli({"logout", "--cacert", m_cert});
  EXPECT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(out.err, "");
  EXPECT_EQ(out.out, "Logged out of " + m_url + ".\n");
}

// A TLS failure is not a hub out of reach: the next URL is not asked.
TEST_F(RemoteTlsHub, ACertificateFailureDoesNotMoveOnToTheNextHub) {
  Background plain({MONHUB_BIN, "serve", m_home + "/sample.db", "--listen", "127.0.0.1:0"},
                   environment());
  const std::string next = urlOfListening(plain.firstLine());
  const std::string both = m_url + "," + next;
  const Result in =
      moncli({"--cacert", m_cert, "login", "--hub", both, "--user", "alice", "--password-stdin"},
             {}, "sesame-42\n");
  ASSERT_EQ(in.status, 0) << in.err;
  const std::string trace = m_home + "/trace.log";
  const Result run =
      moncli({"--hub", both, "listnodes"},
             {{"RAS1_TRACE", "unit:hub_failover.cpp=all"}, {"RAS1_TRACE_FILE", trace}});
  EXPECT_EQ(run.status, 8) << run.err;
  EXPECT_NE(run.err.find("the certificate of the hub at " + m_url + " could not be verified"),
            std::string::npos)
      << run.err;
  std::ifstream records(trace);
  std::stringstream text;
  text << records.rdbuf();
  EXPECT_EQ(text.str().find("asking " + next), std::string::npos) << text.str();
}

TEST_F(EndToEnd, AHubThatIsNotRunningCannotAuthorise) {
  const Result run = moncli({"--hub", "http://127.0.0.1:9", "--connect-timeout", "2", "login",
                             "--user", "alice", "--password-stdin"},
                            {}, "pw\n");
  EXPECT_EQ(run.status, 8);
  EXPECT_NE(run.err.find("login: no answer from http://127.0.0.1:9: connection refused\n"),
            std::string::npos)
      << run.err;
}

TEST_F(EndToEnd, PasswordsDoNotGoOverPlainHttpToOtherHosts) {
  const Result run = moncli(
      {"login", "--hub", "http://hub.example:1920", "--user", "a", "--password-stdin"}, {}, "pw\n");
  EXPECT_EQ(run.status, 64);
  EXPECT_NE(run.err.find("over plain http; use an https URL"), std::string::npos) << run.err;
}

// Any URL of a list may get the password or the token, so each is held to
// the rule: a plain http one that is no loopback is refused before the
// first is asked, even when the first is down and would move on to it.
TEST_F(EndToEnd, EveryUrlOfAListIsHeldToThePlainHttpRule) {
  const std::string list = "http://127.0.0.1:9,http://hub.example:1920";
  const Result in = moncli({"login", "--hub", list, "--user", "a", "--password-stdin"}, {}, "pw\n");
  EXPECT_EQ(in.status, 64);
  EXPECT_NE(
      in.err.find("refusing to send a password or token to http://hub.example:1920 over plain "
                  "http"),
      std::string::npos)
      << in.err;

  const std::string dir = m_home + "/config/moncli";
  ASSERT_EQ(system(("mkdir -p -m 700 " + dir).c_str()), 0);
  FILE *file = std::fopen((dir + "/session").c_str(), "w");
  std::fprintf(file, "hub=%s\nuser=a\ntoken=t\nexpires=0\n", list.c_str());
  std::fclose(file);
  chmod((dir + "/session").c_str(), 0600);
  const Result run = moncli({"--hub", list, "listnodes"});
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_NE(run.err.find("refusing to send the session token to http://hub.example:1920 over "
                         "plain http"),
            std::string::npos)
      << run.err;
}

// A session for a hub, as a login would leave it.
void writeSession(const std::string &home, const std::string &url) {
  const std::string dir = home + "/config/moncli";
  ASSERT_EQ(system(("mkdir -p -m 700 " + dir).c_str()), 0);
  FILE *file = std::fopen((dir + "/session").c_str(), "w");
  std::fprintf(file, "hub=%s\nuser=alice\ntoken=t\nexpires=0\n", url.c_str());
  std::fclose(file);
  chmod((dir + "/session").c_str(), 0600);
}

// A hub that is down has not refused the user: the request fails (099E,
// exit 8) saying that the hub did not answer, rather than "not authorised".
TEST_F(EndToEnd, AHubThatIsDownFailsTheRequest) {
  writeSession(m_home, "http://127.0.0.1:9");
  const Result run = moncli({"--hub", "http://127.0.0.1:9", "--connect-timeout", "2", "listnodes"});
  EXPECT_EQ(run.status, 8) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err.compare(0, 6, "099E: "), 0) << run.err;
  EXPECT_NE(run.err.find("\nmoncli: no answer from http://127.0.0.1:9: connection refused\n"),
            std::string::npos)
      << run.err;
}

// A hub that accepts the session but fails the query: 099E and exit 8.
class MisbehavingHub : public EndToEnd, public testing::WithParamInterface<const char *> {};

TEST_P(MisbehavingHub, FailsTheExchange) {
  Background hub({PYTHON, FAKE_HUB, GetParam()}, environment());
  const std::string url = urlOfListening(hub.firstLine());
  writeSession(m_home, url);

  const Result run = moncli({"--hub", url, "--max-answer-size", "1M", "listnodes"});
  EXPECT_EQ(run.status, 8) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err.compare(0, 6, "099E: "), 0) << run.err;
  EXPECT_NE(run.err.find("\nmoncli: "), std::string::npos) << run.err; // and why
}

INSTANTIATE_TEST_SUITE_P(Hubs, MisbehavingHub, testing::Values("garbage", "drop", "huge", "fault"));

// A hub's fault text is shown after 099E, its characters that could steer
// the terminal as their bytes.
TEST_F(EndToEnd, AHubsFaultTextCannotSteerTheTerminal) {
  Background hub({PYTHON, FAKE_HUB, "fault"}, environment());
  const std::string url = urlOfListening(hub.firstLine());
  writeSession(m_home, url);
  const Result run = moncli({"--hub", url, "listnodes"});
  EXPECT_EQ(run.status, 8) << run.err;
  EXPECT_NE(run.err.find("refused the request (HTTP 500): \\xc2\\x9b2J\\xc2\\x9d0;owned\\xc2\\x9c "
                         "\\xe2\\x80\\xaeevil\\xe2\\x80\\xac \\xe2\\x81\\xa6x\\xe2\\x81\\xa9\n"),
            std::string::npos)
      << run.err;
  for (const char *raw : {"\xC2\x9B", "\xC2\x9D", "\xE2\x80\xAE", "\xE2\x81\xA6"})
    EXPECT_EQ(run.err.find(raw), std::string::npos);
}

} // namespace
