/*
 * What login, logout and status share in their exchanges with the hub: the
 * limits of an exchange, the check that a hub may be sent a password or a
 * session token, the POST that tries the members of a hub list in turn,
 * and the reading of the small answers these endpoints give.
 */
#ifndef MONCLI_SESSION_EXCHANGE_H
#define MONCLI_SESSION_EXCHANGE_H

#include <string>
#include <string_view>

#include "http_client.h"
#include "hub_failover.h"
#include "settings.h"

namespace moncli {

// The run's limits, with the answer capped: a login answer is small.
HttpLimits loginHttpLimits(const Settings &settings);

// Why the hub (a URL or a list, hub_identity.h) may not be sent a password
// or token, or "" when it may: each member is an http or https URL, and
// plain http only to loopback.
std::string unsafeHubUrl(const std::string &hub);

// POSTs body to path ("/login") at the members of hub as hub_failover.h
// says: on from a member out of reach or busy, asked again after 503 as
// retries allow.  member is set to the URL that answered (or was tried
// last); without an answer, answered is false and problem says why for
// the user ("no answer from URL: ...", the hub's reason for being busy).
HttpAnswer postToHub(const std::string &hub, const char *path, std::string_view body,
                     const std::string &token, const HttpLimits &limits, const HubRetries &retries,
                     std::string &member);

// The text of the first element named name in an answer; "" when none.
std::string answerField(const std::string &answer, const char *name);

// Unix seconds as local time, "2026-12-25 14:00:00 UTC".
std::string formatTime(long long seconds);

} // namespace moncli

#endif
