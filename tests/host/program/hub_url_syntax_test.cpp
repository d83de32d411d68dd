// The syntax of hub URLs, checked before anything is sent.
#include <gtest/gtest.h>

#include "hub_url_syntax.h"

namespace {

TEST(HubUrlSyntax, AcceptsHttpAndHttpsHubs) {
  for (const char *url :
       {"http://127.0.0.1:1920", "https://hub.example.net", "HTTPS://hub.example.net:7443/",
        "http://[::1]:1920", "https://hub-2.example.net:443/base/path",
        "http://127.0.0.1:1920,https://hub.example.net:7443"})
    EXPECT_EQ(moncli::hubUrlProblem(url), "") << url;
}

TEST(HubUrlSyntax, RefusesWhatNoHubAnswers) {
  struct Case {
    const char *url;
    const char *problem;
  };
  const Case cases[] = {
      {"127.0.0.1:1920", "has no scheme; write http://127.0.0.1:1920"},
      {"hub.example.net", "has no scheme"},
      {"ftp://hub.example.net", "has the scheme ftp; a hub speaks http or https"},
      {"http://hub:0", "has the port \"0\"; a port is a number from 1 to 65535"},
      {"http://hub:65536", "has the port \"65536\""},
      {"http://hub:", "has the port \"\""},
      {"http://hub:80x", "has the port \"80x\""},
      {"http://", "has no host"},
      {"http://:1920", "has no host"},
      {"http://[::1", "without its closing ']'"},
      {"http://[::1]x", "text after the IPv6 address"},
      {"http://bob:secret@hub", "holds a user name or password"},
      {"http://hub name", "a character no host name has"},
      {"", "an empty hub URL"},
      // Each URL of a list.
      {"http://hub:1920,", "an empty hub URL"},
      {"http://hub:1920,ftp://other", "has the scheme ftp"},
  };
  for (const Case &c : cases)
    EXPECT_NE(moncli::hubUrlProblem(c.url).find(c.problem), std::string::npos)
        << c.url << ": " << moncli::hubUrlProblem(c.url);
}

} // namespace
