// The syntax of a hub's URL (see hub_url_syntax.h).
#include "hub_url_syntax.h"

#include <cctype>
#include <strings.h>

#include "problem_report.h"

namespace moncli {
namespace {

// The cast keeps a byte above 127 from reaching isalnum as a negative value, for which its
// behaviour is undefined.
bool isHostCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

// The digit test refuses signs and spaces that stol would accept, and the length limit keeps stol
// from throwing on overflow. Leading zeros count towards the five characters: "00080" passes,
// "000080" does not.
bool isPort(const std::string &text) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const long port = std::stol(text);
  return port >= 1 && port <= 65535;
}

// HOST[:PORT] of the URL; "" when it is sound.
std::string authorityProblem(const std::string &authority) {
  // Tested before the split at ':', or "user:pw@host" would be reported as a bad port "pw@host".
  if (authority.find('@') != std::string::npos)
    return "holds a user name or password; give the user to moncli login instead";
  std::string host = authority;
  std::string port;
  bool hasPort = false;
  if (!authority.empty() && authority[0] == '[') {
    const std::size_t close = authority.find(']');
    // A close of 1 is "[]", an address with nothing in it.
    if (close == std::string::npos || close == 1)
      return "has an IPv6 address without its closing ']'";
    host = authority.substr(1, close - 1);
    if (host.find_first_not_of("0123456789abcdefABCDEF:.") != std::string::npos)
      return "has a bracketed host that is no IPv6 address";
    const std::string after = authority.substr(close + 1);
    if (!after.empty() && after[0] != ':')
      return "has text after the IPv6 address";
    // Kept apart from port so that a bare trailing colon, as in "[::1]:", still reaches isPort and
    // is refused as empty.
    hasPort = !after.empty();
    port = hasPort ? after.substr(1) : "";
  } else {
    // The first colon ends the host, so an IPv6 address without brackets fails: "fe80::1" gives
    // the port ":1".
    const std::size_t colon = authority.find(':');
    if (colon != std::string::npos) {
      host = authority.substr(0, colon);
      port = authority.substr(colon + 1);
      hasPort = true;
    }
    if (host.empty())
      return "has no host";
    for (char c : host)
      if (!isHostCharacter(c))
        return "has a host name with a character no host name has";
  }
  if (hasPort && !isPort(port))
    return "has the port \"" + port + "\"; a port is a number from 1 to 65535";
  return "";
}

std::string oneUrlProblem(const std::string &url) {
  const std::size_t separator = url.find("://");
  if (separator == std::string::npos) {
    if (url.empty())
      return "an empty hub URL";
    return "the hub URL \"" + printable(url) + "\" has no scheme; write http://" + printable(url) +
           " or https://" + printable(url);
  }
  const std::string scheme = url.substr(0, separator);
  if (strcasecmp(scheme.c_str(), "http") != 0 && strcasecmp(scheme.c_str(), "https") != 0)
    return "the hub URL \"" + printable(url) + "\" has the scheme " + printable(scheme) +
           "; a hub speaks http or https";
  const std::size_t pathStart = url.find_first_of("/?#", separator + 3);
  const std::string authority = url.substr(separator + 3, pathStart - (separator + 3));
  const std::string problem = authorityProblem(authority);
  if (!problem.empty())
    return "the hub URL \"" + printable(url) + "\" " + problem;
  return "";
}

} // namespace

// Stops at the first URL with a problem. An empty list, a doubled comma or a trailing one yields
// an empty piece, which oneUrlProblem refuses.
std::string hubUrlProblem(const std::string &urls) {
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = urls.find(',', from);
    const std::string problem = oneUrlProblem(urls.substr(from, comma - from));
    if (!problem.empty())
      return problem;
    if (comma == std::string::npos)
      return "";
    // At most urls.size(), where substr still returns "" and does not throw.
    from = comma + 1;
  }
}

} // namespace moncli
