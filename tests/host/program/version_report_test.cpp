// The version that moncli --version takes from a hub's GET /version answer:
// only a plain version text reaches the terminal or the JSON.
#include <gtest/gtest.h>

#include "version_report.h"

namespace {

std::string answer(const std::string &body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SOAP-ENV:Envelope "
         "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>" +
         body + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

TEST(VersionInAnswer, TakesOnlyAPlainVersionText) {
  struct Case {
    std::string body;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      // Versions
      {"<VersionResponse><Version>1.0.0</Version></VersionResponse>", "1.0.0"},
      {"<VersionResponse><Version>2.1.0-rc1+build.7~x_y</Version></VersionResponse>",
       "2.1.0-rc1+build.7~x_y"},
      // Texts that are no version: a terminal escape, markup, blanks, too long, empty
      {"<VersionResponse><Version>1.0&#x1b;[2J</Version></VersionResponse>", std::nullopt},
      {"<VersionResponse><Version>&lt;b&gt;1&lt;/b&gt;</Version></VersionResponse>", std::nullopt},
      {"<VersionResponse><Version>1.0 beta</Version></VersionResponse>", std::nullopt},
      {"<VersionResponse><Version>" + std::string(65, '1') + "</Version></VersionResponse>",
       std::nullopt},
      {"<VersionResponse><Version>" + std::string(64, '1') + "</Version></VersionResponse>",
       std::string(64, '1')},
      {"<VersionResponse><Version></Version></VersionResponse>", std::nullopt},
      // Answers without one
      {"<VersionResponse/>", std::nullopt},
      {"<HealthResponse/>", std::nullopt},
      {"<SOAP-ENV:Fault><faultcode>SOAP-ENV:Client</faultcode><faultstring>no</faultstring>"
       "</SOAP-ENV:Fault>",
       std::nullopt},
  };
  for (const Case &c : cases)
    EXPECT_EQ(moncli::versionInAnswer(answer(c.body)), c.expected) << c.body;
  EXPECT_EQ(moncli::versionInAnswer("not xml <"), std::nullopt);
  EXPECT_EQ(moncli::versionInAnswer(""), std::nullopt);
}

} // namespace
