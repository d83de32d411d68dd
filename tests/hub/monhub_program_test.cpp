/*
 * The monhub program as users run it: its command line and exit statuses,
 * and monhub serve on a free loopback port, spoken to over HTTP and HTTPS
 * and stopped by SIGTERM.
 */
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <strings.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "child_process.h"
#include "hub_test_support.h"
#include "loopback_socket.h"
#include "serve_process.h"

namespace monhub::test {
namespace {

// Exit statuses met here are 0 for help and version, 2 for a command line that cannot be run and 3
// for refused input. A missing store gives 1 in the later tests, so a 2 for a command that names
// a.db also shows that the arguments are checked before the store is looked for.
TEST(MonhubProgram, HelpVersionAndUsageErrors) {
  ProcessResult help = monhub({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  for (const char *command : {"init", "import", "import-deployments", "user", "query", "serve"}) {
    EXPECT_NE(help.out.find(command), std::string::npos) << command;
    ProcessResult commandHelp = monhub({command, "--help"});
    EXPECT_EQ(commandHelp.exitCode, 0) << command;
    // rfind with position 0 can match only at the very start, so this asks whether the help begins
    // with the usage line. It gives 0 if it does and npos if it does not.
    EXPECT_EQ(commandHelp.out.rfind(std::string("usage: monhub ") + command, 0), 0u)
        << commandHelp.out;
  }
  EXPECT_EQ(monhub({"--version"}).exitCode, 0);

  struct Misuse {
    std::vector<std::string> args;
    const char *message;
  };
  // Each message is a fragment to be found somewhere in standard error, not the whole text.
  // Several values sit just past a bound: 59 where the least is 60, 0 where the least is 1, and
  // port 99999 where TCP ends at 65535. The -1 after --login-backoff-max must be taken as that
  // option's value, not as another option.
  const Misuse misuses[] = {
      {{}, "usage: monhub COMMAND"},
      {{"frobnicate"}, "unknown command \"frobnicate\""},
      {{"init"}, "missing DB"},
      {{"init", "a.db", "b.db"}, "unexpected argument \"b.db\""},
      {{"import", "a.db"}, "missing FILE"},
      {{"serve", "a.db", "--colour", "red"}, "unknown option --colour"},
      {{"serve", "a.db", "--listen"}, "option --listen needs a value"},
      {{"serve", "a.db", "--listen", "127.0.0.1"}, "has no port"},
      {{"serve", "a.db", "--listen", "127.0.0.1:99999"}, "no valid port"},
      {{"serve", "a.db", "--listen", "host.example:80"}, "no valid host"},
      {{"serve", "a.db", "--max-connections", "0"}, "--max-connections must be a whole number"},
      {{"serve", "a.db", "--max-concurrent-logins", "0"},
       "--max-concurrent-logins must be a whole number from 1"},
      {{"serve", "a.db", "--login-backoff-max", "-1"},
       "--login-backoff-max must be a whole number"},
      {{"serve", "a.db", "--tls-cert", "c.pem"}, "--tls-cert and --tls-key go together"},
      {{"user"}, "missing action"},
      {{"user", "rename", "a.db", "x"}, "unknown action"},
      {{"serve", "a.db", "--session-ttl", "59"}, "--session-ttl must be a whole number from 60"},
  };
  for (const Misuse &misuse : misuses) {
    ProcessResult run = monhub(misuse.args);
    EXPECT_EQ(run.exitCode, 2) << misuse.message;
    EXPECT_NE(run.err.find(misuse.message), std::string::npos) << run.err;
  }
  // The least session lifetime is in the help, as the range check has it.
  EXPECT_NE(monhub({"serve", "--help"})
                .out.find("(default 28800; at least\n"
                          "                        60, at most 2592000"),
            std::string::npos);
  // A bad user name is refused input (3), like an existing user, and
  // refused before any store is opened or a password asked for.
  ProcessResult badName = monhub({"user", "add", "none.db", "bad name"}, "pw\n");
  // The test never creates none.db. If the store were opened first, the failure would be about a
  // missing file and not about the name.
  EXPECT_EQ(badName.exitCode, 3);
  EXPECT_NE(badName.err.find("\"bad name\" is not a valid user name (1 to 64"), std::string::npos)
      << badName.err;
}

// One store is carried through all the steps, so their order matters: the imports fill it, the
// query reads it, and the exact user lists depend on which users were added and deleted before.
// Status 1 stands for a store or statement that cannot be used, 3 for input that is refused.
TEST(MonhubProgram, InitImportQueryAndUsers) {
  ScratchDir dir;
  const std::string db = dir.file("hub.db");
  ProcessResult init = monhub({"init", db});
  ASSERT_EQ(init.exitCode, 0) << init.err;
  EXPECT_EQ(monhub({"init", db}).exitCode, 1) << "init keeps an existing file";
  EXPECT_EQ(monhub({"import", dir.file("none.db"), MONHUB_SAMPLE_DIR "/nodes.csv"}).exitCode, 1);

  ProcessResult nodes = monhub({"import", db, MONHUB_SAMPLE_DIR "/nodes.csv"});
  EXPECT_EQ(nodes.exitCode, 0) << nodes.err;
  EXPECT_NE(nodes.out.find("imported 39 nodes"), std::string::npos) << nodes.out;
  EXPECT_EQ(monhub({"import-deployments", db, MONHUB_SAMPLE_DIR "/deployments.csv"}).exitCode, 0);

  const std::string bad = dir.file("bad.csv");
  writeFile(bad, "NODE,PRODUCT,VERSION,HOSTADDR,Q7ONLINE,THRUNODE\nx:PV,PV,1,,Y,\ny:PV,PV,1,,?,\n");
  ProcessResult rejected = monhub({"import", db, bad});
  EXPECT_EQ(rejected.exitCode, 3);
  EXPECT_NE(rejected.err.find(bad + ":3: Q7ONLINE is \"?\""), std::string::npos) << rejected.err;
  EXPECT_NE(rejected.err.find("nothing imported: 1 bad record"), std::string::npos);
  // Counts with their nouns; a refused header is not counted as records.
  const std::string one = dir.file("one.csv");
  writeFile(one, "NODE,PRODUCT,VERSION,HOSTADDR,Q7ONLINE,THRUNODE\nx:PV,PV,1,,Y,\n");
  // The whole output is compared, so a plural noun after 1 or an extra line would fail.
  EXPECT_EQ(monhub({"import", db, one}).out, "imported 1 node into " + db + "\n");
  const std::string oneDeployment = dir.file("one-deployment.csv");
  writeFile(
      oneDeployment,
      "GTRANSID,RETVAL,RETMSGID,RETMSGPARM,TARGETMSN,NODEID,PRODUCT,COMMAND\n1,0,,,m,n,p,5\n");
  EXPECT_EQ(monhub({"import-deployments", db, oneDeployment}).out,
            "imported 1 deployment result into " + db + "\n");
  const std::string semicolons = dir.file("semicolons.csv");
  // Without a comma the header reads as a single field. The message has to point at the likely
  // separator instead of reporting missing columns or counting the data line as a bad record.
  writeFile(semicolons, "NODE;PRODUCT;VERSION;HOSTADDR;Q7ONLINE;THRUNODE\nx:PV;PV;1;;Y;\n");
  ProcessResult dialect = monhub({"import", db, semicolons});
  EXPECT_EQ(dialect.exitCode, 3);
  EXPECT_NE(dialect.err.find(semicolons + ":1: the header is one field"), std::string::npos)
      << dialect.err;
  EXPECT_NE(dialect.err.find("separated by ';'"), std::string::npos) << dialect.err;
  EXPECT_NE(dialect.err.find("nothing imported: the header line of " + semicolons + " is refused"),
            std::string::npos)
      << dialect.err;
  const std::string wide = dir.file("wide.csv");
  // The first record's HOSTADDR has 5000 bytes against a limit of 4096, and the second has neither
  // NODE nor PRODUCT. A count of 2 shows that checking goes on after the first bad record, so one
  // run reports them all.
  writeFile(wide, "NODE,PRODUCT,VERSION,HOSTADDR,Q7ONLINE,THRUNODE\nx:PV,PV,1," +
                      std::string(5000, 'h') + ",Y,\n,,1,,Y,\n");
  ProcessResult overlong = monhub({"import", db, wide});
  EXPECT_EQ(overlong.exitCode, 3);
  EXPECT_NE(overlong.err.find(wide + ":2: HOSTADDR is longer than 4096 bytes"), std::string::npos)
      << overlong.err;
  EXPECT_NE(overlong.err.find("nothing imported: 2 bad records in"), std::string::npos)
      << overlong.err;
  // From standard input too.
  ProcessResult piped = monhub({"import", db, "-"}, readFile(MONHUB_SAMPLE_DIR "/nodes.csv"));
  EXPECT_EQ(piped.exitCode, 0) << piped.err;

  // The pattern uses * as its wildcard, where standard SQL has %. The reply on standard output has
  // the same form as the one sent over HTTP, which is why parseReply reads both.
  ProcessResult query = monhub({"query", db,
                                "SELECT NODE FROM Q7SRV.INODESTS WHERE HOSTADDR "
                                "LIKE '*<NM>dmz01</NM>*' AND THRUNODE <> ''"});
  EXPECT_EQ(query.exitCode, 0);
  EXPECT_EQ(parseReply(query.out).rows.size(), 2u) << query.out;
  // The query command only reads: a statement that would change the store fails with status 1.
  EXPECT_EQ(monhub({"query", db, "DELETE FROM Q7SRV.INODESTS"}).exitCode, 1);

  // The password is read from standard input as one line. It must turn up in neither output
  // stream, not even as an echo in a success message.
  ProcessResult add = monhub({"user", "add", db, "alice"}, "correct horse\n");
  EXPECT_EQ(add.exitCode, 0) << add.err;
  EXPECT_EQ(add.out.find("correct horse"), std::string::npos);
  EXPECT_EQ(add.err.find("correct horse"), std::string::npos);
  EXPECT_EQ(monhub({"user", "add", db, "alice"}, "again\n").exitCode, 3);
  // Two different cases: here the input ends before any line, and below there is a line with
  // nothing in it. Both are refused, and the exact list that follows shows that neither attempt
  // left a user bob behind.
  EXPECT_EQ(monhub({"user", "add", db, "bob"}, "").exitCode, 3) << "no password";
  EXPECT_EQ(monhub({"user", "add", db, "bob"}, "\n").exitCode, 3) << "empty password";
  EXPECT_EQ(monhub({"user", "list", db}).out, "alice\n");
  // Credentials are kept in a file of their own beside the store, here read with the sqlite3
  // program. It prints the comparison as 1 when true and puts | between columns, so "1\|16" means
  // at least 200000 iterations and a salt of length 16. With >= the count can be raised without
  // touching this test.
  ProcessResult iterations = runProcess({SQLITE3_PROGRAM, db + ".credentials",
                                         "SELECT iterations >= 200000, length(salt) FROM users"});
  EXPECT_EQ(iterations.out, "1|16\n");
  EXPECT_EQ(monhub({"user", "passwd", db, "nobody"}, "x\n").exitCode, 3);
  EXPECT_EQ(monhub({"user", "delete", db, "alice"}).exitCode, 0);
  EXPECT_EQ(monhub({"user", "list", db}).out, "");
}

// The options in the help of serve and query come from one table; each is
// in the settings of docs/hub.md as well.
TEST(MonhubProgram, EveryServeOptionIsInTheManual) {
  const std::string manual = readFile(MONHUB_MANUAL);
  ASSERT_FALSE(manual.empty()) << MONHUB_MANUAL;
  for (const char *command : {"serve", "query"}) {
    std::istringstream help(monhub({command, "--help"}).out);
    int options = 0;
    for (std::string line; std::getline(help, line);) {
      // Only lines that start with exactly two spaces and then the dashes introduce an option;
      // deeper lines continue a description.
      if (line.rfind("  --", 0) != 0)
        continue;
      // The name runs from column 2 to the next space. In "  --listen ADDR" that space is at 10,
      // so 10 - 2 = 8 characters are taken, which is "--listen". If no space follows, the huge
      // count makes substr take the rest of the line.
      const std::string name = line.substr(2, line.find(' ', 2) - 2);
      ++options;
      // Only the opening backquote is part of the search, so the manual may write a value after
      // the name inside the same quotes.
      EXPECT_NE(manual.find("`" + name), std::string::npos)
          << command << " " << name << " is not in docs/hub.md";
    }
    // Without this the test would pass without checking anything if the layout of the help changed
    // and no line matched.
    EXPECT_GT(options, 0) << command << " --help names no option";
  }
}

// Gives each test a new store in its own scratch directory, filled from the sample files and with
// one user, alice. GoogleTest builds a new fixture object for every test, so sessions, failed
// logins and files do not carry over from one to the next.
class Serve : public ::testing::Test {
protected:
  // The password holds &, < and > on purpose: the tests must send it as "s3cret&amp;&lt;pw&gt;" in
  // the login envelope, and the hub has to undo the escapes before it compares. A failed ASSERT in
  // SetUp keeps the test body from running without its user.
  void SetUp() override {
    makeStore(db_, sampleFile("nodes.csv"), sampleFile("deployments.csv"));
    ProcessResult add = monhub({"user", "add", db_, "alice"}, "s3cret&<pw>\n");
    ASSERT_EQ(add.exitCode, 0) << add.err;
  }

  // Must be declared before db_, whose initializer calls it: members are initialised in the order
  // of their declaration.
  ScratchDir dir_;
  std::string db_ = dir_.file("hub.db");
};

// The first HTTP test depends on the order of the four columns and on the 20 rows this selects
// from the sample nodes.
const char kListNodes[] = "SELECT NODE, PRODUCT, VERSION, Q7ONLINE FROM Q7SRV.INODESTS WHERE NODE "
                          "LIKE '*' AND (PRODUCT = 'HW' OR PRODUCT = 'RJ' OR PRODUCT = 'PV')";
// A statement that runs until --query-timeout stops it.
const char kRunaway[] = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
                        "SELECT count(*) AS n FROM c";

// Follows one session through its whole life: refused without a token, logged in, used, logged
// out, and refused again with the same token.
TEST_F(Serve, AnswersOverHttpAfterALoginAndStopsOnSigterm) {
  // Port 0 lets the system choose a free port, so tests can run side by side, and the real number
  // is taken from the server's first line. The body limit of 4096 is for the 5000-byte request
  // further down.
  ServeProcess server({db_, "--listen", "127.0.0.1:0", "--max-body", "4096"});
  ASSERT_GT(server.port(), 0) << server.firstLine();
  EXPECT_EQ(server.firstLine(), "listening on 127.0.0.1:" + std::to_string(server.port()) + "\n");

  EXPECT_EQ(post(server.url("/soap"), queryOf(kListNodes)).status, 401);
  HttpAnswer wrong = post(server.url("/login"), loginEnvelope("alice", "guess"));
  HttpAnswer unknown = post(server.url("/login"), loginEnvelope("mallory", "guess"));
  EXPECT_EQ(wrong.status, 401);
  // A wrong password and an unknown user must get the same body; otherwise the reply would tell a
  // stranger which user names exist.
  EXPECT_EQ(wrong.body, unknown.body);

  HttpAnswer login = post(server.url("/login"), loginEnvelope("alice", "s3cret&amp;&lt;pw&gt;"));
  ASSERT_EQ(login.status, 200) << login.body;
  const std::string token = tokenOf(login.body);
  ASSERT_EQ(token.size(), 64u);

  HttpAnswer rows = post(server.url("/soap"), queryOf(kListNodes), token);
  ASSERT_EQ(rows.status, 200) << rows.body;
  ParsedReply parsed = parseReply(rows.body);
  EXPECT_EQ(parsed.columns, (std::vector<std::string>{"NODE", "PRODUCT", "VERSION", "Q7ONLINE"}));
  EXPECT_EQ(parsed.rows.size(), 20u);

  HttpAnswer refused = post(server.url("/soap"), queryOf("DROP TABLE Q7SRV.INODESTS"), token);
  EXPECT_EQ(refused.status, 400);
  EXPECT_TRUE(parseReply(refused.body).fault);
  // The body is 5000 blanks, which is over --max-body and no valid request either. The 413 shows
  // that the size is judged before the content.
  EXPECT_EQ(post(server.url("/soap"), std::string(5000, ' '), token).status, 413);
  EXPECT_EQ(post(server.url("/session"), "", token).status, 200);
  EXPECT_EQ(post(server.url("/logout"), "", token).status, 200);
  // Logout ends the session in the hub, so the old token counts for no more than no token at all.
  EXPECT_EQ(post(server.url("/soap"), queryOf(kListNodes), token).status, 401);

  EXPECT_EQ(server.stop(SIGTERM), 0);
  // The log is searched after the server has ended, so that the lines written while stopping are
  // there too.
  std::string log = server.log();
  EXPECT_NE(log.find("POST /login 200"), std::string::npos) << log;
  EXPECT_NE(log.find("stopping on SIGTERM"), std::string::npos) << log;
  // Only the part of the password before its special characters is searched for, so it would be
  // found in its plain and in its escaped spelling alike.
  EXPECT_EQ(log.find("s3cret"), std::string::npos) << "a password in the log";
  EXPECT_EQ(log.find(token), std::string::npos) << "a token in the log";
}

// The query never ends by itself, so the stop has to interrupt it. Its client must still get an
// answer, a 503, as opposed to the 500 of a query that meets its own time limit.
TEST_F(Serve, StopsOnSigintWhileAQueryRuns) {
  ServeProcess server({db_, "--listen", "127.0.0.1:0"});
  ASSERT_GT(server.port(), 0) << server.firstLine();
  std::string token =
      tokenOf(post(server.url("/login"), loginEnvelope("alice", "s3cret&amp;&lt;pw&gt;")).body);
  HttpAnswer answer;
  // The thread writes answer and the test reads it only after join, so no lock is needed.
  std::thread runaway([&] { answer = post(server.url("/soap"), queryOf(kRunaway), token); });
  // Gives the request time to reach the store, so that the signal arrives while the query is
  // running.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(server.stop(SIGINT), 0);
  runaway.join();
  EXPECT_EQ(answer.status, 503) << answer.body;
}

TEST_F(Serve, AnswersBusyBeyondTheConnectionLimit) {
  ServeProcess server({db_, "--listen", "127.0.0.1:0", "--max-connections", "1"});
  ASSERT_GT(server.port(), 0) << server.firstLine();
  // An idle client holds the one connection served.
  int idle = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(server.port()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(idle, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // The status tells the two cases apart: 503 means turned away at the limit, while 401 below
  // means the request was really handled and only lacked a token.
  EXPECT_EQ(post(server.url("/session"), "").status, 503);
  close(idle);
  // The hub needs a moment to notice the close and free the place.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(post(server.url("/session"), "").status, 401);
}

// The status of the next answer on fd (read whole, by its Content-Length),
// or 0 when the connection ends first.
int readStatus(int fd) {
  // The buffer lasts for one call, and bytes that follow the answer in it are lost. Callers
  // therefore send one request and read its answer before they send the next on that connection.
  std::string text;
  char buffer[4096];
  for (;;) {
    std::size_t head = text.find("\r\n\r\n");
    std::size_t length = text.find("Content-Length: ");
    // The answer is whole once the text holds the headers, the 4 bytes of the blank line and the
    // body. With the headers ending at 80 and a length of 20, that takes 104 bytes. The 16 skips
    // "Content-Length: " itself, and length < head keeps a match inside the body from counting.
    // The status is read at offset 9, just after "HTTP/1.1 ", and atoi stops at the space behind
    // it.
    if (head != std::string::npos && length != std::string::npos && length < head &&
        text.size() >= head + 4 + std::stoul(text.substr(length + 16)))
      return std::atoi(text.c_str() + 9);
    pollfd ready = {fd, POLLIN, 0};
    // The ten seconds apply to each wait for more bytes, not to the answer as a whole.
    if (poll(&ready, 1, 10'000) <= 0)
      return 0;
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0)
      return 0;
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

// A request that waits on the store must hold up no other connection.
TEST_F(Serve, ALongQueryHoldsUpNoOtherConnection) {
  // The 3000 ms have to outlast the pause and the 32 short requests below; on the other hand they
  // bound how long the test takes, as the query would never finish.
  ServeProcess server({db_, "--listen", "127.0.0.1:0", "--query-timeout", "3000"});
  ASSERT_GT(server.port(), 0) << server.firstLine();
  const std::string token =
      tokenOf(post(server.url("/login"), loginEnvelope("alice", "s3cret&amp;&lt;pw&gt;")).body);
  ASSERT_EQ(token.size(), 64u);
  // Kept connections, opened first, so that a server whose threads each
  // wait on several connections would have given some to the query's.
  std::vector<int> kept;
  for (int i = 0; i < 16; ++i) {
    kept.push_back(testsupport::connectToLoopback(server.port()));
    ASSERT_GE(kept.back(), 0);
  }
  // Atomic because the main thread reads it while the client may be writing it. The answer itself
  // needs no such care, since it is read only after join.
  std::atomic<bool> runawayDone{false};
  HttpAnswer runaway;
  std::thread client([&] {
    runaway = post(server.url("/soap"), queryOf(kRunaway), token);
    runawayDone = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string request = "POST /session HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: "
                              "Bearer " +
                              token + "\r\nContent-Length: 0\r\n\r\n";
  // The second round shows that the connections stay open and usable after their first answer.
  for (int round = 0; round < 2; ++round)
    for (int fd : kept) {
      EXPECT_TRUE(testsupport::sendAll(fd, request));
      EXPECT_EQ(readStatus(fd), 200);
    }
  // Has to be checked before the join, since afterwards the flag is true in every run.
  EXPECT_FALSE(runawayDone.load()) << "the long query ended before the others were answered";
  client.join();
  EXPECT_EQ(runaway.status, 500) << runaway.body;
  EXPECT_NE(runaway.body.find("time limit"), std::string::npos) << runaway.body;
  for (int fd : kept)
    close(fd);
  EXPECT_EQ(server.stop(), 0);
}

// Whether the hub has closed fd (end of stream or reset); fails the test
// when it answered instead.
bool closedByHub(int fd) {
  pollfd ready = {fd, POLLIN, 0};
  if (poll(&ready, 1, 0) <= 0)
    return false;
  char c;
  ssize_t n = recv(fd, &c, 1, MSG_DONTWAIT);
  EXPECT_LE(n, 0) << "the hub answered a request it never had whole";
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// Holds all the places with requests that arrive too slowly, then checks that each is cut off
// about one second after it began and that a normal client is served afterwards.
TEST_F(Serve, ClosesConnectionsThatTrickleARequestAndServesTheRest) {
  using Clock = std::chrono::steady_clock;
  // Must match the --request-timeout given below. The idle timeout of 30 s is far longer than the
  // test waits, so it cannot be what closes these connections.
  constexpr auto kDeadline = std::chrono::seconds(1);
  ServeProcess server({db_, "--listen", "127.0.0.1:0", "--max-connections", "4",
                       "--request-timeout", "1", "--idle-timeout", "30"});
  ASSERT_GT(server.port(), 0) << server.firstLine();
  const std::string token =
      tokenOf(post(server.url("/login"), loginEnvelope("alice", "s3cret&amp;&lt;pw&gt;")).body);
  ASSERT_EQ(token.size(), 64u);

  // As many as the hub takes (the limit and its overflow of 8), each
  // sending its request a byte every 100 ms: never silent, never done.
  const std::string request =
      "POST /session HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: " + std::string(300, 'x') +
      "\r\nContent-Length: 0\r\n\r\n";
  // The sent count also includes a byte whose sending failed. The time in cutAt is when the test
  // noticed the close, which can be a polling round after it happened.
  struct Trickler {
    int fd = -1;
    std::size_t sent = 0;
    Clock::time_point firstByte;
    Clock::time_point cutAt;
    bool cut = false;
  };
  std::vector<Trickler> tricklers(12);
  // Resets the whole record, the clock included, and so forgets the old descriptor: a caller that
  // restarts a trickler has to close that first.
  const auto startTrickling = [&](Trickler &trickler) {
    trickler = Trickler{};
    trickler.fd = testsupport::connectToLoopback(server.port());
    trickler.firstByte = Clock::now();
    return trickler.fd >= 0 &&
           testsupport::sendAll(trickler.fd, request.substr(trickler.sent++, 1));
  };
  for (Trickler &trickler : tricklers)
    ASSERT_TRUE(startTrickling(trickler));
  // The login's connection may not be closed on the hub's side yet, and
  // then the last trickler is refused at the limit at once: start it again
  // once the hub has let the login's connection go.
  for (int round = 0; round < 5; ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    bool allHeld = true;
    for (Trickler &trickler : tricklers) {
      if (closedByHub(trickler.fd)) {
        close(trickler.fd);
        ASSERT_TRUE(startTrickling(trickler));
        allHeld = false;
      }
    }
    if (allHeld)
      break;
  }
  // They hold every connection: a good client is turned away.
  EXPECT_NE(post(server.url("/session"), "", token).status, 200);

  const auto giveUp = Clock::now() + std::chrono::seconds(10);
  std::size_t open = tricklers.size();
  while (open != 0 && Clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (Trickler &trickler : tricklers) {
      if (trickler.cut)
        continue;
      // The close may show up either when reading or when sending. If reading shows it first, the
      // byte is not sent and the count stays as it is.
      if (closedByHub(trickler.fd) ||
          !testsupport::sendAll(trickler.fd, request.substr(trickler.sent++, 1))) {
        trickler.cut = true;
        trickler.cutAt = Clock::now();
        --open;
      }
    }
  }
  for (const Trickler &trickler : tricklers) {
    EXPECT_TRUE(trickler.cut) << "a trickling connection is still open";
    // A count below the full size proves that the request was never finished, so the close cannot
    // be the normal end of an answered one.
    EXPECT_LT(trickler.sent, request.size());
    if (trickler.cut) {
      // The clock was started before the first byte was sent, so the hub cannot have counted from
      // an earlier byte, and a shorter time means it cut too soon. The 3 s on top allow for the
      // polling step and a slow machine.
      EXPECT_GE(trickler.cutAt - trickler.firstByte, kDeadline);
      EXPECT_LE(trickler.cutAt - trickler.firstByte, kDeadline + std::chrono::seconds(3));
    }
    close(trickler.fd);
  }
  // The good client is served again.
  HttpAnswer rows = post(server.url("/soap"), queryOf(kListNodes), token);
  EXPECT_EQ(rows.status, 200) << rows.body;
  EXPECT_EQ(server.stop(), 0);
  const std::string log = server.log();
  EXPECT_NE(log.find("whose request had not all arrived 1000 ms after it began"), std::string::npos)
      << log;
}

TEST_F(Serve, TheRequestDeadlineSparesIdleConnectionsAndLongAnswers) {
  // The three limits are set well apart, 1 s for receiving a request, 2.5 s for a query and 30 s
  // for an idle connection, so that the outcome tells which of them was applied.
  ServeProcess server({db_, "--listen", "127.0.0.1:0", "--request-timeout", "1", "--idle-timeout",
                       "30", "--query-timeout", "2500"});
  ASSERT_GT(server.port(), 0) << server.firstLine();
  const std::string token =
      tokenOf(post(server.url("/login"), loginEnvelope("alice", "s3cret&amp;&lt;pw&gt;")).body);
  ASSERT_EQ(token.size(), 64u);

  // A kept connection that waits longer than the deadline between its
  // requests is idle, not slow: the idle timeout is what ends it.
  const int kept = testsupport::connectToLoopback(server.port());
  ASSERT_GE(kept, 0);
  const std::string request = "POST /session HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: "
                              "Bearer " +
                              token + "\r\nContent-Length: 0\r\n\r\n";
  // Each pause of 1.6 s is longer than the request deadline. The second and third requests succeed
  // only if the time between requests is not counted against it.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(testsupport::sendAll(kept, request)) << "request " << i;
    EXPECT_EQ(readStatus(kept), 200) << "request " << i;
    std::this_thread::sleep_for(std::chrono::milliseconds(1600));
  }
  close(kept);

  // A query that runs past the deadline is answered: the deadline is for
  // receiving a request, not for answering it.
  HttpAnswer runaway = post(server.url("/soap"), queryOf(kRunaway), token);
  // CURLE_OK shows that the connection was not cut while the query ran; the 500 then comes from
  // the query's own limit.
  EXPECT_EQ(runaway.code, CURLE_OK) << curl_easy_strerror(runaway.code);
  EXPECT_EQ(runaway.status, 500);
  EXPECT_NE(runaway.body.find("time limit"), std::string::npos) << runaway.body;
  EXPECT_EQ(server.stop(), 0);
}

TEST_F(Serve, RefusesConnectionsBeyondTheLimitOfOneAddress) {
  ServeProcess server({db_, "--listen", "127.0.0.1:0", "--max-connections-per-address", "2"});
  ASSERT_GT(server.port(), 0) << server.firstLine();
  const int first = testsupport::connectToLoopback(server.port());
  const int second = testsupport::connectToLoopback(server.port());
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // Beyond the limit for one address the connection fails without a usable answer, so curl's own
  // result is checked. The limit for all connections, by contrast, is answered with a 503.
  HttpAnswer refused = post(server.url("/session"), "");
  EXPECT_NE(refused.code, CURLE_OK) << "a third connection from 127.0.0.1 was served";
  close(first);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(post(server.url("/session"), "").status, 401);
  close(second);
  EXPECT_EQ(server.stop(), 0);
}

TEST_F(Serve, AnswersABurstOfWrongPasswords429AndLetsTheUserInFromElsewhere) {
  // Caps the wait for a user name at 1 s, which the retry loop at the end relies on.
  ServeProcess server({db_, "--listen", "127.0.0.1:0", "--login-user-backoff-max", "1"});
  ASSERT_GT(server.port(), 0) << server.firstLine();
  constexpr char kGuesser[] = "127.0.0.2";
  // Sized before the threads start and not changed after, so each thread can write its own element
  // without a lock.
  std::vector<HttpAnswer> answers(12);
  std::vector<std::thread> burst;
  for (HttpAnswer &answer : answers)
    burst.emplace_back([&] {
      answer = post(server.url("/login"), loginEnvelope("alice", "guess"), "", "", kGuesser);
    });
  for (std::thread &thread : burst)
    thread.join();
  // The requests race, so how many are checked before the first wait begins differs from run to
  // run. Only lower bounds and the total of 12 are fixed.
  int refused = 0;
  int waiting = 0;
  for (const HttpAnswer &answer : answers) {
    ASSERT_EQ(answer.code, CURLE_OK) << curl_easy_strerror(answer.code);
    if (answer.status == 401) {
      ++refused;
      continue;
    }
    ASSERT_EQ(answer.status, 429) << answer.body;
    ++waiting;
    // The header and the text must name the same wait, and never 0, which would invite an
    // immediate retry.
    EXPECT_GE(answer.retryAfter, 1);
    EXPECT_NE(answer.body.find("too many failed logins; try again in " +
                               std::to_string(answer.retryAfter) + " s"),
              std::string::npos)
        << answer.body;
  }
  // Three free failures and the one that earned the first wait were
  // checked; the rest were turned away.
  EXPECT_GE(refused, 3);
  EXPECT_GE(waiting, 1);
  EXPECT_EQ(refused + waiting, 12);

  // Alice, from another address, gets in once the short wait of her name
  // is over.
  HttpAnswer login;
  // A 429 is allowed at first, because the guesses made alice's name wait as well. After at most 1
  // s per round she must get in, even though another address caused the failures.
  for (int attempt = 0; attempt < 3; ++attempt) {
    login = post(server.url("/login"), loginEnvelope("alice", "s3cret&amp;&lt;pw&gt;"));
    if (login.status != 429)
      break;
    ASSERT_GE(login.retryAfter, 1);
    ASSERT_LE(login.retryAfter, 1) << "a user name waits no longer than its cap";
    std::this_thread::sleep_for(std::chrono::seconds(login.retryAfter));
  }
  EXPECT_EQ(login.status, 200) << login.body;
  EXPECT_EQ(server.stop(), 0);
  const std::string log = server.log();
  EXPECT_NE(log.find("POST /login 429"), std::string::npos) << log;
}

TEST_F(Serve, LogsAPathOfControlCharactersAsOneLineWithTheBytesEscaped) {
  ServeProcess server({db_, "--listen", "127.0.0.1:0"});
  ASSERT_GT(server.port(), 0) << server.firstLine();
  const int fd = testsupport::connectToLoopback(server.port());
  ASSERT_GE(fd, 0);
  // Sent over a raw socket so that the path reaches the hub exactly as written. Decoded, it holds
  // a line feed, an escape character, the UTF-8 form of the control character U+0085, and 0xff,
  // which is never valid in UTF-8.
  ASSERT_TRUE(testsupport::sendAll(fd, "POST /z%0aFAKE%1b[31mLINE%c2%85%ff HTTP/1.1\r\n"
                                       "Host: 127.0.0.1\r\nContent-Length: 0\r\n\r\n"));
  EXPECT_EQ(readStatus(fd), 404);
  close(fd);
  EXPECT_EQ(server.stop(), 0);
  const std::string log = server.log();
  EXPECT_EQ(log.find('\x1b'), std::string::npos) << "an escape sequence reached the log";
  EXPECT_EQ(log.find("\xc2\x85"), std::string::npos);
  EXPECT_EQ(log.find('\xff'), std::string::npos);
  int requestLines = 0;
  std::size_t start = 0;
  // Counts the lines that show a piece of the path. Had the line feed gone through, "/z" and
  // "FAKE" would stand on two lines and the count would be 2. Text after the last line feed is not
  // looked at.
  for (std::size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = log.substr(start, end - start);
    if (line.find("/z") == std::string::npos && line.find("FAKE") == std::string::npos)
      continue;
    ++requestLines;
    // The doubled backslashes are C++ spelling; the log has single ones. Only the control and
    // non-ASCII bytes are replaced, so the harmless "[31m" stays as it is.
    EXPECT_NE(line.find(" monhub: POST /z\\x0aFAKE\\x1b[31mLINE\\xc2\\x85\\xff 404 "),
              std::string::npos)
        << line;
  }
  EXPECT_EQ(requestLines, 1) << log;
}

TEST_F(Serve, RefusesToListenBeyondLoopbackWithoutTls) {
  // The first two stand for every interface, and the last belongs to a range reserved for
  // documentation. Status 2 shows that the address is refused as misuse, before the program tries
  // to listen there.
  for (const char *address : {"0.0.0.0:0", "[::]:0", "192.0.2.1:1920"}) {
    ProcessResult run = monhub({"serve", db_, "--listen", address});
    EXPECT_EQ(run.exitCode, 2) << address;
    EXPECT_NE(run.err.find("needs TLS"), std::string::npos) << run.err;
  }
  ProcessResult missing = monhub({"serve", dir_.file("none.db"), "--listen", "127.0.0.1:0"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("hub store not found"), std::string::npos) << missing.err;
}

TEST_F(Serve, NamesTheAddressAskedForWhenItIsInUse) {
  // The test takes a port itself. With sin_port left at 0 the system picks a free one, getsockname
  // tells which, and ntohs turns it into host byte order for the command line. The socket must
  // stay open until the program has run, or the port would be free again.
  const int taken = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  ASSERT_EQ(listen(taken, 1), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(getsockname(taken, reinterpret_cast<sockaddr *>(&address), &length), 0);
  const std::string asked = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  ProcessResult run = monhub({"serve", db_, "--listen", asked});
  close(taken);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "monhub serve: cannot listen on " + asked +
                         ": the address is in use (another program listens there)\n");
}

// A certificate or key that cannot be used is named, with the reason, before
// the server starts.
TEST_F(Serve, NamesTheTlsFileItCannotUseAndWhy) {
  const auto openssl = [](const std::vector<std::string> &args) {
    std::vector<std::string> argv = {OPENSSL_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessResult made = runProcess(argv);
    EXPECT_EQ(made.exitCode, 0) << made.err;
  };
  const std::string cert = dir_.file("cert.pem");
  const std::string key = dir_.file("key.pem");
  const std::string otherKey = dir_.file("other-key.pem");
  const std::string expired = dir_.file("expired.pem");
  const std::string encryptedKey = dir_.file("encrypted-key.pem");
  const std::string notPem = dir_.file("not.pem");
  const std::string request = dir_.file("request.csr");
  // -nodes leaves the key unencrypted, as the hub requires. This pair is the good one, and most
  // cases below combine one of its files with a bad one.
  openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
           "-keyout", key, "-out", cert, "-days", "1", "-subj", "/CN=localhost"});
  // The same kind of key on the same curve, so that it fails for its value and not for its type.
  openssl({"genpkey", "-algorithm", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", otherKey});
  openssl({"req", "-new", "-key", key, "-subj", "/CN=localhost", "-out", request});
  // Made with the good key, so the date is the only thing wrong with it: -1 days puts its end in
  // the past.
  openssl({"x509", "-req", "-in", request, "-signkey", key, "-days", "-1", "-out", expired});
  openssl({"pkey", "-in", key, "-aes256", "-passout", "pass:secret", "-out", encryptedKey});
  writeFile(notPem, "a certificate, honest\n");

  struct Unusable {
    std::string certificate, key;
    std::string message;
  };
  // The message must name the file at fault and not its partner. The text for the expired
  // certificate stops at "(on " because the date changes from run to run, and the last case offers
  // valid PEM that holds no private key.
  const Unusable cases[] = {
      {dir_.file("none.pem"), key,
       "cannot use the TLS certificate " + dir_.file("none.pem") + ": No such file or directory"},
      {cert, dir_.path(), "cannot use the TLS key " + dir_.path() + ": Is a directory"},
      {notPem, key,
       "cannot use the TLS certificate " + notPem +
           ": not a PEM certificate (OpenSSL: no start "
           "line)"},
      {cert, otherKey,
       "cannot use the TLS key " + otherKey + ": it does not belong to the certificate " + cert +
           " (OpenSSL: key values mismatch)"},
      {expired, key,
       "cannot use the TLS certificate " + expired + ": certificate has expired (on "},
      {cert, encryptedKey,
       "cannot use the TLS key " + encryptedKey + ": not an unencrypted PEM private key"},
      {cert, cert, "cannot use the TLS key " + cert + ": not an unencrypted PEM private key"},
  };
  for (const Unusable &c : cases) {
    ProcessResult run = monhub(
        {"serve", db_, "--listen", "127.0.0.1:0", "--tls-cert", c.certificate, "--tls-key", c.key},
        "");
    EXPECT_EQ(run.exitCode, 1) << c.message;
    // Only the beginning is compared, so whatever follows the reason is left open.
    EXPECT_EQ(run.err.rfind("monhub serve: " + c.message, 0), 0u) << run.err;
    EXPECT_EQ(run.out.find("listening"), std::string::npos) << run.out;
  }
}

TEST_F(Serve, ServesHttpsWithACertificate) {
  const std::string cert = dir_.file("cert.pem");
  const std::string key = dir_.file("key.pem");
  // The client connects by IP address, so the certificate needs that address as a subject
  // alternative name; the common name localhost would not match it.
  ProcessResult made = runProcess({OPENSSL_PROGRAM, "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                                   "-keyout", key, "-out", cert, "-days", "1", "-subj",
                                   "/CN=localhost", "-addext", "subjectAltName=IP:127.0.0.1"});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  ServeProcess server({db_, "--listen", "127.0.0.1:0", "--tls-cert", cert, "--tls-key", key});
  ASSERT_GT(server.port(), 0) << server.firstLine();
  EXPECT_NE(server.firstLine().find("(TLS)"), std::string::npos);
  HttpAnswer login = post(server.url("/login", "https"),
                          loginEnvelope("alice", "s3cret&amp;&lt;pw&gt;"), "", cert);
  ASSERT_EQ(login.code, CURLE_OK) << curl_easy_strerror(login.code);
  EXPECT_EQ(login.status, 200);
  HttpAnswer rows =
      post(server.url("/soap", "https"), queryOf(kListNodes), tokenOf(login.body), cert);
  EXPECT_EQ(rows.status, 200);
  // No plain HTTP on a TLS port.
  EXPECT_NE(post(server.url("/login"), loginEnvelope("alice", "x")).status, 200);
  EXPECT_EQ(server.stop(), 0);
}

} // namespace
} // namespace monhub::test
