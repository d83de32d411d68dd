/*
 * What login and logout share in their exchanges with the hub: the limits
 * of an exchange, and the check that a hub URL may carry a password or a
 * session token.
 */
#ifndef MONCLI_SESSION_EXCHANGE_H
#define MONCLI_SESSION_EXCHANGE_H

#include <string>

#include "http_client.h"
#include "settings.h"

namespace moncli {

// The run's limits, with the answer capped: a login answer is small.
HttpLimits loginHttpLimits(const Settings &settings);

// Why url may not carry a password or token, or "" when it may.
std::string unsafeHubUrl(const std::string &url);

} // namespace moncli

#endif
