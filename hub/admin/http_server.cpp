/*
 * libmicrohttpd glue.  A request's body is gathered into its own string
 * (or dropped, once it passes the bound) and the whole request handed to
 * the service when it is complete; the reply's text is handed to
 * libmicrohttpd without a copy.
 */
#include "http_server.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <unistd.h>
#include <vector>

#include <microhttpd.h>

#include "client_address.h"
#include "log_text.h"
#include "soap_envelope.h"

namespace monhub {

namespace {

// Connections above the bound are still taken up to this many more, only to
// be told 503; beyond that libmicrohttpd refuses them.
constexpr unsigned kOverflowConnections = 8;

// What is kept of one request between the calls of onRequest(). The first call allocates it and
// onCompleted() frees it.
struct PendingRequest {
  std::string body;
  bool tooLarge = false;
  bool overLimit = false;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

const char *headerValue(MHD_Connection *connection, const char *name) {
  return MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
}

// Fetches the pointer that onConnection() stored for this connection through its socketState. It
// is null when the descriptor could not be had there.
RequestDeadline::Watched *watchedOf(MHD_Connection *connection) {
  const MHD_ConnectionInfo *info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  return info != nullptr ? static_cast<RequestDeadline::Watched *>(info->socket_context) : nullptr;
}

} // namespace

// In these functions cls is the HttpServer given to MHD_start_daemon. Each connection has its own
// thread, so they run concurrently, and the counters and limits they share are atomics.
struct HttpServer::Callbacks {
  // libmicrohttpd calls this several times for one request: first with the headers alone, then
  // with each piece of the body, and last with an upload size of 0, when the reply is due. A null
  // *requestState marks the first call.
  static MHD_Result onRequest(void *cls, MHD_Connection *connection, const char *url,
                              const char *method, const char * /*version*/, const char *uploadData,
                              size_t *uploadSize, void **requestState) {
    auto *server = static_cast<HttpServer *>(cls);
    auto *pending = static_cast<PendingRequest *>(*requestState);
    if (pending == nullptr) {
      pending = new PendingRequest;
      *requestState = pending;
      // Balanced in onCompleted(); stop() waits for this count to reach 0.
      ++server->activeRequests_;
      // The count already includes this connection: with a limit of 64, the 64th is served and the
      // 65th is marked. The 503 itself waits until the body has been received.
      pending->overLimit = server->openConnections_.load() > server->maxConnections_.load();
      const char *length = headerValue(connection, MHD_HTTP_HEADER_CONTENT_LENGTH);
      // A declared length over the limit is refused before any of the body is gathered. A chunked
      // body declares none, so the pieces are counted below as well.
      if (length != nullptr && std::strtoull(length, nullptr, 10) > server->maxBodyBytes_.load()) {
        pending->tooLarge = true;
        return respond(server, connection, url, method, *pending);
      }
      return MHD_YES;
    }
    // Setting *uploadSize to 0 reports the piece as used up; otherwise libmicrohttpd would offer
    // it again. Pieces of a body that is too large are therefore taken and dropped.
    if (*uploadSize != 0) {
      if (!pending->tooLarge) {
        // With a limit of 1000 and 900 bytes held, a piece of 200 makes 1100 and is refused, while
        // one of 100 just fits.
        if (pending->body.size() + *uploadSize > server->maxBodyBytes_.load()) {
          pending->tooLarge = true;
          // Swapping with an empty string gives the memory back now; clear() could keep the
          // capacity until the request ends.
          std::string().swap(pending->body);
        } else {
          pending->body.append(uploadData, *uploadSize);
        }
      }
      *uploadSize = 0;
      return MHD_YES;
    }
    return respond(server, connection, url, method, *pending);
  }

  // Builds and queues the one reply to a request. It runs after the last piece of the body, or
  // from the first call of onRequest() when the declared length is already too large.
  static MHD_Result respond(HttpServer *server, MHD_Connection *connection, const char *url,
                            const char *method, const PendingRequest &pending) {
    server->deadline_.received(watchedOf(connection));
    Reply reply;
    RequestOutcome outcome;
    std::string address;
    if (const MHD_ConnectionInfo *peer =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS))
      address = clientAddressText(peer->client_addr);
    // A request that is both too large and over the connection limit gets the 413. Neither refusal
    // reaches handle(), but both are still reported through served().
    if (pending.tooLarge) {
      reply = faultReply(413, "request body larger than " +
                                  std::to_string(server->maxBodyBytes_.load()) + " bytes");
    } else if (pending.overLimit) {
      reply = faultReply(503, "too many connections; try again later");
    } else {
      const char *authorization = headerValue(connection, MHD_HTTP_HEADER_AUTHORIZATION);
      reply = server->service_.handle(HubRequest{method, url,
                                                 authorization != nullptr ? authorization : "",
                                                 pending.body, address},
                                      outcome);
    }
    // The reply, with what it holds of the reply memory budget, lives until
    // libmicrohttpd has sent it or dropped the connection.
    const int status = reply.httpStatus;
    // Read before the reply is moved away, and kept because the moved reply may be gone by the
    // time served() needs the size.
    const std::size_t bytes = reply.soap.size();
    // The text must outlive this function, so the reply moves to the heap. Once the response
    // exists it owns the reply and deletes it through the callback; if creation fails, the
    // callback does not run and the reply is deleted here.
    auto *held = new Reply(std::move(reply));
    MHD_Response *response = MHD_create_response_from_buffer_with_free_callback_cls(
        held->soap.size(), held->soap.data(), [](void *cls) { delete static_cast<Reply *>(cls); },
        held);
    if (response == nullptr) {
      delete held;
      return MHD_NO;
    }
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE,
                            HubService::contentTypeFor(url, status));
    if (status == 405)
      MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW,
                              std::string(HubService::methodFor(url)).c_str());
    if (held->retryAfterSeconds > 0)
      MHD_add_response_header(response, MHD_HTTP_HEADER_RETRY_AFTER,
                              std::to_string(held->retryAfterSeconds).c_str());
    MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned int>(status), response);
    // Gives up this function's reference. A queued response is kept by the connection until it is
    // sent, but if queueing failed this frees it together with held, so held must not be used
    // below.
    MHD_destroy_response(response);
    // Counted and logged by the service: never a body or a header, which
    // carry passwords and tokens.
    server->service_.served(ServedRequest{address, method, url, status, bytes,
                                          std::chrono::steady_clock::now() - pending.started,
                                          outcome.user});
    return queued;
  }

  // Runs when a request ends, whether it was answered or broken off. A null state means that
  // onRequest() did not count the request, so lowering the counter then would wrap it below 0.
  static void onCompleted(void *cls, MHD_Connection *connection, void **requestState,
                          MHD_RequestTerminationCode /*code*/) {
    static_cast<HttpServer *>(cls)->deadline_.answered(watchedOf(connection));
    if (*requestState == nullptr)
      return;
    delete static_cast<PendingRequest *>(*requestState);
    *requestState = nullptr;
    --static_cast<HttpServer *>(cls)->activeRequests_;
  }

  // Called once as a connection opens and once as it closes. What is stored in *socketState at the
  // opening is what watchedOf() finds during requests and what is handed back to deadline_ at the
  // close.
  static void onConnection(void *cls, MHD_Connection *connection, void **socketState,
                           MHD_ConnectionNotificationCode code) {
    auto *server = static_cast<HttpServer *>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      ++server->openConnections_;
      server->service_.connectionOpened();
      // The daemon's timeout is the one it started with; a reload's is
      // set on each connection as it opens.
      MHD_set_connection_option(connection, MHD_CONNECTION_OPTION_TIMEOUT,
                                server->idleTimeoutSeconds_.load());
      const MHD_ConnectionInfo *info =
          MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
      *socketState = info != nullptr ? server->deadline_.opened(info->connect_fd) : nullptr;
    } else {
      --server->openConnections_;
      server->service_.connectionClosed();
      server->deadline_.closed(static_cast<RequestDeadline::Watched *>(*socketState));
      *socketState = nullptr;
    }
  }
};

// The order of the members matters: deadline_ is given the escaping log_, and the limits are read
// from options_, so both must be declared before them.
HttpServer::HttpServer(HubService &service, const ServerOptions &options, Log log)
    : service_(service), options_(options),
      // Every line, whatever it holds of a request, escaped in one place.
      log_([log = std::move(log)](const std::string &line) { log(escapedForLog(line)); }),
      deadline_(std::chrono::seconds(options_.requestTimeoutSeconds), log_),
      maxConnections_(options_.maxConnections), maxBodyBytes_(options_.maxBodyBytes),
      idleTimeoutSeconds_(options_.idleTimeoutSeconds) {
  const bool tls = !options_.tlsCertificatePem.empty() || options_.tlsCredentials != nullptr;
  // ITC lets stop() quiesce the listening thread.
  unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_THREAD_PER_CONNECTION | MHD_USE_POLL |
                   MHD_USE_ITC | MHD_USE_ERROR_LOG;
  if (options_.listen.ipv6)
    flags |= MHD_USE_IPv6;
  if (tls) {
    if (MHD_is_feature_supported(MHD_FEATURE_TLS) != MHD_YES)
      throw std::runtime_error("this libmicrohttpd has no TLS support");
    flags |= MHD_USE_TLS;
  }
  std::vector<MHD_OptionItem> moreOptions;
  // The credentials object takes precedence over the two PEM texts when both are given.
  if (options_.tlsCredentials != nullptr) {
    if (MHD_is_feature_supported(MHD_FEATURE_HTTPS_CERT_CALLBACK2) != MHD_YES)
      throw std::runtime_error("this libmicrohttpd cannot ask for the certificate per handshake");
    options_.tlsCredentials->install();
    moreOptions.push_back(
        {MHD_OPTION_HTTPS_CERT_CALLBACK2, 0, TlsCredentials::certificateCallback()});
  } else if (tls) {
    // libmicrohttpd is given pointers into options_, the server's own constant copy, rather than
    // into the caller's options.
    moreOptions.push_back(
        {MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char *>(options_.tlsCertificatePem.c_str())});
    moreOptions.push_back(
        {MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char *>(options_.tlsKeyPem.c_str())});
  }
  if (options_.maxConnectionsPerAddress != 0)
    moreOptions.push_back(
        {MHD_OPTION_PER_IP_CONNECTION_LIMIT, options_.maxConnectionsPerAddress, nullptr});
  moreOptions.push_back({MHD_OPTION_END, 0, nullptr});
  // The socket is bound here rather than by libmicrohttpd, which tells
  // only that it could not start, so that the reason reaches the user.
  const int listener = openListeningSocket(options_.listen);
  // The port argument is 0 because the socket is already bound. With 64 connections configured the
  // daemon takes 72, so the 65th to 72nd can still be told 503. Callbacks may run before this call
  // returns, so they must not rely on daemon_ or port_.
  daemon_ = MHD_start_daemon(
      flags, 0, nullptr, nullptr, &Callbacks::onRequest, this, MHD_OPTION_LISTEN_SOCKET, listener,
      MHD_OPTION_CONNECTION_LIMIT, options_.maxConnections + kOverflowConnections,
      MHD_OPTION_CONNECTION_TIMEOUT, options_.idleTimeoutSeconds, MHD_OPTION_NOTIFY_COMPLETED,
      &Callbacks::onCompleted, this, MHD_OPTION_NOTIFY_CONNECTION, &Callbacks::onConnection, this,
      MHD_OPTION_ARRAY, moreOptions.data(), MHD_OPTION_END);
  if (daemon_ == nullptr) {
    close(listener);
    throw std::runtime_error(std::string("cannot serve on ") +
                             describeListenAddress(options_.listen) +
                             (tls ? ": the TLS library refused the certificate or key"
                                  : ": the HTTP server did not start"));
  }
  // Asked of the socket, since for port 0 the system chooses the number.
  port_ = boundPort(listener);
}

HttpServer::~HttpServer() { stop(); }

void HttpServer::setRequestLimits(unsigned maxConnections, std::size_t maxBodyBytes) {
  // The daemon's own limit is fixed at the start, so the bound can be lowered and raised again but
  // not beyond the starting value: started with 64, a request for 100 gives 64 and one for 32
  // gives 32.
  maxConnections_.store(std::min(maxConnections, options_.maxConnections));
  maxBodyBytes_.store(maxBodyBytes);
}

void HttpServer::setTimeouts(unsigned idleSeconds, unsigned requestSeconds) {
  idleTimeoutSeconds_.store(idleSeconds);
  deadline_.setDeadline(std::chrono::seconds(requestSeconds));
}

void HttpServer::stop(std::chrono::milliseconds gracePeriod) {
  // A null daemon_ means that an earlier call has already stopped the server, as when the
  // destructor follows an explicit stop().
  if (daemon_ == nullptr)
    return;
  // New connections end here while the open ones go on. The listening socket now belongs to this
  // function, which may close it only after the daemon has stopped.
  MHD_socket listener = MHD_quiesce_daemon(daemon_);
  auto deadline = std::chrono::steady_clock::now() + gracePeriod;
  // Looks every 10 ms, so it returns soon after the last request completes; idle connections do
  // not hold it up.
  while (activeRequests_.load() != 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Closes the remaining connections and waits for their threads, so no callback uses this object
  // afterwards.
  MHD_stop_daemon(daemon_);
  daemon_ = nullptr;
  if (listener != MHD_INVALID_SOCKET)
    close(listener);
}

} // namespace monhub
