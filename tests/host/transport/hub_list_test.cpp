// The URLs of a --hub setting, as requests and sessions read them.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hub_failover.h"
#include "hub_identity.h"

namespace {

TEST(HubList, SplitsAtCommasAndNormalisesEachUrl) {
  struct Case {
    std::string setting;
    std::vector<std::string> urls;
  };
  const Case cases[] = {
      {"http://127.0.0.1:1920", {"http://127.0.0.1:1920"}},
      {"http://127.0.0.1:1920/", {"http://127.0.0.1:1920"}},
      {"https://a:1920/,https://b:1920//", {"https://a:1920", "https://b:1920"}},
      // Blanks around a URL, as a shell variable may hold them.
      {" https://a:1920 ,\thttps://b:1920 ", {"https://a:1920", "https://b:1920"}},
      // Empty items are left out, never read as a URL of their own.
      {"https://a:1920,,https://b:1920,", {"https://a:1920", "https://b:1920"}},
      {"", {}},
      {" , ", {}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(moncli::hubMembers(c.setting), c.urls) << c.setting;
    std::string joined;
    for (const std::string &url : c.urls)
      joined += (joined.empty() ? "" : ",") + url;
    EXPECT_EQ(moncli::hubIdentity(c.setting), joined) << c.setting;
    EXPECT_EQ(moncli::HubList(c.setting).text(), joined) << c.setting;
  }
}

TEST(HubList, AnEmptyListAsksNoHub) {
  moncli::HubList hubs(" , ");
  const moncli::HubPost post = hubs.post("/soap", "", "", moncli::HttpLimits{}, {});
  EXPECT_FALSE(post.answered);
  EXPECT_EQ(post.problem, "no hub URL given");
}

} // namespace
