/*
 * The syntax of a hub's URL, checked before anything is asked of a hub, so
 * that a slip of the keyboard is told as one and not as a hub that refuses
 * the user:
 *
 *   http://HOST[:PORT][/PATH]   https://HOST[:PORT][/PATH]
 *
 * HOST a name or an IPv4 address, or an IPv6 address in brackets; PORT
 * 1-65535; the scheme in any case.  No user or password in the URL (they
 * would stay in the shell's history; login asks for them).  A list of hubs
 * to try in turn is written with ',' between the URLs, and each is checked.
 */
#ifndef MONCLI_HUB_URL_SYNTAX_H
#define MONCLI_HUB_URL_SYNTAX_H

#include <string>

namespace moncli {

// What is wrong with the URL (or with one URL of the list), or "" when
// nothing is.  The text names the URL and says how to write it.
std::string hubUrlProblem(const std::string &urls);

} // namespace moncli

#endif
