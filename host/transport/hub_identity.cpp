// Which hub a URL names (see hub_identity.h).
#include "hub_identity.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "curl_library.h"

namespace moncli {
namespace {

std::string withoutTrailingSlashes(std::string_view url) {
  while (!url.empty() && url.back() == '/')
    url.remove_suffix(1);
  return std::string(url);
}

// curl's text of one part of handle, or "" when it has none.
std::string urlPart(const CurlLibrary &curl, CURLU *handle, CURLUPart part, unsigned flags) {
  char *text = nullptr;
  if (curl.urlGet(handle, part, &text, flags) != CURLUE_OK || text == nullptr)
    return "";
  std::string copy = text;
  // curl leaves the string to its caller, who must release it with curl's own free; the copy is
  // made first because text is gone afterwards.
  curl.free(text);
  return copy;
}

} // namespace

// Any step that fails falls back to the given text less its trailing slashes, so callers get no
// error from here. An http URL with host HUB and no port comes back with host hub and port 80; the
// path keeps its case.
std::string normalizedHubUrl(std::string_view url) {
  std::string problem;
  const CurlLibrary *curl = curlLibrary(problem);
  const std::string text(url);
  // Without a scheme curl would guess one; such a text is no hub URL.
  if (curl == nullptr || text.find("://") == std::string::npos)
    return withoutTrailingSlashes(url);
  // The deleter carries the library pointer because curl's functions are reached through it.
  struct Release {
    const CurlLibrary *curl;
    void operator()(CURLU *handle) const { curl->urlCleanup(handle); }
  };
  std::unique_ptr<CURLU, Release> handle(curl->url(), Release{curl});
  if (!handle || curl->urlSet(handle.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
    return withoutTrailingSlashes(url);
  std::string host = urlPart(*curl, handle.get(), CURLUPART_HOST, 0);
  // With this flag curl reports the scheme's default port when the URL names none; without it the
  // part would be empty and the URL would stay unnormalised.
  const std::string port = urlPart(*curl, handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  std::transform(host.begin(), host.end(), host.begin(), [](char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  });
  if (host.empty() || port.empty() ||
      curl->urlSet(handle.get(), CURLUPART_HOST, host.c_str(), 0) != CURLUE_OK ||
      curl->urlSet(handle.get(), CURLUPART_PORT, port.c_str(), 0) != CURLUE_OK)
    return withoutTrailingSlashes(url);
  const std::string normal = urlPart(*curl, handle.get(), CURLUPART_URL, 0);
  return withoutTrailingSlashes(normal.empty() ? url : normal);
}

std::vector<std::string> hubMembers(std::string_view list) {
  std::vector<std::string> members;
  while (true) {
    const std::size_t comma = list.find(',');
    std::string_view member = list.substr(0, comma);
    // Blanks around a member, as a shell variable may hold them.
    while (!member.empty() && (member.front() == ' ' || member.front() == '\t'))
      member.remove_prefix(1);
    while (!member.empty() && (member.back() == ' ' || member.back() == '\t'))
      member.remove_suffix(1);
    if (!member.empty()) {
      std::string normal = normalizedHubUrl(member);
      // Compared after normalising, so two spellings of one URL count once and the first keeps its
      // place in the order.
      if (std::find(members.begin(), members.end(), normal) == members.end())
        members.push_back(std::move(normal));
    }
    if (comma == std::string_view::npos)
      return members;
    // A trailing comma leaves an empty list here; one more round skips it and returns.
    list.remove_prefix(comma + 1);
  }
}

std::string hubIdentity(std::string_view list) {
  std::string identity;
  for (const std::string &member : hubMembers(list))
    identity += (identity.empty() ? "" : ",") + member;
  return identity;
}

HubMatch matchHub(std::string_view requested, std::string_view stored) {
  std::vector<std::string> asked = hubMembers(requested);
  std::vector<std::string> held = hubMembers(stored);
  // Two empty lists would compare equal below and pass for the same hub.
  if (asked.empty() || held.empty())
    return HubMatch::None;
  std::sort(asked.begin(), asked.end());
  std::sort(held.begin(), held.end());
  if (asked == held)
    return HubMatch::Same;
  // This works one way only: b asked against a stored a,b is Member, but a,b asked against a
  // stored b is None. The binary search relies on held being sorted above.
  if (asked.size() == 1 && std::binary_search(held.begin(), held.end(), asked.front()))
    return HubMatch::Member;
  return HubMatch::None;
}

} // namespace moncli
