/*
 * monhub serve as a service runs it: its configuration file under the
 * command line, --check-config, what it tells the service manager through
 * NOTIFY_SOCKET, and SIGHUP, which swaps the TLS certificate and the
 * per-request limits without dropping a connection.
 */
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <poll.h>
#include <regex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include "child_process.h"
#include "hub_test_support.h"
#include "loopback_socket.h"

namespace monhub::test {
namespace {

// The service manager's end of NOTIFY_SOCKET: a datagram socket the test
// owns, one message a datagram.
class NotifySocket {
public:
  explicit NotifySocket(const std::string &path) : path_(path) {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
      throw std::runtime_error("cannot bind the notify socket " + path);
  }
  ~NotifySocket() {
    close(fd_);
    unlink(path_.c_str());
  }
  NotifySocket(const NotifySocket &) = delete;
  NotifySocket &operator=(const NotifySocket &) = delete;

  // The next message, or "" when none comes within timeoutSeconds.
  std::string next(int timeoutSeconds = 20) {
    pollfd waiting{fd_, POLLIN, 0};
    if (poll(&waiting, 1, timeoutSeconds * 1000) != 1)
      return "";
    char buffer[4096];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "";
  }

private:
  std::string path_;
  int fd_ = -1;
};

// The first line of a message ("READY=1", "RELOADING=1", ...).
std::string firstField(const std::string &message) { return message.substr(0, message.find('\n')); }

// SIGHUP to the hub, and its word to the service manager that it reloaded.
void reload(Background &server, NotifySocket &manager) {
  kill(server.pid(), SIGHUP);
  EXPECT_EQ(firstField(manager.next()), "RELOADING=1");
  EXPECT_EQ(firstField(manager.next()), "READY=1");
}

// A TLS connection to the hub, with OpenSSL, that checks nothing of the
// certificate: the tests compare its fingerprint.
class TlsConnection {
public:
  explicit TlsConnection(int port) {
    context_ = SSL_CTX_new(TLS_client_method());
    fd_ = testsupport::connectToLoopback(port);
    ssl_ = SSL_new(context_);
    if (fd_ < 0 || ssl_ == nullptr || SSL_set_fd(ssl_, fd_) != 1 || SSL_connect(ssl_) != 1)
      throw std::runtime_error("no TLS handshake with port " + std::to_string(port));
  }
  ~TlsConnection() {
    SSL_free(ssl_);
    SSL_CTX_free(context_);
    close(fd_);
  }
  TlsConnection(const TlsConnection &) = delete;
  TlsConnection &operator=(const TlsConnection &) = delete;

  // The SHA-256 of the certificate the hub presented, in hex.
  std::string fingerprint() const {
    X509 *certificate = SSL_get1_peer_certificate(ssl_);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    X509_digest(certificate, EVP_sha256(), digest, &length);
    X509_free(certificate);
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned i = 0; i < length; ++i) {
      text += hex[digest[i] >> 4];
      text += hex[digest[i] & 15];
    }
    return text;
  }

  // A GET of path on this connection, kept open: the status line, or ""
  // when the connection broke.
  std::string get(const std::string &path) {
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    if (SSL_write(ssl_, request.data(), static_cast<int>(request.size())) <= 0)
      return "";
    std::string answer;
    char buffer[4096];
    std::size_t headersEnd = std::string::npos;
    std::size_t total = 0;
    while (headersEnd == std::string::npos || answer.size() < total) {
      const int n = SSL_read(ssl_, buffer, sizeof buffer);
      if (n <= 0)
        return "";
      answer.append(buffer, static_cast<std::size_t>(n));
      if (headersEnd == std::string::npos &&
          (headersEnd = answer.find("\r\n\r\n")) != std::string::npos) {
        const std::size_t length = answer.find("Content-Length: ");
        total = headersEnd + 4 + (length < headersEnd ? std::stoul(answer.substr(length + 16)) : 0);
      }
    }
    return answer.substr(0, answer.find("\r\n"));
  }

private:
  SSL_CTX *context_ = nullptr;
  SSL *ssl_ = nullptr;
  int fd_ = -1;
};

class ServeService : public ::testing::Test {
protected:
  void SetUp() override { makeStore(db_, sampleFile("nodes.csv")); }

  // A configuration file of text, with mode.
  std::string config(const std::string &text, mode_t mode = 0600) {
    const std::string path = dir_.file("monhub.conf");
    writeFile(path, text);
    chmod(path.c_str(), mode);
    return path;
  }

  // A self-signed certificate and key for 127.0.0.1, as name.crt and
  // name.key.
  void makeCertificate(const std::string &name) {
    ProcessResult made =
        runProcess({OPENSSL_PROGRAM, "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:P-256", "-nodes", "-keyout", dir_.file(name + ".key"),
                    "-out", dir_.file(name + ".crt"), "-days", "1", "-subj", "/CN=" + name});
    ASSERT_EQ(made.exitCode, 0) << made.err;
  }

  // monhub serve in the background, with NOTIFY_SOCKET when notify is set.
  std::unique_ptr<Background> serve(const std::vector<std::string> &args,
                                    const std::string &notify = "") {
    std::vector<std::string> argv = {MONHUB_PROGRAM, "serve"};
    argv.insert(argv.end(), args.begin(), args.end());
    BackgroundOptions options;
    options.captureErrors = true;
    options.endSignal = SIGKILL;
    return std::make_unique<Background>(argv, testEnvironment({{"NOTIFY_SOCKET", notify}}),
                                        options);
  }

  static int portOf(const std::string &listening) {
    const std::size_t colon = listening.rfind(':');
    return listening.rfind("listening on ", 0) == 0 && colon != std::string::npos
               ? std::stoi(listening.substr(colon + 1))
               : 0;
  }

  static std::string url(int port, const std::string &path) {
    return "http://127.0.0.1:" + std::to_string(port) + path;
  }

  ScratchDir dir_;
  std::string db_ = dir_.file("hub.db");
};

TEST_F(ServeService, TheFileSetsEveryOptionAndTheCommandLineOverridesIt) {
  const std::string path = config("# the hub of the tests\n"
                                  "store = " +
                                  db_ +
                                  "\n"
                                  "  listen = 127.0.0.1:0\n"
                                  "max-body = 2048   \n");
  const std::string body(3000, 'x');
  {
    auto server = serve({"--config", path});
    const int port = portOf(server->firstLine());
    ASSERT_GT(port, 0);
    HttpAnswer tooLarge = post(url(port, "/soap"), body);
    EXPECT_EQ(tooLarge.status, 413);
    EXPECT_NE(tooLarge.body.find("larger than 2048 bytes"), std::string::npos) << tooLarge.body;
    EXPECT_EQ(server->stop(), 0);
  }
  {
    // The option over the file's value, and a store argument over its store
    // (a path that does not exist: serve must not start on it).
    auto server = serve({"--config", path, "--max-body", "4096"});
    const int port = portOf(server->firstLine());
    ASSERT_GT(port, 0);
    EXPECT_NE(post(url(port, "/soap"), body).status, 413);
    EXPECT_EQ(server->stop(), 0);
    ProcessResult other = monhub({"serve", dir_.file("none.db"), "--config", path});
    EXPECT_NE(other.exitCode, 0);
    EXPECT_NE(other.err.find("none.db"), std::string::npos) << other.err;
  }
}

TEST_F(ServeService, CheckConfigRefusesWithTheFileTheLineAndTheReason) {
  makeCertificate("one");
  makeCertificate("two");
  const std::string store = "store = " + db_ + "\n";
  struct Case {
    std::string text;
    mode_t mode;
    std::string reason; // "" for a good configuration
  };
  const Case cases[] = {
      {store + "listen = 127.0.0.1:0\nmax-connections = 8\n", 0600, ""},
      {store + "tls-cert = " + dir_.file("one.crt") + "\ntls-key = " + dir_.file("one.key") + "\n",
       0644, ""},
      // The key, and did you mean
      {store + "\nmax-bdy = 4096\n", 0600,
       "monhub.conf:3: unknown key \"max-bdy\" (did you mean max-body?)"},
      {store + "config = /etc/other.conf\n", 0600, "(--config is given on the command line only)"},
      {store + "max-body = 1\nmax-body = 2\n", 0600,
       "monhub.conf:3: \"max-body\" is set twice (first at"},
      {store + "no equals sign\n", 0600, "monhub.conf:2: expected \"key = value\""},
      // The values, in the words of the options
      {store + "max-body = 12\n", 0600,
       "monhub.conf:2: --max-body must be a whole number from 1024 to"},
      {store + "listen = 127.0.0.1\n", 0600, "monhub.conf:2: "},
      {store + "tls-cert = " + dir_.file("one.crt") + "\n", 0600,
       "--tls-cert and --tls-key go together"},
      {store + "tls-cert = " + dir_.file("one.crt") + "\ntls-key = " + dir_.file("two.key") + "\n",
       0600, "it does not belong to the certificate"},
      // The file itself
      {store, 0622, "(mode 0622, owner"},
      {store, 0660, "group or others can write to it"},
      // The store
      {"listen = 127.0.0.1:0\n", 0600,
       "missing DB: give the store as an argument or as \"store = DB\""},
      {"store = " + dir_.file("none.db") + "\n", 0600, "none.db"},
      {"store = host=/tmp dbname=hub password=secret\n", 0600,
       "monhub.conf:1: the connection string holds a password"},
  };
  for (const Case &c : cases) {
    const std::string path = config(c.text, c.mode);
    ProcessResult check = monhub({"serve", "--config", path, "--check-config"});
    if (c.reason.empty()) {
      EXPECT_EQ(check.exitCode, 0) << c.text << check.err;
      EXPECT_NE(check.out.find("configuration good: " + path), std::string::npos) << check.out;
    } else {
      EXPECT_EQ(check.exitCode, 2) << c.text;
      EXPECT_NE(check.err.find(c.reason), std::string::npos) << c.text << "\n" << check.err;
    }
  }
  // A file named that is not there is a mistake, not an empty one.
  ProcessResult missing = monhub({"serve", "--config", dir_.file("none.conf"), "--check-config"});
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_NE(missing.err.find("none.conf: No such file or directory"), std::string::npos)
      << missing.err;
  // A directory others can write to lets them put a file of their own there.
  ScratchDir shared;
  chmod(shared.path().c_str(), 0777);
  writeFile(shared.file("monhub.conf"), "store = " + db_ + "\n");
  chmod(shared.file("monhub.conf").c_str(), 0600);
  ProcessResult open = monhub({"serve", "--config", shared.file("monhub.conf"), "--check-config"});
  EXPECT_EQ(open.exitCode, 2);
  EXPECT_NE(open.err.find("its directory"), std::string::npos) << open.err;
}

// The configuration the package installs holds only keys serve takes,
// with good values; its store stands in the service's state directory.
TEST_F(ServeService, TheShippedConfigurationChecksGood) {
  std::string shipped = readFile(MONHUB_SERVICE_CONF);
  const std::string store = "store = /var/lib/monhub/hub.db\n";
  const std::size_t at = shipped.find(store);
  ASSERT_NE(at, std::string::npos) << shipped;
  shipped.replace(at, store.size(), "store = " + db_ + "\n");
  // Each default in its comments is a good value too (the examples of
  // another address and of TLS files aside).
  const std::regex commentedSetting("^#((?!listen|tls-)[a-z-]+ = )", std::regex::multiline);
  const std::string uncommented = std::regex_replace(shipped, commentedSetting, "$1");
  ASSERT_NE(uncommented.find("\nmax-rows = "), std::string::npos) << uncommented;
  for (const std::string &text : {shipped, uncommented}) {
    ProcessResult check = monhub({"serve", "--config", config(text), "--check-config"});
    EXPECT_EQ(check.exitCode, 0) << text << check.err;
  }
}

TEST_F(ServeService, TellsTheServiceManagerReadyOnlyOnceItListens) {
  NotifySocket manager(dir_.file("notify"));
  auto server = serve({db_, "--listen", "127.0.0.1:0"}, dir_.file("notify"));
  const std::string ready = manager.next();
  EXPECT_EQ(firstField(ready), "READY=1");
  // By then the line is written: a reader of either sees the same hub.
  const std::string listening = server->firstLine(1);
  const int port = portOf(listening);
  ASSERT_GT(port, 0) << listening;
  EXPECT_NE(ready.find("STATUS=" + listening), std::string::npos) << ready;

  kill(server->pid(), SIGHUP);
  const std::string reloading = manager.next();
  EXPECT_EQ(firstField(reloading), "RELOADING=1");
  EXPECT_NE(reloading.find("\nMONOTONIC_USEC="), std::string::npos) << reloading;
  EXPECT_EQ(manager.next(), ready);

  EXPECT_EQ(post(url(port, "/login"), loginEnvelope("nobody", "x")).status, 401);
  kill(server->pid(), SIGTERM);
  EXPECT_EQ(manager.next(), "STOPPING=1");
  EXPECT_EQ(server->stop(SIGTERM), 0);
}

TEST_F(ServeService, ReloadSwapsTheCertificateAndKeepsOpenConnections) {
  makeCertificate("one");
  makeCertificate("two");
  const std::string certificate = dir_.file("hub.crt");
  const std::string key = dir_.file("hub.key");
  writeFile(certificate, readFile(dir_.file("one.crt")));
  writeFile(key, readFile(dir_.file("one.key")));
  NotifySocket manager(dir_.file("notify"));
  auto server = serve({db_, "--listen", "127.0.0.1:0", "--tls-cert", certificate, "--tls-key", key},
                      dir_.file("notify"));
  const int port = portOf(server->firstLine());
  ASSERT_GT(port, 0);
  ASSERT_EQ(firstField(manager.next()), "READY=1");

  TlsConnection before(port);
  const std::string first = before.fingerprint();
  const std::string answered = before.get("/session");
  ASSERT_EQ(answered.rfind("HTTP/1.1 ", 0), 0u) << answered;

  writeFile(certificate, readFile(dir_.file("two.crt")));
  writeFile(key, readFile(dir_.file("two.key")));
  reload(*server, manager);
  TlsConnection after(port);
  const std::string second = after.fingerprint();
  EXPECT_NE(second, first);
  EXPECT_EQ(after.get("/session"), answered);
  // The connection of before the reload is still served, on its session.
  EXPECT_EQ(before.get("/session"), answered);
  EXPECT_EQ(before.fingerprint(), first);

  // A certificate that does not go with the key: refused, and the pair in
  // use stays.
  writeFile(certificate, readFile(dir_.file("one.crt")));
  reload(*server, manager);
  TlsConnection afterBroken(port);
  EXPECT_EQ(afterBroken.fingerprint(), second);
  EXPECT_EQ(afterBroken.get("/session"), answered);
  EXPECT_EQ(after.get("/session"), answered);

  EXPECT_EQ(server->stop(SIGTERM), 0);
  const std::string log = server->errors();
  EXPECT_NE(log.find("reload refused, serving on as before: cannot use the TLS key " + key +
                     ": it does not belong to the certificate"),
            std::string::npos)
      << log;
}

TEST_F(ServeService, ReloadTakesTheLimitsAndNamesWhatTakesARestart) {
  const std::string store = "store = " + db_ + "\n";
  const std::string path = config(store + "listen = 127.0.0.1:0\nmax-body = 2048\n");
  NotifySocket manager(dir_.file("notify"));
  auto server = serve({"--config", path}, dir_.file("notify"));
  const int port = portOf(server->firstLine());
  ASSERT_GT(port, 0);
  ASSERT_EQ(firstField(manager.next()), "READY=1");
  const std::string body(3000, 'x');
  EXPECT_EQ(post(url(port, "/soap"), body).status, 413);

  config(store + "listen = 127.0.0.1:1\nmax-body = 8192\nmax-rows = 10\n");
  reload(*server, manager);
  EXPECT_NE(post(url(port, "/soap"), body).status, 413);

  // A bad value refuses the whole reload: the limit of before stays.
  config(store + "listen = 127.0.0.1:0\nmax-body = 1000\n");
  reload(*server, manager);
  EXPECT_NE(post(url(port, "/soap"), body).status, 413);

  EXPECT_EQ(server->stop(SIGTERM), 0);
  const std::string log = server->errors();
  EXPECT_NE(log.find("reloaded " + path + "; changed but taking a restart: listen, max-rows"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("reload refused, serving on as before: " + path +
                     ":3: --max-body must be a whole number from 1024"),
            std::string::npos)
      << log;
}

// The seconds after which an idle connection is closed (for connections
// opened after the reload), the deadline for receiving a request and the
// lifetime of new sessions are taken by a reload.
TEST_F(ServeService, ReloadTakesTheTimeoutsAndTheSessionLifetime) {
  ASSERT_EQ(monhub({"user", "add", db_, "alice"}, "pw-of-alice\n").exitCode, 0);
  const std::string store = "store = " + db_ + "\nlisten = 127.0.0.1:0\n";
  const std::string path = config(store);
  NotifySocket manager(dir_.file("notify"));
  auto server = serve({"--config", path}, dir_.file("notify"));
  const int port = portOf(server->firstLine());
  ASSERT_GT(port, 0);
  ASSERT_EQ(firstField(manager.next()), "READY=1");
  auto expiresIn = [&]() -> long long {
    const std::string answer =
        post(url(port, "/login"), loginEnvelope("alice", "pw-of-alice")).body;
    const std::size_t at = answer.find("<Expires>");
    return at == std::string::npos
               ? -1
               : std::stoll(answer.substr(at + 9)) - static_cast<long long>(std::time(nullptr));
  };
  EXPECT_LE(std::abs(expiresIn() - 28800), 5);
  const std::string request = "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  // One whole answer on a kept connection: its status line.
  auto answerOn = [&request](int fd) {
    std::string text;
    if (!testsupport::sendAll(fd, request))
      return text;
    std::size_t whole = std::string::npos;
    std::regex length("\r\ncontent-length: *([0-9]+)\r\n", std::regex::icase);
    char buffer[512];
    pollfd ready = {fd, POLLIN, 0};
    while (text.size() < whole && poll(&ready, 1, 3000) == 1) {
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0)
        break;
      text.append(buffer, static_cast<std::size_t>(n));
      const std::size_t headEnd = text.find("\r\n\r\n");
      std::smatch found;
      if (headEnd != std::string::npos &&
          std::regex_search(text.cbegin(), text.cbegin() + static_cast<long>(headEnd) + 2, found,
                            length))
        whole = headEnd + 4 + std::stoul(found[1].str());
    }
    return text.substr(0, text.find("\r\n"));
  };
  // Opened, and answered so that the hub has surely taken it in, before
  // the reload.
  const int before = testsupport::connectToLoopback(port);
  ASSERT_GE(before, 0);
  EXPECT_EQ(answerOn(before), "HTTP/1.1 200 OK");

  config(store + "idle-timeout = 1\nrequest-timeout = 1\nsession-ttl = 600\n");
  reload(*server, manager);
  EXPECT_LE(std::abs(expiresIn() - 600), 5);
  const int idle = testsupport::connectToLoopback(port);
  const int trickling = testsupport::connectToLoopback(port);
  ASSERT_GE(idle, 0);
  ASSERT_GE(trickling, 0);
  // Never idle for a second, never done: only the new deadline ends it.
  bool trickleCut = false;
  for (std::size_t i = 0; i < 30 && !trickleCut; ++i) {
    trickleCut = !testsupport::sendAll(trickling, request.substr(i % 4, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    char c;
    trickleCut = trickleCut || recv(trickling, &c, 1, MSG_DONTWAIT) == 0;
  }
  EXPECT_TRUE(trickleCut) << "a request trickling for 3 s outlived the reloaded 1 s deadline";
  auto closedSoon = [](int fd) {
    pollfd ready = {fd, POLLIN, 0};
    char c;
    return poll(&ready, 1, 3000) == 1 && recv(fd, &c, 1, MSG_DONTWAIT) == 0;
  };
  EXPECT_TRUE(closedSoon(idle)) << "an idle connection outlived the reloaded 1 s timeout";
  // The connection opened before the reload keeps the timeout it had.
  EXPECT_EQ(answerOn(before), "HTTP/1.1 200 OK");
  for (int fd : {before, idle, trickling})
    close(fd);

  EXPECT_EQ(server->stop(SIGTERM), 0);
  const std::string log = server->errors();
  EXPECT_NE(log.find("reloaded " + path + "\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("changed but taking a restart"), std::string::npos) << log;
}

// The log's form is taken by a reload: the lines after it are JSON, and
// those before stay text.
TEST_F(ServeService, ReloadTakesTheLogFormat) {
  const std::string store = "store = " + db_ + "\nlisten = 127.0.0.1:0\n";
  const std::string path = config(store + "log-format = text\n");
  NotifySocket manager(dir_.file("notify"));
  auto server = serve({"--config", path}, dir_.file("notify"));
  const int port = portOf(server->firstLine());
  ASSERT_GT(port, 0);
  ASSERT_EQ(firstField(manager.next()), "READY=1");
  EXPECT_EQ(get(url(port, "/healthz")).status, 200);
  config(store + "log-format = json\n");
  reload(*server, manager);
  EXPECT_EQ(get(url(port, "/version")).status, 200);
  EXPECT_EQ(server->stop(SIGTERM), 0);
  const std::string log = server->errors();
  EXPECT_NE(log.find(" monhub: GET /healthz 200 "), std::string::npos) << log;
  EXPECT_NE(log.find(R"("method":"GET","path":"/version","status":200,)"), std::string::npos)
      << log;
  EXPECT_NE(log.find(R"(,"message":"stopping on SIGTERM"})"), std::string::npos) << log;
}

} // namespace
} // namespace monhub::test
