/*
 * monhub serve DB
 */
#include <csignal>
#include <cstdio>
#include <ctime>
#include <malloc.h>
#include <mutex>
#include <pthread.h>
#include <utility>

#include "commands.h"
#include "credential_store.h"
#include "exit_codes.h"
#include "http_server.h"
#include "hub_limits_options.h"
#include "login_throttle_options.h"
#include "pg_credentials.h"
#include "pg_store_layout.h"
#include "reply_memory_option.h"
#include "serve_options.h"
#include "sqlite_credentials.h"
#include "store_argument.h"
#include "store_schema.h"
#include "tls_files.h"

namespace monhub {

std::string serveHelp() {
  return "usage: monhub serve DB [options]\n\n"
         "Serves the hub store DB to moncli: SOAP over HTTP at /soap for a logged-in\n"
         "session, and /login, /logout and /session.  Prints \"listening on HOST:PORT\"\n"
         "once it serves, logs one line per request on standard error (never a\n"
         "password or token), and stops cleanly on SIGTERM or SIGINT.\n\n"
         "options:\n" +
         serveOptionsHelp(OptionUse::Serve);
}

namespace {

constexpr int kSessionWriteWaitMs = 2000;
// The server runs a thread per connection, and glibc gives threads malloc
// arenas of their own, up to eight per CPU: connections that come and go
// (clients closed for a late request or an idle timeout) spread the heap
// over ever more arenas, and the resident size grew by 10 MiB in a 10 s
// load run.  Eight arenas keep it flat at the same requests per second
// (two halved the rate of eight clients).
constexpr int kMallocArenas = 8;

void logLine(const std::string &line) {
  static std::mutex mutex;
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  std::lock_guard<std::mutex> lock(mutex);
  std::fprintf(stderr, "%s monhub: %s\n", stamp, line.c_str());
  std::fflush(stderr);
}

ServerOptions serverOptionsFrom(const CommandLine &line) {
  ServerOptions options;
  std::string listen = line.option("listen").value_or("127.0.0.1:1920");
  std::string error;
  auto address = parseListenAddress(listen, error);
  if (!address)
    throw UsageError(error);
  options.listen = *address;
  auto certificate = line.option("tls-cert");
  auto key = line.option("tls-key");
  if (certificate.has_value() != key.has_value())
    throw UsageError("--tls-cert and --tls-key go together");
  if (!certificate && !options.listen.loopback)
    throw UsageError("listening on " + listen +
                     " needs TLS, so that passwords never cross a network in the clear: give "
                     "--tls-cert FILE and --tls-key FILE, or listen on 127.0.0.1");
  if (certificate) {
    TlsFiles files = readTlsFiles(*certificate, *key);
    options.tlsCertificatePem = std::move(files.certificatePem);
    options.tlsKeyPem = std::move(files.keyPem);
  }
  options.maxConnections =
      static_cast<unsigned>(line.number("max-connections", options.maxConnections, 1, 10'000));
  options.maxBodyBytes = line.number("max-body", options.maxBodyBytes, 1024, 64 * 1024 * 1024);
  options.idleTimeoutSeconds =
      static_cast<unsigned>(line.number("idle-timeout", options.idleTimeoutSeconds, 1, 3600));
  options.requestTimeoutSeconds =
      static_cast<unsigned>(line.number("request-timeout", options.requestTimeoutSeconds, 1, 3600));
  options.maxConnectionsPerAddress = static_cast<unsigned>(
      line.number("max-connections-per-address", options.maxConnectionsPerAddress, 0, 10'000));
  return options;
}

// What a served store is made of: the engine of client statements, and
// the users and sessions.
struct ServedStore {
  std::unique_ptr<LockedConnection> writer;          // SQLite: the store's
  std::unique_ptr<LockedConnection> credentialsFile; // SQLite: DB.credentials
  std::unique_ptr<CredentialBackend> credentials;
  std::unique_ptr<Engine> engine;
};

ServedStore openServedStore(const StoreAddress &store, const Limits &limits) {
  ServedStore served;
  if (store.postgres()) {
    // Users and sessions in the store's credentials schema, shared with
    // every other monhub of the store; the engine's connections are the
    // query role's.
    pg::Connection check = pg::Connection::open(store.text);
    pg::checkIsStore(check, storeName(store));
    served.credentials = std::make_unique<PgCredentials>(store.text);
    served.engine = Engine::open(store.text, limits);
    return served;
  }
  // The writer first: it converts a store of the older layout and
  // finishes off whatever a killed writer left.  Serving, it only rolls
  // back the work of an import killed meanwhile.
  served.writer = std::make_unique<LockedConnection>(openStoreForWriting(store.text));
  sqlite3_busy_timeout(served.writer->db.get(), kSessionWriteWaitMs);
  LockedConnection *writer = served.writer.get();
  served.engine = Engine::open(store.text, limits, [writer] { rollBackUnfinishedWrite(*writer); });
  // Users and sessions have a file and a writer of their own, which no
  // query connection opens.  A login waits this long for running session
  // checks to release it, so that it holds up new checks (which wait
  // longer) only briefly; past it the login is answered 503.
  served.credentialsFile =
      std::make_unique<LockedConnection>(openCredentialsForWriting(store.text));
  sqlite3_busy_timeout(served.credentialsFile->db.get(), kSessionWriteWaitMs);
  served.credentials = std::make_unique<SqliteCredentials>(*served.credentialsFile);
  return served;
}

} // namespace

int runServe(const Args &args) {
  mallopt(M_ARENA_MAX, kMallocArenas); // before any thread is started
  CommandLine line(args, serveOptionNames(OptionUse::Serve));
  line.expectPositionals({"DB"});
  const std::string &db = line.positional(0);
  ServerOptions options = serverOptionsFrom(line);
  const LoginThrottleSettings throttleSettings = loginThrottleSettingsFrom(line);
  const auto sessionLifetime = static_cast<std::int64_t>(
      line.number("session-ttl", kDefaultSessionTtl, kLeastSessionTtl, kMostSessionTtl));

  Limits limits = limitsFrom(line);
  limits.replyMemory = replyMemoryFrom(line, limits.maxResponseBytes);
  ServedStore served = openServedStore(storeArgument(db), limits);
  UserStore users(*served.credentials);
  SessionStore sessions(*served.credentials, sessionLifetime);
  LoginThrottle throttle(throttleSettings);
  HubService service(*served.engine, users, sessions, throttle);

  // The server's threads inherit this mask, so the signals come to sigwait.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  HttpServer server(service, options, logLine);
  std::printf("listening on %s%s\n", describeListenAddress(options.listen, server.port()).c_str(),
              options.tlsCertificatePem.empty() ? "" : " (TLS)");
  std::fflush(stdout);

  int signal = 0;
  sigwait(&stopSignals, &signal);
  logLine(std::string("stopping on ") + (signal == SIGTERM ? "SIGTERM" : "SIGINT"));
  served.engine->interrupt();
  server.stop();
  logLine("stopped");
  return kExitOk;
}

} // namespace monhub
