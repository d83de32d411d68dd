// What the host says of a hub's answer that it cannot use.
#include <string>

#include <gtest/gtest.h>

#include "exchange_status.h"
#include "hub_connection.h"
#include "steering_characters.h"

namespace {

using moncli::exchangeOf;

// Names the hub at the start of each problem text, so the expected texts below repeat it word for
// word.
const char kHub[] = "the hub at http://h:1";

TEST(HubConnection, AnAnswerThatIsNotSoapIsNamedForWhatItHolds) {
  struct Case {
    std::string answer;
    std::string problem;
  };
  // Byte positions count from 0. The XML declaration takes 21 bytes and the line break one more,
  // so the DOCTYPE is at byte 22; in the second answer the reference follows the three bytes of
  // the opening tag and is at byte 3.
  const Case cases[] = {
      // An entity bomb: its DOCTYPE is what moncli refuses.
      {"<?xml version=\"1.0\"?>\n<!DOCTYPE E [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;\">]>"
       "<E>&b;</E>",
       "the hub at http://h:1 answered with a DOCTYPE at byte 22, which moncli refuses: a DOCTYPE "
       "can declare entities"},
      {"<E>&nbsp;</E>",
       "the hub at http://h:1 answered with a reference to an undeclared entity at byte 3, which "
       "moncli refuses"},
      {"HTTP/1.1 502 Bad Gateway",
       "the hub at http://h:1 answered with text that is not well formed XML (text outside the "
       "root element at byte 0)"},
      {"<html><body>502</body></html>",
       "the hub at http://h:1 answered with something that is not SOAP"},
  };
  for (const Case &c : cases) {
    // The HTTP status is 200 throughout, so the body alone makes the exchange unreadable.
    const moncli::Exchange exchange = exchangeOf(200, c.answer, kHub);
    EXPECT_EQ(exchange.status, moncli::kExchangeUnreadable) << c.answer;
    EXPECT_EQ(exchange.problem, c.problem);
    // The unusable text is not handed on; callers get the problem in its place.
    EXPECT_EQ(exchange.answer, "");
  }
}

TEST(HubConnection, ASoapAnswerIsHandedOn) {
  // The envelope's namespace is just u and it still passes. Status 0 stands for success here, not
  // the HTTP 200, and the answer comes back unchanged.
  const std::string answer = "<s:Envelope xmlns:s=\"u\"><s:Body/></s:Envelope>";
  const moncli::Exchange exchange = exchangeOf(200, answer, kHub);
  EXPECT_EQ(exchange.status, 0);
  EXPECT_EQ(exchange.answer, answer);
}

// A hub's fault text is shown in the host's message after 099E: a character
// that could steer the terminal shows as its bytes, as ASCII controls do.
TEST(HubConnection, AFaultTextShowsNoCharacterThatSteersTheTerminal) {
  // Puts the text in as raw bytes, not as character references, so the character itself has to
  // pass through the parser into the message.
  const auto faultWith = [](const std::string &text) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
           "<SOAP-ENV:Body><SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><faultstring>" +
           text + "</faultstring></SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>";
  };
  const std::string refused = "the hub at http://h:1 refused the request (HTTP 500): ";
  for (const SteeringCharacter &c : kSteeringCharacters) {
    const moncli::Exchange exchange =
        exchangeOf(500, faultWith(std::string("x") + c.utf8 + "y"), kHub);
    // For a fault the status is the HTTP one, unlike the unreadable answers above.
    EXPECT_EQ(exchange.status, 500) << c.name;
    // The x and y show that only the character between them is replaced.
    EXPECT_EQ(exchange.problem, refused + "x" + c.printable + "y") << c.name;
  }
  // The other side of the rule: these must come through unchanged, so escaping too much fails as
  // well.
  for (const char *shown : kShownCharacters) {
    const std::string text = std::string("x") + shown + "y";
    EXPECT_EQ(exchangeOf(500, faultWith(text), kHub).problem, refused + text);
  }
  // A tab counts as a control and shows as \x09, while the plain space before the escape stays.
  EXPECT_EQ(exchangeOf(500, faultWith("tab\there \x1b[2J"), kHub).problem,
            refused + "tab\\x09here \\x1b[2J");
}

} // namespace
