/*
 * Plays the misbehaving clients of a load run against a hub. One cycles through requests that must
 * be refused and checks each refusal, one posts bodies far over the size limit, and one holds
 * connections open while it sends slowly, stays silent or does not read. Each runs until the
 * shared stop flag is set and reports to a HostileTally: requests made, connections the hub cut,
 * and surprises, meaning outcomes other than the expected ones.
 */
#include "hostile_clients.h"

#include <chrono>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "http_exchange.h"
#include "loopback_socket.h"

namespace {

// The pause between two trickled bytes, and also how often a slow client looks at the stop flag
// and waits after a failed connect.
constexpr auto kTrickleStep = std::chrono::milliseconds(300);

// One request that the hub must refuse, with the status it must refuse it with.
struct BadRequest {
  const char *what;
  const char *method; // "GET" or "POST"
  const char *path;
  std::string body;
  bool withToken;
  long expected;
  long alsoRight = 0; // another answer that is right, or 0
};

// The entities nest: a is 10 characters, b is ten times a, c is ten times b, so a single &c; would
// grow to 1000 characters if it were expanded.
std::vector<BadRequest> badRequests() {
  const std::string bomb =
      "<?xml version=\"1.0\"?><!DOCTYPE e [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
      "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
      "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
      "<SOAP-ENV:Body><Query><Statement>SELECT '&c;' AS X FROM Q7SRV.INODESTS</Statement>"
      "</Query></SOAP-ENV:Body></SOAP-ENV:Envelope>";
  // Where a session is not the point of the case, the token is sent, so that the refusal comes
  // from the fault under test and not from a missing login. The runaway query has no end
  // condition, so an answer can come only once the hub stops it.
  return {
      {"GET", "GET", "/soap", "", true, 405},
      {"no session", "POST", "/soap", queryEnvelope("SELECT NODE FROM Q7SRV.INODESTS"), false, 401},
      {"not XML", "POST", "/soap", "SELECT NODE FROM Q7SRV.INODESTS", true, 400},
      {"entity bomb", "POST", "/soap", bomb, true, 400},
      {"a write", "POST", "/soap", queryEnvelope("DELETE FROM Q7SRV.INODESTS"), true, 400},
      {"another table", "POST", "/soap", queryEnvelope("SELECT * FROM users"), true, 400},
      {"two statements", "POST", "/soap",
       queryEnvelope("SELECT NODE FROM Q7SRV.INODESTS; SELECT 1"), true, 400},
      {"overlong statement", "POST", "/soap",
       queryEnvelope("SELECT NODE FROM Q7SRV.INODESTS WHERE NODE = '" + std::string(20000, 'x') +
                     "'"),
       true, 400},
      {"runaway query", "POST", "/soap",
       queryEnvelope("WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r) "
                     "SELECT count(*) AS N FROM r"),
       true, 500},
      {"no such endpoint", "POST", "/elsewhere", "<x/>", true, 404},
      {"wrong password", "POST", "/login",
       "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
       "<SOAP-ENV:Body><Login><User>loader</User><Password>guess</Password></Login>"
       "</SOAP-ENV:Body></SOAP-ENV:Envelope>",
       false, 401, 429}, // the guesser is soon told to wait
  };
}

// The length is announced apart from the body, which lets a caller send the headers at once and
// hold the body back while the hub waits for the promised bytes.
std::string requestHead(const HubTarget &hub, std::size_t contentLength) {
  return "POST /soap HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\n"
         "Authorization: Bearer " +
         hub.token + "\r\nContent-Length: " + std::to_string(contentLength) + "\r\n\r\n";
}

} // namespace

// Clients on several threads may share a tally, hence the lock. After 20 entries further ones are
// dropped, which bounds the list when every request goes wrong.
void HostileTally::surprise(const std::string &what) {
  std::lock_guard<std::mutex> hold(lock);
  if (surprises.size() < 20)
    surprises.push_back(what);
}

void runMalformedClient(const HubTarget &hub, const std::atomic<bool> &stop, HostileTally &tally) {
  const std::vector<BadRequest> requests = badRequests();
  HttpExchange client;
  for (std::size_t i = 0; !stop; ++i) {
    const BadRequest &bad = requests[i % requests.size()];
    const std::string url = hub.url + bad.path;
    const HttpReply reply = std::string(bad.method) == "GET"
                                ? client.get(url)
                                : client.post(url, bad.body, bad.withToken ? hub.token : "");
    ++tally.requests;
    // A refusal is right only if it arrived, has an accepted status and carries a fault in its
    // body. A wrong password, for instance, may get 401 or 429.
    if (!reply.answered || (reply.status != bad.expected && reply.status != bad.alsoRight) ||
        reply.body.find("Fault") == std::string::npos)
      tally.surprise(std::string(bad.what) + ": HTTP " + std::to_string(reply.status) + " " +
                     reply.why);
  }
}

void runOversizedClient(const HubTarget &hub, std::size_t maxBody, const std::atomic<bool> &stop,
                        HostileTally &tally) {
  const std::string body(maxBody * 4, 'x');
  while (!stop) {
    HttpExchange client(true);
    const HttpReply reply = client.post(hub.url + "/soap", body, hub.token);
    ++tally.requests;
    // Two outcomes are right: a 413, or no answer because the connection broke while the body was
    // still on its way. The second is counted as cut off.
    if (reply.answered && reply.status != 413)
      tally.surprise("oversized body: HTTP " + std::to_string(reply.status));
    else if (!reply.answered)
      ++tally.cutOff;
  }
}

void runSlowClient(const HubTarget &hub, Slowness slowness, const std::atomic<bool> &stop,
                   HostileTally &tally) {
  const std::string query = queryEnvelope(
      "SELECT NODE, PRODUCT, VERSION, Q7ONLINE FROM Q7SRV.INODESTS WHERE NODE LIKE '*'");
  while (!stop) {
    const int fd =
        testsupport::connectToLoopback(hub.port, slowness == Slowness::kNonReader ? 4096 : 0);
    // A failed connect is not counted as a request, and the pause keeps the loop from spinning
    // while the hub cannot be reached.
    if (fd < 0) {
      tally.surprise("cannot connect");
      std::this_thread::sleep_for(kTrickleStep);
      continue;
    }
    ++tally.requests;
    // What is left to send one byte at a time. It stays empty for the silent client and the
    // non-reader, which then just hold the connection.
    std::string trickle;
    switch (slowness) {
    case Slowness::kTrickledHeaders:
      trickle = requestHead(hub, query.size()) + query;
      break;
    case Slowness::kTrickledBody:
      testsupport::sendAll(fd, requestHead(hub, query.size()));
      trickle = query;
      break;
    case Slowness::kSilent:
      break;
    case Slowness::kNonReader:
      testsupport::sendAll(fd, requestHead(hub, query.size()) + query);
      break;
    }
    std::size_t next = 0;
    bool cut = false;
    while (!stop && !cut) {
      std::this_thread::sleep_for(kTrickleStep);
      // One byte goes out per step, so 400 bytes take about 120 seconds. A failed send means the
      // connection is gone; once everything is sent, the loop goes on only to watch for the hub
      // closing it.
      if (next < trickle.size() && !testsupport::sendAll(fd, trickle.substr(next++, 1)))
        cut = true;
      cut = cut || testsupport::closedByPeer(fd);
    }
    // A connection that ends because the run stops is not counted as cut off, but its socket is
    // closed all the same.
    if (cut)
      ++tally.cutOff;
    close(fd);
  }
}
