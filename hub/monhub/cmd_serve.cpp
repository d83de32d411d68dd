/*
 * monhub serve DB
 */
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <pthread.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "commands.h"
#include "credential_store.h"
#include "exit_codes.h"
#include "http_server.h"
#include "hub_limits_options.h"
#include "login_throttle_options.h"
#include "observability_options.h"
#include "pg_credentials.h"
#include "pg_store_layout.h"
#include "reply_memory_option.h"
#include "serve_config.h"
#include "serve_options.h"
#include "service_notify.h"
#include "sqlite_credentials.h"
#include "store_argument.h"
#include "store_figures.h"
#include "store_schema.h"
#include "tls_credentials.h"
#include "tls_files.h"

namespace monhub {

std::string serveHelp() {
  return "usage: monhub serve [DB] [options]\n"
         "       monhub serve [DB] [options] --check-config\n\n"
         "Serves the hub store DB to moncli: SOAP over HTTP at /soap for a logged-in\n"
         "session, and /login, /logout and /session.  Prints \"listening on HOST:PORT\"\n"
         "once it serves, logs one line per request on standard error (never a\n"
         "password or token), and stops cleanly on SIGTERM or SIGINT.  DB may be\n"
         "given in the configuration file instead (store = DB).  SIGHUP reloads the\n"
         "TLS certificate and key, --max-connections (up to its value at start),\n"
         "--max-body, --idle-timeout, --request-timeout, --session-ttl and\n"
         "--log-format from the same files; the rest takes a restart.\n\n"
         "options:\n" +
         serveOptionsHelp(OptionUse::Serve) +
         "  --check-config        check the configuration, the TLS files and the\n"
         "                        store, then exit: 0 when they are good, 2 with\n"
         "                        the reason when not\n";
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

// Every line on standard error goes through the one log, in the form
// --log-format sets (request_log.h).
HubLog &serveLog() {
  static HubLog log(STDERR_FILENO);
  return log;
}

void logLine(const std::string &line) { serveLog().message(line); }

ServerOptions serverOptionsFrom(const CommandLine &line) {
  ServerOptions options;
  std::string listen = line.option("listen").value_or("127.0.0.1:1920");
  std::string error;
  auto address = parseListenAddress(listen, error);
  if (!address)
    throw UsageError(line.whereOf("listen") + error);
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

namespace {

// Everything serve is told, read and checked before it opens the store
// (and again, whole, on SIGHUP).
struct ServeSettings {
  CommandLine line;
  std::string configPath; // "" for none
  std::string store;
  ServerOptions server;
  LoginThrottleSettings throttle;
  std::int64_t sessionLifetime = 0;
  Limits limits;
  ObservabilitySettings observability;
};

// Options a reload takes; every other one, and the store, take a restart.
const char *const kReloadable[] = {"config",          "tls-cert",        "tls-key",
                                   "max-connections", "max-body",        "idle-timeout",
                                   "log-format",      "request-timeout", "session-ttl"};

// Takes flag out of args (before a "--"); whether it was there.
bool takeFlag(Args &args, const std::string &flag) {
  for (auto at = args.begin(); at != args.end() && *at != "--"; ++at)
    if (*at == flag) {
      args.erase(at);
      return true;
    }
  return false;
}

ServeSettings serveSettingsFrom(const Args &args) {
  const std::vector<std::string> names = serveOptionNames(OptionUse::Serve);
  ServeSettings settings{CommandLine(args, names), "", "", {}, {}, 0, {}, {}};
  CommandLine &line = settings.line;
  settings.configPath = serveConfigPathOf(line);
  std::string storeWhere;
  if (!settings.configPath.empty())
    storeWhere = readServeConfig(settings.configPath, names, line);
  if (line.positionalCount() == 0)
    throw UsageError("missing DB: give the store as an argument or as \"store = DB\" in the "
                     "configuration file");
  line.expectPositionals({"DB"});
  settings.store = line.positional(0);
  try {
    storeArgument(settings.store);
  } catch (const UsageError &e) {
    throw UsageError(storeWhere.empty() ? e.what() : storeWhere + ": " + e.what());
  }
  settings.server = serverOptionsFrom(line);
  settings.throttle = loginThrottleSettingsFrom(line);
  settings.sessionLifetime = static_cast<std::int64_t>(
      line.number("session-ttl", kDefaultSessionTtl, kLeastSessionTtl, kMostSessionTtl));
  settings.limits = limitsFrom(line);
  settings.limits.replyMemory = replyMemoryFrom(line, settings.limits.maxResponseBytes);
  settings.observability = observabilitySettingsFrom(line);
  return settings;
}

// monhub serve --check-config: the store is opened as the engine opens it
// (read-only), so a check never converts or repairs it.
int checkServeConfig(const Args &args) {
  try {
    const ServeSettings settings = serveSettingsFrom(args);
    // As the server's TLS library will load them, beyond OpenSSL's checks.
    if (!settings.server.tlsCertificatePem.empty())
      TlsCredentials(settings.server.tlsCertificatePem, settings.server.tlsKeyPem);
    const StoreAddress store = storeArgument(settings.store);
    if (store.postgres()) {
      pg::Connection check = pg::Connection::open(store.text);
      pg::checkIsStore(check, storeName(store));
    } else {
      Engine::open(store.text, settings.limits);
    }
    std::printf("configuration good: %s, store %s\n",
                settings.configPath.empty() ? "no configuration file" : settings.configPath.c_str(),
                storeName(store).c_str());
    return kExitOk;
  } catch (const std::exception &e) {
    std::fprintf(stderr, "monhub serve: %s\n", e.what());
    return kExitUsage;
  }
}

// What a reload applies, in order, each with the new settings; the first
// that throws refuses the reload, and those before it have changed
// nothing that cannot be put back (the TLS pair is first and the only one
// that can fail).  A setting made reloadable (the log format, say) is a
// hook added in runServe.
using ReloadHook = std::function<void(const ServeSettings &next)>;

// The options a reload leaves as they were, by name, when next changed
// them.
std::string restartOnlyChanges(const ServeSettings &now, const ServeSettings &next) {
  std::string changed;
  auto note = [&changed](const std::string &name) {
    changed += (changed.empty() ? "" : ", ") + name;
  };
  if (next.store != now.store)
    note("store");
  for (const std::string &name : serveOptionNames(OptionUse::Serve)) {
    if (std::find(std::begin(kReloadable), std::end(kReloadable), name) != std::end(kReloadable))
      continue;
    if (now.line.option(name) != next.line.option(name))
      note(name);
  }
  return changed;
}

void reload(const Args &args, const ServeSettings &now, const std::vector<ReloadHook> &hooks,
            const std::string &status) {
  service::notifyReloading();
  try {
    ServeSettings next = serveSettingsFrom(args);
    for (const ReloadHook &hook : hooks)
      hook(next);
    const std::string later = restartOnlyChanges(now, next);
    // What takes a restart is compared with what the hub started with,
    // so that every reload names it until the hub is restarted.
    logLine("reloaded" + (now.configPath.empty() ? std::string() : " " + now.configPath) +
            (later.empty() ? "" : "; changed but taking a restart: " + later));
  } catch (const std::exception &e) {
    logLine(std::string("reload refused, serving on as before: ") + e.what());
  }
  service::notifyReady(status);
}

} // namespace

int runServe(const Args &givenArgs) {
  Args args = givenArgs;
  if (takeFlag(args, "--check-config"))
    return checkServeConfig(args);

  mallopt(M_ARENA_MAX, kMallocArenas); // before any thread is started
  ServeSettings settings = serveSettingsFrom(args);

  std::unique_ptr<TlsCredentials> credentials;
  if (!settings.server.tlsCertificatePem.empty()) {
    credentials = std::make_unique<TlsCredentials>(settings.server.tlsCertificatePem,
                                                   settings.server.tlsKeyPem);
    settings.server.tlsCredentials = credentials.get();
  }

  ServedStore served = openServedStore(storeArgument(settings.store), settings.limits);
  UserStore users(*served.credentials);
  SessionStore sessions(*served.credentials, settings.sessionLifetime);
  LoginThrottle throttle(settings.throttle);
  HubService service(*served.engine, users, sessions, throttle);
  HubMetrics metrics(settings.limits.replyMemory,
                     storeFiguresReader(storeArgument(settings.store)));
  serveLog().setFormat(settings.observability.logFormat);
  service.observe(&metrics, &serveLog(), settings.observability.metrics);

  // The server's threads inherit this mask, so the signals come to sigwait.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  HttpServer server(service, settings.server, logLine);
  const std::string listening = "listening on " +
                                describeListenAddress(settings.server.listen, server.port()) +
                                (credentials ? " (TLS)" : "");
  std::printf("%s\n", listening.c_str());
  std::fflush(stdout);
  service::notifyReady(listening);

  std::vector<ReloadHook> reloadHooks;
  reloadHooks.emplace_back([&credentials](const ServeSettings &next) {
    const bool tls = !next.server.tlsCertificatePem.empty();
    if (tls != (credentials != nullptr))
      throw std::runtime_error("TLS cannot be turned on or off by a reload; restart monhub");
    if (tls)
      credentials->replace(next.server.tlsCertificatePem, next.server.tlsKeyPem);
  });
  reloadHooks.emplace_back(
      [&server, started = settings.server.maxConnections](const ServeSettings &next) {
        if (next.server.maxConnections > started)
          logLine("--max-connections above " + std::to_string(started) +
                  " (its value at start) takes a restart; serving at most that many");
        server.setRequestLimits(next.server.maxConnections, next.server.maxBodyBytes);
        server.setTimeouts(next.server.idleTimeoutSeconds, next.server.requestTimeoutSeconds);
      });
  reloadHooks.emplace_back(
      [&sessions](const ServeSettings &next) { sessions.setLifetime(next.sessionLifetime); });
  // The log's form takes the next line; who may read /metrics takes a
  // restart.
  reloadHooks.emplace_back(
      [](const ServeSettings &next) { serveLog().setFormat(next.observability.logFormat); });

  int signal = 0;
  for (;;) {
    sigwait(&signals, &signal);
    if (signal != SIGHUP)
      break;
    reload(args, settings, reloadHooks, listening);
  }
  service::notifyStopping();
  logLine(std::string("stopping on ") + (signal == SIGTERM ? "SIGTERM" : "SIGINT"));
  served.engine->interrupt();
  server.stop();
  logLine("stopped");
  return kExitOk;
}

} // namespace monhub
