// Hubs and sessions end to end: a login makes its hub current, each hub
// keeps its own session, logout ends a session at its hub before it forgets
// the token, and status tells which hub a command goes to, against real
// monhub processes on loopback.
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "e2e_fixture.h"

namespace {

const char kPassword[] = "sesame-42";

std::string readFile(const std::string &path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void writePrivateFile(const std::string &path, const std::string &text) {
  std::ofstream(path) << text;
  chmod(path.c_str(), 0600);
}

// The values of the lines "name=VALUE" of a session file, in order.
std::vector<std::string> fieldsOf(const std::string &text, const std::string &name) {
  std::vector<std::string> values;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, name.size() + 1, name + "=") == 0)
      values.push_back(line.substr(name.size() + 1));
  return values;
}

class Sessions : public EndToEnd {
protected:
  void SetUp() override {
    EndToEnd::SetUp();
    m_store = sampleStore();
    addUser(m_store, "alice", kPassword);
    m_url = serveHub(m_hub, m_store);
    m_sessionFile = m_home + "/config/moncli/session";
  }
  void TearDown() override {
    m_hub.reset();
    m_other.reset();
    EndToEnd::TearDown();
  }

  // A second hub with a store and user of its own.
  std::string startOtherHub() {
    const std::string store = m_home + "/other.db";
    EXPECT_EQ(monhub({"init", store}).status, 0);
    addUser(store, "bob", "other-pass");
    return serveHub(m_other, store);
  }

  Result login(const std::string &hub, const std::string &user = "alice",
               const std::string &password = kPassword) {
    return moncli({"login", "--hub", hub, "--user", user, "--password-stdin"}, {}, password + "\n");
  }

  // The token kept for the session of hub, "" when there is none.
  std::string tokenOf(const std::string &hub) {
    const std::string text = readFile(m_sessionFile);
    const std::vector<std::string> hubs = fieldsOf(text, "hub");
    const std::vector<std::string> tokens = fieldsOf(text, "token");
    for (std::size_t i = 0; i < hubs.size() && i < tokens.size(); ++i)
      if (hubs[i] == hub)
        return tokens[i];
    return "";
  }

  // What the hub says of a token: status of moncli status in a home of its
  // own whose only session holds it.
  int hubAcceptsToken(const std::string &hub, const std::string &token) {
    const std::string config = m_home + "/probe-config";
    mkdir(config.c_str(), 0700);
    mkdir((config + "/moncli").c_str(), 0700);
    writePrivateFile(config + "/moncli/session",
                     "hub=" + hub + "\nuser=alice\ntoken=" + token + "\nexpires=0\n");
    const Result probe = moncli({"--hub", hub, "status"}, {{"XDG_CONFIG_HOME", config}});
    return probe.status;
  }

  std::string m_store;
  std::unique_ptr<Background> m_hub;
  std::unique_ptr<Background> m_other;
  std::string m_url;
  std::string m_sessionFile;
};

const std::string kHeading = "Node,Product,Version,Online\r\n";

TEST_F(Sessions, ALoginMakesItsHubCurrent) {
  const Result before = moncli({"--output", "csv", "listnodes"});
  EXPECT_EQ(before.status, 66) << before.err; // the embedded hub, which has no database here
  EXPECT_NE(before.err.find("there is no hub database at"), std::string::npos) << before.err;

  ASSERT_EQ(login(m_url).status, 0);
  const Result plain = moncli({"--output", "csv", "listnodes"});
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(sortedLines(plain.out), sortedLines(kHeading + expectedSampleCsv()));

  // --hub and MONCLI_HUB still name another hub, --db the embedded one.
  const Result named = moncli({"--hub", "http://127.0.0.1:9", "listnodes"});
  EXPECT_EQ(named.status, 2);
  EXPECT_NE(named.err.find("moncli: not logged in to http://127.0.0.1:9 "), std::string::npos)
      << named.err;
  const Result variable = moncli({"listnodes"}, {{"MONCLI_HUB", "http://127.0.0.1:9"}});
  EXPECT_EQ(variable.status, 2);
  EXPECT_NE(variable.err.find("not logged in to http://127.0.0.1:9 "), std::string::npos);
  // A login without --hub renews the current hub's session.
  const std::string first = tokenOf(m_url);
  const Result renewed =
      moncli({"login", "--user", "alice", "--password-stdin"}, {}, std::string(kPassword) + "\n");
  EXPECT_EQ(renewed.status, 0) << renewed.err;
  EXPECT_EQ(renewed.out.rfind("Logged in to " + m_url + " as alice", 0), 0u) << renewed.out;
  EXPECT_NE(tokenOf(m_url), first);
  const Result embedded = moncli({"--db", m_home + "/empty.db", "listnodes"});
  EXPECT_EQ(embedded.status, 66);
  EXPECT_NE(embedded.err.find("there is no hub database at " + m_home + "/empty.db"),
            std::string::npos)
      << embedded.err;
}

TEST_F(Sessions, EachHubKeepsItsSession) {
  const std::string other = startOtherHub();
  ASSERT_EQ(login(m_url).status, 0);
  ASSERT_EQ(login(other, "bob", "other-pass").status, 0);
  const std::string first = tokenOf(m_url);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(hubAcceptsToken(m_url, first), 0); // the first login's token is still the one kept

  const Result atFirst = moncli({"--hub", m_url, "--output", "csv", "listnodes"});
  EXPECT_EQ(atFirst.status, 0) << atFirst.err;
  EXPECT_EQ(sortedLines(atFirst.out), sortedLines(kHeading + expectedSampleCsv()));
  const Result current = moncli({"listnodes"}); // the other hub, the last login's, has no nodes
  EXPECT_EQ(current.status, 0) << current.err;
  EXPECT_EQ(current.out, "002I: No nodes were found.\n");
  const Result who = moncli({"whoami"});
  EXPECT_EQ(who.status, 0) << who.err;
  EXPECT_NE(who.out.find("Hub:       " + other + " (current: the last login)\n"), std::string::npos)
      << who.out;
  EXPECT_NE(who.out.find("User:      bob\n"), std::string::npos) << who.out;

  // Logging out of the current hub leaves no hub current, and the other
  // session as it was.
  const Result out = moncli({"logout"});
  EXPECT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(out.out, "Logged out of " + other + ".\n");
  const Result after = moncli({"listnodes"});
  EXPECT_EQ(after.status, 66);
  EXPECT_NE(after.err.find("there is no hub database at"), std::string::npos) << after.err;
  EXPECT_EQ(moncli({"--hub", m_url, "listnodes"}).status, 0);

  const Result all = moncli({"logout", "--all"});
  EXPECT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(all.out, "Logged out of " + m_url + ".\n");
  struct stat info;
  EXPECT_NE(stat(m_sessionFile.c_str(), &info), 0) << readFile(m_sessionFile);
  EXPECT_EQ(hubAcceptsToken(m_url, first), 2); // ended at the hub, not just forgotten
}

TEST_F(Sessions, ASecondLoginToTheSameHubEndsTheFirstAtTheHub) {
  ASSERT_EQ(login(m_url).status, 0);
  const std::string first = tokenOf(m_url);
  // Another spelling of the same hub.
  const std::string shouted = "HTTP://" + m_url.substr(7) + "/";
  const Result again = login(shouted);
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.err, "");
  const std::string second = tokenOf(m_url);
  ASSERT_FALSE(second.empty());
  EXPECT_NE(first, second);
  EXPECT_EQ(fieldsOf(readFile(m_sessionFile), "hub").size(), 1u);
  EXPECT_EQ(hubAcceptsToken(m_url, first), 2);
  EXPECT_EQ(hubAcceptsToken(m_url, second), 0);
}

// The attack: a logout that cannot reach the hub must not throw away the
// only copy of a token the hub still honours.
TEST_F(Sessions, ALogoutTheHubDoesNotAnswerKeepsTheSession) {
  ASSERT_EQ(login(m_url).status, 0);
  const std::string token = tokenOf(m_url);
  m_hub.reset();

  const Result failed = moncli({"--connect-timeout", "2", "logout"});
  EXPECT_EQ(failed.status, 8);
  EXPECT_EQ(failed.out, "");
  EXPECT_NE(failed.err.find("logout: no answer from " + m_url), std::string::npos) << failed.err;
  EXPECT_NE(failed.err.find("the session is kept"), std::string::npos) << failed.err;
  EXPECT_EQ(failed.err.find(token), std::string::npos);
  EXPECT_EQ(tokenOf(m_url), token);

  // The hub back on its address still honours the token, and the retried
  // logout ends it.
  EXPECT_EQ(serveHub(m_hub, m_store, {}, m_url.substr(7)), m_url);
  EXPECT_EQ(moncli({"status"}).status, 0);
  const Result retried = moncli({"logout"});
  EXPECT_EQ(retried.status, 0) << retried.err;
  EXPECT_EQ(hubAcceptsToken(m_url, token), 2);
}

TEST_F(Sessions, ForceRemovesASessionTheHubCouldNotEnd) {
  ASSERT_EQ(login(m_url).status, 0);
  m_hub.reset();
  const Result forced = moncli({"logout", "--force"});
  EXPECT_EQ(forced.status, 8); // the token is still valid at the hub: not a success
  EXPECT_NE(forced.err.find("the local session is removed (--force), but its token stays valid"),
            std::string::npos)
      << forced.err;
  struct stat info;
  EXPECT_NE(stat(m_sessionFile.c_str(), &info), 0);
  const Result status = moncli({"status"});
  EXPECT_EQ(status.status, 2); // no hub current, no embedded database
  EXPECT_NE(status.out.find("Hub:       none current; the embedded hub\n"), std::string::npos)
      << status.out;
}

TEST_F(Sessions, StatusSaysWhatTheHubThinksAndNeverShowsTheToken) {
  const Result none = moncli({"--hub", m_url, "status"});
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.out.find("Session:   none: not logged in to " + m_url), std::string::npos)
      << none.out;

  ASSERT_EQ(login(m_url).status, 0);
  const std::string token = tokenOf(m_url);
  ASSERT_FALSE(token.empty());
  const Result text = moncli({"status"});
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("Session:   accepted by the hub\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("Expires:   "), std::string::npos) << text.out;
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"--output", "json", "status"},
        std::vector<std::string>{"status", "-o", "json"}}) {
    const Result json = moncli(args);
    EXPECT_EQ(json.status, 0) << json.err;
    // A JSON object a script can read.
    const Result parsed = runProgram(
        {PYTHON, "-c",
         "import json,sys; s=json.load(sys.stdin); print(s['hub'], s['source'], s['session'], "
         "s['user'], type(s['expires']).__name__)"},
        environment(), json.out);
    EXPECT_EQ(parsed.status, 0) << json.out << parsed.err;
    EXPECT_EQ(parsed.out, m_url + " login accepted alice int\n") << json.out;
  }

  // The hub forgets the session: a password change ends the user's sessions.
  ASSERT_EQ(monhub({"user", "passwd", m_store, "alice"}, "new-pass-7\n").status, 0);
  const Result refused = moncli({"--output", "json", "status"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.out.find("\"session\":\"refused\""), std::string::npos) << refused.out;

  for (const Result &run : {text, refused, none})
    EXPECT_EQ((run.out + run.err).find(token), std::string::npos);
  const Result embedded = moncli({"--db", m_store, "--output", "json", "status"});
  EXPECT_EQ(embedded.status, 0) << embedded.err;
  EXPECT_EQ(embedded.out, "{\"hub\":null,\"source\":\"embedded\",\"database\":\"" + m_store +
                              "\",\"databaseReadable\":true}\n");
}

// The attack: whoever can write the session file chooses the hub that our
// commands go to and the token they carry.
TEST_F(Sessions, ASessionFileOthersCanWriteIsRefused) {
  ASSERT_EQ(login(m_url).status, 0);
  for (mode_t mode : {0620u, 0602u}) {
    ASSERT_EQ(chmod(m_sessionFile.c_str(), mode), 0);
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"listnodes"}, std::vector<std::string>{"status"},
          std::vector<std::string>{"logout"}}) {
      const Result run = moncli(args);
      EXPECT_EQ(run.status, 2) << args[0] << " " << run.err;
      EXPECT_NE(run.err.find("refusing the session file " + m_sessionFile), std::string::npos)
          << run.err;
      EXPECT_EQ(run.out, "");
    }
  }
  // A login replaces the refused file with a private one of its own.
  const Result replaced = login(m_url);
  ASSERT_EQ(replaced.status, 0);
  EXPECT_NE(replaced.err.find("login: replaced a session file that was refused"), std::string::npos)
      << replaced.err;
  struct stat info;
  ASSERT_EQ(stat(m_sessionFile.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(moncli({"status"}).status, 0);

  ASSERT_EQ(chmod((m_home + "/config/moncli").c_str(), 0777), 0);
  const Result noLogin = login(m_url);
  EXPECT_EQ(noLogin.status, 8);
  EXPECT_EQ(noLogin.err.find("replaced"), std::string::npos) << noLogin.err;
  EXPECT_NE(noLogin.err.find("login: refusing the configuration directory"), std::string::npos)
      << noLogin.err;
  const Result directory = moncli({"status"});
  EXPECT_EQ(directory.status, 2);
  EXPECT_NE(directory.err.find("refusing the configuration directory " + m_home +
                               "/config/moncli (mode 0777"),
            std::string::npos)
      << directory.err;
}

// A directory others can write but that holds no session file keeps the
// embedded hub working as before.
TEST_F(Sessions, AnOpenDirectoryWithoutSessionsLeavesTheEmbeddedHub) {
  ASSERT_EQ(system(("mkdir -p -m 777 " + m_home + "/config/moncli").c_str()), 0);
  const Result run = moncli({"--output", "csv", "listnodes"}, {{"MONCLI_DB", m_store}});
  EXPECT_EQ(run.status, 0) << run.err;
  const Result plain = moncli({"status"});
  EXPECT_NE(plain.out.find("none current"), std::string::npos) << plain.out << plain.err;
}

// A hub of several members: the login is valid at each, and a request
// naming one member finds it.
TEST_F(Sessions, AHubListSharesOneSession) {
  const std::string list = m_url + ",http://127.0.0.1:9/";
  const Result in = login(list);
  ASSERT_EQ(in.status, 0) << in.err;
  EXPECT_EQ(fieldsOf(readFile(m_sessionFile), "hub"),
            std::vector<std::string>{m_url + ",http://127.0.0.1:9"});
  const Result member = moncli({"--hub", m_url, "--output", "csv", "listnodes"});
  EXPECT_EQ(member.status, 0) << member.err;
  EXPECT_EQ(sortedLines(member.out), sortedLines(kHeading + expectedSampleCsv()));
  const Result reordered = moncli({"--hub", "http://127.0.0.1:9," + m_url, "status"});
  EXPECT_EQ(reordered.status, 0) << reordered.out << reordered.err;

  // The same members in another order are the same hub: a login through
  // the member that answers replaces the session, the earlier one ended.
  const std::string first = tokenOf(m_url + ",http://127.0.0.1:9");
  const Result again = login("http://127.0.0.1:9," + m_url);
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(fieldsOf(readFile(m_sessionFile), "hub"),
            std::vector<std::string>{"http://127.0.0.1:9," + m_url});
  EXPECT_EQ(hubAcceptsToken(m_url, first), 2);
  const Result out = moncli({"logout", "--hub", m_url});
  EXPECT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(out.out, "Logged out of http://127.0.0.1:9," + m_url + ".\n");
}

// A session file of the previous moncli: one session, no current hub.
TEST_F(Sessions, ASessionFileOfThePreviousVersionKeepsWorking) {
  ASSERT_EQ(login(m_url).status, 0);
  const std::string token = tokenOf(m_url);
  writePrivateFile(m_sessionFile,
                   "hub=" + m_url + "/\nuser=alice\ntoken=" + token + "\nexpires=0\n");

  const Result named = moncli({"--hub", m_url, "--output", "csv", "listnodes"});
  EXPECT_EQ(named.status, 0) << named.err;
  const Result plain = moncli({"status"}); // no hub was current then, and none is now
  EXPECT_NE(plain.out.find("none current"), std::string::npos) << plain.out;

  // The next login converts it, ending the old session at the hub.
  ASSERT_EQ(login(m_url).status, 0);
  const std::string text = readFile(m_sessionFile);
  EXPECT_EQ(fieldsOf(text, "current"), std::vector<std::string>{m_url});
  EXPECT_EQ(fieldsOf(text, "hub"), std::vector<std::string>{m_url});
  EXPECT_EQ(hubAcceptsToken(m_url, token), 2);
}

// A hub that answers the logout with a fault has not ended the session
// either; its reason is shown, its terminal controls as bytes.
TEST_F(EndToEnd, ALogoutTheHubFailsKeepsTheSession) {
  Background hub({PYTHON, FAKE_HUB, "fault"}, environment());
  const std::string url = urlOfListening(hub.firstLine());
  const std::string directory = m_home + "/config/moncli";
  ASSERT_EQ(system(("mkdir -p -m 700 " + directory).c_str()), 0);
  const std::string file = directory + "/session";
  const std::string text =
      "current=" + url + "\nhub=" + url + "\nuser=alice\ntoken=still-valid\nexpires=0\n";
  writePrivateFile(file, text);

  const Result run = moncli({"logout"});
  EXPECT_EQ(run.status, 8);
  EXPECT_NE(run.err.find("logout: the hub at " + url + " answered HTTP 500: \\xc2\\x9b2J"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("the session is kept"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("\xC2\x9B"), std::string::npos);
  EXPECT_EQ(run.err.find("still-valid"), std::string::npos);
  EXPECT_EQ(readFile(file), text);
}

TEST_F(Sessions, LogoutUsage) {
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"logout", "now"}, std::vector<std::string>{"status", "extra"}}) {
    const Result run = moncli(args);
    EXPECT_EQ(run.status, 64) << args[1];
    EXPECT_NE(run.err.find("(see moncli " + args[0] + " --help)"), std::string::npos) << run.err;
  }
  const Result nothing = moncli({"logout"});
  EXPECT_EQ(nothing.status, 0);
  EXPECT_EQ(nothing.out.rfind("Not logged in to any hub", 0), 0u) << nothing.out;
}

} // namespace
