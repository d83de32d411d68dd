// Which hub a URL names: the spellings of one hub meet in one identity, and
// a single URL finds the session of a list that holds it.
#include <string>

#include <gtest/gtest.h>

#include "hub_identity.h"

namespace {

struct IdentityCase {
  const char *given;
  const char *identity;
};

const IdentityCase kIdentities[] = {
    // One URL
    {"http://127.0.0.1:1920", "http://127.0.0.1:1920"},
    {"http://127.0.0.1:1920/", "http://127.0.0.1:1920"},
    {"HTTP://Hub.Example.ORG:1920//", "http://hub.example.org:1920"},
    {"https://hub.example.org", "https://hub.example.org:443"},
    {"http://localhost/", "http://localhost:80"},
    {"https://[::1]:1921/", "https://[::1]:1921"},
    {"https://hub.example.org/monitoring/", "https://hub.example.org:443/monitoring"},
    // A list: members normalised, in their order, a repeated one once
    {"http://127.0.0.1:1920/, https://B.example:1921",
     "http://127.0.0.1:1920,https://b.example:1921"},
    {"https://b.example,https://a.example,https://B.example:443/",
     "https://b.example:443,https://a.example:443"},
    {",http://127.0.0.1:1920,,", "http://127.0.0.1:1920"},
    // No URL: left for the checks that refuse it, without trailing slashes
    {"127.0.0.1:1920/", "127.0.0.1:1920"},
    {"", ""},
};

TEST(HubIdentity, SpellingsOfOneHubMeet) {
  for (const IdentityCase &c : kIdentities)
    EXPECT_EQ(moncli::hubIdentity(c.given), c.identity) << c.given;
}

struct MatchCase {
  const char *requested;
  const char *stored;
  moncli::HubMatch match;
};

const MatchCase kMatches[] = {
    {"http://127.0.0.1:1920/", "http://127.0.0.1:1920", moncli::HubMatch::Same},
    {"https://b.example,https://a.example", "https://a.example:443,https://b.example:443",
     moncli::HubMatch::Same},
    // A single member finds its list; a part of a list of several does not
    {"https://a.example", "https://a.example:443,https://b.example:443", moncli::HubMatch::Member},
    {"https://a.example,https://b.example",
     "https://a.example:443,https://b.example:443,"
     "https://c.example:443",
     moncli::HubMatch::None},
    // Another host, port, scheme or path is another hub
    {"http://127.0.0.1:1921", "http://127.0.0.1:1920", moncli::HubMatch::None},
    {"https://127.0.0.1:1920", "http://127.0.0.1:1920", moncli::HubMatch::None},
    {"http://localhost:1920", "http://127.0.0.1:1920", moncli::HubMatch::None},
    {"https://a.example/x", "https://a.example:443", moncli::HubMatch::None},
    // A list never finds a single URL's session by that URL
    {"https://a.example,https://b.example", "https://a.example:443", moncli::HubMatch::None},
    {"", "https://a.example:443", moncli::HubMatch::None},
};

TEST(HubIdentity, ARequestFindsTheSessionOfItsHub) {
  for (const MatchCase &c : kMatches)
    EXPECT_EQ(moncli::matchHub(c.requested, c.stored), c.match) << c.requested << " / " << c.stored;
}

} // namespace
