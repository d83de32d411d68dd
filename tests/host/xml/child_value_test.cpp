// parseChildValueFromSoapResponse: the NM child of HOSTADDR, whether it is
// an element of the answer or markup inside the cell's (escaped) text.
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "cli_host.h"
#include "rowset_status.h"

namespace {

using namespace moncli;

// One answer and what the parser must make of it. An empty optional means that the out pointer
// stays null; an empty string is a value that was found, as in empty_child. The name also becomes
// part of the test's name, so it must be unique and hold only letters, digits and underscores.
struct Case {
  const char *name;
  std::string text;
  int status;
  std::optional<std::string> value;
};

// Wraps rows as a query answer. The malformed and doctype cases pass their text bare, since they
// are refused before any row matters.
std::string answer(const std::string &rows) {
  return "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
         "<SOAP-ENV:Body><QueryResponse><Rowset>" +
         rows + "</Rowset></QueryResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// A failure names the case (and gtest reads no padding bytes of it).
void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

class ChildValueCases : public testing::TestWithParam<Case> {};

TEST_P(ChildValueCases, FindsTheFirstChildText) {
  const Case &c = GetParam();
  // Must start as null: the function refuses an out pointer that already holds something.
  char *value = nullptr;
  EXPECT_EQ(parseChildValueFromSoapResponse("HOSTADDR", "NM", c.text.c_str(), &value), c.status);
  if (c.value) {
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(std::string(value), *c.value);
  } else {
    // Holds for refusals and for an absent child alike; the status tells them apart.
    EXPECT_EQ(value, nullptr);
  }
  // The text belongs to the caller, who releases it with free; free does nothing for null.
  std::free(value);
}

// Escaped markup is decoded twice. In entity_in_name the first pass turns the cell into an NM
// element around a&amp;b, and the second gives a&b. A cell whose text is not well formed, as in
// cell_text_not_markup, counts as having no child and not as a malformed answer.
INSTANTIATE_TEST_SUITE_P(
    Answers, ChildValueCases,
    testing::Values(
        // The hub's own form: escaped markup in the cell.
        Case{"escaped_cell",
             answer("<Row><HOSTADDR>tcp:10.0.0.5:7341&lt;NM&gt;host5&lt;/NM&gt;</HOSTADDR></"
                    "Row>"),
             kParseOk, "host5"},
        Case{"child_element", answer("<Row><HOSTADDR>ip<NM>h1</NM></HOSTADDR></Row>"), kParseOk,
             "h1"},
        Case{"first_parent_wins",
             answer("<Row><HOSTADDR>&lt;NM&gt;a&lt;/NM&gt;</HOSTADDR></Row>"
                    "<Row><HOSTADDR>&lt;NM&gt;b&lt;/NM&gt;</HOSTADDR></Row>"),
             kParseOk, "a"},
        Case{"first_child_wins", answer("<Row><HOSTADDR><NM>x</NM><NM>y</NM></HOSTADDR></Row>"),
             kParseOk, "x"},
        Case{"empty_child", answer("<Row><HOSTADDR>&lt;NM&gt;&lt;/NM&gt;</HOSTADDR></Row>"),
             kParseOk, ""},
        Case{"entity_in_name",
             answer("<Row><HOSTADDR>&lt;NM&gt;a&amp;amp;b&lt;/NM&gt;</HOSTADDR></Row>"), kParseOk,
             "a&b"},
        // Absent: status 0, no value.
        Case{"no_parent", answer("<Row><NODE>n</NODE></Row>"), kParseOk, std::nullopt},
        Case{"no_child", answer("<Row><HOSTADDR>tcp:10.0.0.5:7341</HOSTADDR></Row>"), kParseOk,
             std::nullopt},
        Case{"child_only_outside_parent", answer("<Row><HOSTADDR>x</HOSTADDR><NM>n</NM></Row>"),
             kParseOk, std::nullopt},
        Case{"cell_text_not_markup", answer("<Row><HOSTADDR>&lt;NM&gt;unclosed</HOSTADDR></Row>"),
             kParseOk, std::nullopt},
        // Refused.
        Case{"malformed", "<Row><HOSTADDR>x</Row>", kParseMalformed, std::nullopt},
        Case{"doctype", "<!DOCTYPE r [<!ENTITY e \"x\">]><HOSTADDR><NM>&e;</NM></HOSTADDR>",
             kParseDoctypeRefused, std::nullopt}),
    [](const testing::TestParamInfo<Case> &pinfo) { return std::string(pinfo.param.name); });

TEST(ChildValue, RefusesBadArguments) {
  char *value = nullptr;
  // Well formed and with a child to find, so each refusal below comes from the one bad argument.
  const char *text = "<HOSTADDR><NM>x</NM></HOSTADDR>";
  EXPECT_EQ(parseChildValueFromSoapResponse(nullptr, "NM", text, &value), kParseBadArguments);
  EXPECT_EQ(parseChildValueFromSoapResponse("HOSTADDR", "NM", nullptr, &value), kParseBadArguments);
  EXPECT_EQ(parseChildValueFromSoapResponse("HOSTADDR", "NM", text, nullptr), kParseBadArguments);
  char preset[] = "old";
  // A pointer that is already set is refused and left as it was, so a caller's earlier text is
  // neither lost nor freed.
  value = preset;
  EXPECT_EQ(parseChildValueFromSoapResponse("HOSTADDR", "NM", text, &value), kParseBadArguments);
  EXPECT_EQ(value, preset);
}

} // namespace
