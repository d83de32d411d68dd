// One hub behind several URLs (see hub_failover.h).
#include "hub_failover.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "hub_identity.h"
#include "problem_report.h"
#include "ras1.h"
#include "soap_answer.h"
#include "xml_document.h"

namespace moncli {
namespace {

// The host's trace records of this file: one unit, one routine (askHubs).
// The blocks follow the facility's contract (ras1.h); the level is taken
// once a request, as the plug-ins' routines take theirs.
const RAS1_UnitBlock kTraceUnit = {400,
                                   {0, 0, 0},
                                   2,
                                   {"hub_failover.cpp", sizeof "hub_failover.cpp" - 1},
                                   {__DATE__, sizeof __DATE__ - 1},
                                   {__TIME__, sizeof __TIME__ - 1},
                                   {"1.0", 3},
                                   {"*", 1},
                                   {0, 0},
                                   nullptr};
// Starts at 1 while the block's cached values start at 0, so the first traceLevel() finds a
// mismatch and asks RAS1_Sync.
int32_t g_traceStamp = 1;
RAS1_TraceBlock g_askHubs = {
    &kTraceUnit, "askHubs", sizeof "askHubs" - 1, __LINE__, &g_traceStamp, RAS1_FLAGS_DEFAULT,
    0,           0,         {0, 0, 0, 0, 0}};

// The acquire load of the cached stamp keeps the read of the cached level from moving ahead of the
// comparison.
int traceLevel() {
  if (__atomic_load_n(&g_askHubs.cachedStamp, __ATOMIC_ACQUIRE) ==
      __atomic_load_n(&g_traceStamp, __ATOMIC_RELAXED))
    return __atomic_load_n(&g_askHubs.cachedLevel, __ATOMIC_RELAXED);
  return RAS1_Sync(&g_askHubs);
}

// A hub that a request may move on from: it was not reached, or it said
// that it is busy.
bool movesOn(const HttpAnswer &answer) {
  // Any other HTTP status, even a 500, is final, and so is a failure such as a bad certificate or
  // a connection that broke midway.
  return answer.answered ? answer.status == 503 : answer.failure == HttpFailure::Unreachable;
}

std::string busyProblem(const std::string &url, const HttpAnswer &answer) {
  const std::string reason = faultTextOf(answer.body);
  return "the hub at " + url + " cannot serve now (HTTP 503)" +
         (reason.empty() ? std::string() : ": " + printable(reason));
}

// round counts from 1. A Retry-After wins over the backoff: 2 seconds give 2000 ms. Without one
// the wait doubles from 500 ms to 1000, then 2000. The shift stops at 10, and kMaxRetryWaitMs
// bounds both results.
long waitBeforeRound(int round, long shortestRetryAfterSeconds) {
  if (shortestRetryAfterSeconds >= 0)
    return std::min(kMaxRetryWaitMs, shortestRetryAfterSeconds * 1000);
  return std::min(kMaxRetryWaitMs, 500L << std::min(round - 1, 10));
}

} // namespace

std::string noAnswerProblem(const std::string &url, const HttpAnswer &answer) {
  switch (answer.failure) {
  case HttpFailure::Unreachable:
    return "no answer from " + url + ": " + printable(answer.problem);
  case HttpFailure::Certificate:
    return "the certificate of the hub at " + url +
           " could not be verified: " + printable(answer.problem) +
           "; if the hub's certificate or the CA that signed it is one of your own, name that "
           "certificate with --cacert FILE or MONCLI_CACERT";
  case HttpFailure::CaFile:
    return "cannot use the CA certificates named by --cacert or MONCLI_CACERT for the hub at " +
           url + ": " + printable(answer.problem);
  case HttpFailure::Tls:
    return "no TLS connection with the hub at " + url + ": " + printable(answer.problem);
  // These have no advice of their own to add, so they share the general wording below the switch.
  case HttpFailure::None:
  case HttpFailure::TooLarge:
  case HttpFailure::NoLibrary:
  case HttpFailure::Broken:
    break;
  }
  return "cannot get an answer from the hub at " + url + ": " + printable(answer.problem);
}

HubList::HubList(std::string_view setting)
    : m_urls(hubMembers(setting)), m_text(hubIdentity(setting)) {}

// Asks the hubs in turn until one gives a final answer or a failure that must not be passed on.
// Moving to the next hub within a round needs no permission; only asking a busy hub again depends
// on retries.repeatable.
HubPost HubList::post(std::string_view path, std::string_view body, const std::string &bearerToken,
                      const HttpLimits &limits, const HubRetries &retries) {
  const int level = traceLevel();
  const bool traced = (level & (RAS1_DETAIL | RAS1_FLOW)) != 0;
  const bool tracedErrors = (level & (RAS1_DETAIL | RAS1_FLOW | RAS1_ERROR)) != 0;
  // A string_view need not end in a null, which the %s of the trace call needs.
  const std::string pathText(path);
  HubPost post;
  if (m_urls.empty()) {
    post.problem = "no hub URL given";
    return post;
  }
  // The hubs of this round: all, from the one that answered last; in a
  // later round only those that said they were busy (the others were not
  // reached a moment ago and would cost a connect timeout again).
  std::vector<std::size_t> round;
  // With three URLs and m_current at 1, the order is 1, 2, 0.
  for (std::size_t k = 0; k < m_urls.size(); ++k)
    round.push_back((m_current + k) % m_urls.size());
  // Indexed by the hub's place in m_urls, not by the order of asking, so a later round overwrites
  // a hub's earlier message.
  std::vector<std::string> problems(m_urls.size());
  // Two retries make three rounds; a negative count is taken as none.
  const int rounds = 1 + (retries.repeatable ? std::max(0, retries.retries) : 0);
  for (int n = 0; n < rounds && !round.empty(); ++n) {
    std::vector<std::size_t> busy;
    long shortestRetryAfter = -1;
    for (const std::size_t i : round) {
      const std::string &url = m_urls[i];
      if (traced)
        RAS1_Printf(&g_askHubs, __LINE__, "asking %s%s (round %d of %d)", url.c_str(),
                    pathText.c_str(), n + 1, rounds);
      // Each attempt replaces the previous answer, so after the loops post.answer is that of the
      // last hub asked.
      post.answer = postXml(url + pathText, body, bearerToken, limits);
      post.url = url;
      if (!movesOn(post.answer)) {
        if (post.answer.answered) {
          // The next post starts with this hub, which spares it the wait for hubs that were down
          // or busy.
          m_current = i;
          post.answered = true;
          if (traced)
            RAS1_Printf(&g_askHubs, __LINE__, "%s answered HTTP %ld", url.c_str(),
                        post.answer.status);
          return post;
        }
        // The request may have reached this hub before the failure, or its TLS identity is in
        // doubt, so no other hub is asked.
        post.problem = noAnswerProblem(url, post.answer);
        if (tracedErrors)
          RAS1_Printf(&g_askHubs, __LINE__, "%s", post.problem.c_str());
        return post;
      }
      if (post.answer.answered) {
        problems[i] = busyProblem(url, post.answer);
        busy.push_back(i);
        // The shortest wait named by any busy hub sets the pause; -1 means that none has named one
        // yet.
        if (post.answer.retryAfterSeconds >= 0 &&
            (shortestRetryAfter < 0 || post.answer.retryAfterSeconds < shortestRetryAfter))
          shortestRetryAfter = post.answer.retryAfterSeconds;
      } else {
        problems[i] = noAnswerProblem(url, post.answer);
      }
      if (tracedErrors)
        RAS1_Printf(&g_askHubs, __LINE__, "%s; %s", problems[i].c_str(),
                    i == round.back() ? "no hub left to ask" : "asking the next hub");
    }
    // Hubs that were not reached drop out here, but their messages stay in problems for the final
    // report. If none was busy, the loop ends.
    round = busy;
    // No pause after the last round, as nothing would follow it.
    if (!round.empty() && n + 1 < rounds) {
      const long waitMs = waitBeforeRound(n + 1, shortestRetryAfter);
      if (traced)
        RAS1_Printf(&g_askHubs, __LINE__, "every hub reached is busy; asking again in %ld ms",
                    waitMs);
      std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    }
  }
  // Nothing but 503s and hubs out of reach: each hub's last word.
  if (m_urls.size() == 1) {
    post.problem = problems[0];
  } else {
    post.problem = "no hub of " + m_text + " could answer";
    for (const std::string &problem : problems)
      post.problem += "; " + problem;
  }
  // If the last hub asked said 503, it was still busy when the loop ended, so all the rounds were
  // used and the count is exact.
  if (rounds > 1 && post.answer.answered)
    post.problem += " (asked " + std::to_string(rounds) + " times)";
  return post;
}

} // namespace moncli
