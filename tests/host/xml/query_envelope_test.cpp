// What the host lets go out as a query, and what it takes for a SOAP answer.
#include <string>

#include <gtest/gtest.h>

#include "query_envelope.h"

namespace {

// Places a statement, as it stands, inside a fixed query envelope and checks which ones
// checkQueryEnvelope lets through. Accepted statements have their markup characters written as
// entities, while the refused ones would change the envelope's structure or cannot be read as
// plain character data. A separate test covers looksLikeSoapEnvelope, which judges an answer by
// its first element.
std::string envelopeOf(const std::string &statement) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">\n"
         "<SOAP-ENV:Body><Query><Statement>" +
         statement + "</Statement></Query></SOAP-ENV:Body>\n</SOAP-ENV:Envelope>\n";
}

TEST(QueryEnvelope, AcceptsCharacterData) {
  const char *const accepted[] = {
      ("SELECT NODE, PRODUCT, VERSION, Q7ONLINE FROM Q7SRV.INODESTS WHERE NODE LIKE '*' AND "
       "(PRODUCT = 'HW' OR PRODUCT = 'RJ' OR PRODUCT = 'PV')"),
      "SELECT NODE FROM Q7SRV.INODESTS WHERE HOSTADDR LIKE '*&lt;NM&gt;h&amp;1&lt;/NM&gt;*'",
      "SELECT 'it''s' FROM Q7SRV.INODESTS"};
  for (const char *statement : accepted) {
    std::string problem;
    EXPECT_TRUE(moncli::checkQueryEnvelope(envelopeOf(statement), problem)) << problem;
  }
}

// Nothing is escaped on the way in, so the split statement yields a balanced envelope with two
// Statement elements. A check for well-formed XML alone would let it pass.
TEST(QueryEnvelope, RefusesMarkupAndBadText) {
  const char *const refused[] = {
      "",                                        // empty
      "SELECT 1 WHERE A < 2",                    // raw <
      "SELECT 'AT&T'",                           // bare &
      "SELECT 1</Statement><Statement>SELECT 2", // a second statement
      "SELECT <b>1</b>",                         // markup
      "SELECT <![CDATA[1]]>",                    // CDATA
      "SELECT &ext;",                            // entity
  };
  for (const char *statement : refused) {
    std::string problem;
    EXPECT_FALSE(moncli::checkQueryEnvelope(envelopeOf(statement), problem)) << statement;
    EXPECT_FALSE(problem.empty());
  }
  std::string problem;
  EXPECT_FALSE(moncli::checkQueryEnvelope("<Envelope><Body/></Envelope>", problem));
}

TEST(QueryEnvelope, RecognisesSoapAnswers) {
  EXPECT_TRUE(moncli::looksLikeSoapEnvelope("<?xml version=\"1.0\"?>\n<SOAP-ENV:Envelope x=\"\">"));
  // A byte order mark, a blank and a comment may precede the root, and its prefix is free.
  EXPECT_TRUE(moncli::looksLikeSoapEnvelope("\xEF\xBB\xBF <!-- c --> <s:Envelope>"));
  EXPECT_TRUE(moncli::looksLikeSoapEnvelope("<Envelope/>"));
  EXPECT_FALSE(moncli::looksLikeSoapEnvelope(""));
  EXPECT_FALSE(moncli::looksLikeSoapEnvelope("garbage"));
  EXPECT_FALSE(moncli::looksLikeSoapEnvelope("<html><body>502 Bad Gateway</body></html>"));
  // The whole local name has to match, not just its beginning.
  EXPECT_FALSE(moncli::looksLikeSoapEnvelope("<EnvelopeX>"));
  EXPECT_FALSE(moncli::looksLikeSoapEnvelope("<?xml version=\"1.0\""));
}

} // namespace
