/*
 * Which hub a URL names, as sessions see it.
 *
 * A hub is named by one URL or by a list of URLs separated by commas, the
 * members of one hub that a client may fail over between; a login to it is
 * valid at each member.  Its identity is the list with each member
 * normalised: scheme and host in lower case, the default port written out
 * (80 for http, 443 for https), trailing slashes dropped.  Members keep the
 * order they were given in, since that is the order they are tried in.
 *
 * A request finds the session of its hub when the identities are equal as
 * sets of members; a request naming one URL also finds the session of a
 * list holding that URL (the latest such login when there are several).
 */
#ifndef MONCLI_HUB_IDENTITY_H
#define MONCLI_HUB_IDENTITY_H

#include <string>
#include <string_view>
#include <vector>

namespace moncli {

// One URL normalised; a text that is no URL comes back without its
// trailing slashes, for the checks that refuse it to name.
std::string normalizedHubUrl(std::string_view url);

// The normalised members of a hub list, empty ones left out.
std::vector<std::string> hubMembers(std::string_view list);

// The members joined by commas: the key of the hub's session.
std::string hubIdentity(std::string_view list);

enum class HubMatch { None, Member, Same };

// How the hub of a request relates to the hub of a stored session; both
// are identities (hubIdentity).
HubMatch matchHub(std::string_view requested, std::string_view stored);

} // namespace moncli

#endif
