// What the host says of a hub's answer that it cannot use.
#include <string>

#include <gtest/gtest.h>

#include "exchange_status.h"
#include "hub_connection.h"

namespace {

using moncli::exchangeOf;

const char kHub[] = "the hub at http://h:1";

// Each case passes the same status, 200, so the refusal rests on the text of the answer alone.
TEST(HubConnection, AnAnswerThatIsNotSoapIsNamedForWhatItHolds) {
  struct Case {
    std::string answer;
    std::string problem;
  };
  // Byte positions count from zero. The XML declaration takes 21 bytes and the line end one more,
  // so the DOCTYPE starts at byte 22; the root tag of the second case takes three, so its entity
  // reference starts at byte 3.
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
    const moncli::Exchange exchange = exchangeOf(200, c.answer, kHub);
    EXPECT_EQ(exchange.status, moncli::kExchangeUnreadable) << c.answer;
    EXPECT_EQ(exchange.problem, c.problem);
    // A refused answer is not handed on; the caller gets only the problem text.
    EXPECT_EQ(exchange.answer, "");
  }
}

TEST(HubConnection, ASoapAnswerIsHandedOn) {
  // The prefix is bound to the namespace "u", so acceptance does not depend on a standard SOAP
  // namespace name.
  const std::string answer = "<s:Envelope xmlns:s=\"u\"><s:Body/></s:Envelope>";
  const moncli::Exchange exchange = exchangeOf(200, answer, kHub);
  EXPECT_EQ(exchange.status, 0);
  EXPECT_EQ(exchange.answer, answer);
}

} // namespace
