/*
 * The SIGHUP flag and its handler.
 */
#include "hangup_request.h"

#include <signal.h>
#include <string.h>

#include <atomic>

namespace ras1 {
namespace {

// Carries a SIGHUP from the handler to ordinary code: the handler stores 1 and takeHangupRequest
// swaps it for 0, so several signals before one take merge into a single request.
std::atomic<int> hangupPending{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

void onHangup(int) { hangupPending.store(1, std::memory_order_relaxed); }

} // namespace

int installHangupHandler() {
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = onHangup;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  return sigaction(SIGHUP, &action, nullptr);
}

bool takeHangupRequest() {
  // The load spares the common case a write to shared memory; the exchange lets only one of
  // several racing threads win the request.
  return hangupPending.load(std::memory_order_relaxed) != 0 &&
         hangupPending.exchange(0, std::memory_order_relaxed) != 0;
}

} // namespace ras1
