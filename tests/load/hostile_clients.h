/*
 * Clients that mean the hub no good, for the load tests: requests that are
 * malformed, refused or runaway, bodies past the size limit, and
 * connections that trickle, stall or never read.  Each runs in a thread of
 * its own until stop is set, and tallies what the hub did with it.
 */
#ifndef TESTS_LOAD_HOSTILE_CLIENTS_H
#define TESTS_LOAD_HOSTILE_CLIENTS_H

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

struct HubTarget {
  std::string url; // http://127.0.0.1:PORT
  int port = 0;
  std::string token;
};

struct HostileTally {
  std::atomic<long> requests{0}; // requests sent, or connections opened
  std::atomic<long> cutOff{0};   // connections the hub closed on the client
  std::mutex lock;
  std::vector<std::string> surprises; // answers other than the expected ones
  void surprise(const std::string &what);
};

// Cycles through bad requests, each of which has one right answer (400,
// 401, 404, 405, 500 for a runaway query; a wrong password 401 or, once
// the hub makes the guesser wait, 429); anything else is a surprise.
void runMalformedClient(const HubTarget &hub, const std::atomic<bool> &stop, HostileTally &tally);

// POSTs bodies four times the hub's limit: 413, or the connection closed
// before the body was all sent.
void runOversizedClient(const HubTarget &hub, std::size_t maxBody, const std::atomic<bool> &stop,
                        HostileTally &tally);

enum class Slowness {
  kTrickledHeaders, // the request's headers one byte at a time
  kTrickledBody,    // a body announced whole and sent one byte at a time
  kSilent,          // a connection that never sends anything
  kNonReader,       // a good query whose answer is never read
};

// Holds one slow connection at a time, opening another when the hub
// closes it.
void runSlowClient(const HubTarget &hub, Slowness slowness, const std::atomic<bool> &stop,
                   HostileTally &tally);

#endif
