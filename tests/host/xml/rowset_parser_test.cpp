// parseSoapResponseIntoArray on real answers: what it hands over and when
// it refuses.
#include <climits>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_host.h"
#include "rowset_parser.h"
#include "rowset_status.h"

namespace {

using namespace moncli;

using Rows = std::vector<std::vector<std::string>>;

// Feeds SOAP answers to parseSoapResponseIntoArray and compares the status, the rows and the
// untouched outputs with what is expected. Most texts are built by rowset, which wraps its rows
// through envelope, while the cases about XML syntax spell out a bare document. The parameterized
// cases go through parse, which copies the returned table into vectors and frees it, so the
// comparisons work on plain values. The single tests at the end cover the problem text, argument
// checks, table size limits and very large or deeply nested input.
std::string envelope(const std::string &body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
         "<SOAP-ENV:Body>" +
         body + "</SOAP-ENV:Body></SOAP-ENV:Envelope>\n";
}

// The columns and rows attributes are constants, whatever rows are passed in. Cases that expect
// two rows from an answer saying rows="0", or three columns from one saying columns="2", thus show
// that the table's shape comes from the Row elements and the caller's column count. Only truncated
// varies, since it decides between kParseOk and kParseRowLimit.
std::string rowset(const std::string &rows, const char *truncated = "false") {
  return envelope(std::string("<QueryResponse><Rowset columns=\"2\" rows=\"0\" truncated=\"") +
                  truncated + "\">" + rows + "</Rowset></QueryResponse>");
}

// Result of one parse call. The values member keeps the address of a table that parse has already
// released, so it serves for the comparison with nullptr and must not be read through.
struct Parsed {
  int status;
  int rowCount;
  char **values;
  Rows rows;
};

// Starts with a zero count and a null table, because the parser refuses outputs that are already
// set. The caller owns what comes back: every cell is a block of its own, and the pointer table is
// another, freed last. On failure the count stays 0, so the loop is skipped and free receives a
// null pointer, which it ignores.
Parsed parse(const std::string &text, int columns) {
  Parsed parsed{0, 0, nullptr, {}};
  parsed.status =
      parseSoapResponseIntoArray(text.c_str(), &parsed.rowCount, columns, &parsed.values);
  for (int r = 0; r < parsed.rowCount; ++r) {
    std::vector<std::string> row;
    for (int c = 0; c < columns; ++c) {
      // Cells lie row by row in one flat table: with 2 columns, row 1 column 0 is at index 2.
      char *cell = parsed.values[r * columns + c];
      // An absent cell has to arrive as an empty string, not as a null pointer. The check does not
      // stop the test, so the next line guards against building a string from null.
      EXPECT_NE(cell, nullptr) << "row " << r << " column " << c;
      row.emplace_back(cell ? cell : "");
      std::free(cell);
    }
    parsed.rows.push_back(row);
  }
  std::free(parsed.values);
  return parsed;
}

// One row of the tables below. The name becomes the suffix of the test's name, so gtest needs it
// unique within its group and made of letters, digits and underscores. The columns member is the
// count asked of the parser, which may differ from the cells in the text.
struct Case {
  const char *name;
  std::string text;
  int columns;
  int status;
  Rows rows;
};

// A failure names the case (and gtest reads no padding bytes of it).
void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

class RowsetParserCases : public testing::TestWithParam<Case> {};

// Rows are compared whatever the status is: an answer cut by the hub still hands over the rows it
// has, while the refusing cases expect none.
TEST_P(RowsetParserCases, HandsOverExactlyTheRows) {
  const Case &c = GetParam();
  const Parsed parsed = parse(c.text, c.columns);
  EXPECT_EQ(parsed.status, c.status);
  EXPECT_EQ(parsed.rows, c.rows);
  // No rows means no table at all, even when the answer is well formed and the status is kParseOk.
  if (c.rows.empty()) {
    EXPECT_EQ(parsed.values, nullptr);
  }
}

const std::string kTwoRows = "<Row><NODE>n1</NODE><PRODUCT>HW</PRODUCT></Row>"
                             "<Row><NODE>n2</NODE><PRODUCT>PV</PRODUCT></Row>";

// A stray or undeclared reference gives kParseDoctypeRefused, not kParseMalformed, which is why
// AT&T and a mismatched tag differ in status. An ampersand inside a comment, CDATA section or
// processing instruction is no reference and passes. A Fault element ahead of the rowset decides
// the result, but one inside a Row is an ordinary cell. In cut_short, the text before the first
// row takes 194 bytes, so 200 bytes end right after the '<' that opens the first cell.
INSTANTIATE_TEST_SUITE_P(
    Answers, RowsetParserCases,
    testing::Values(
        // Well formed
        Case{"two_rows", rowset(kTwoRows), 2, kParseOk, {{"n1", "HW"}, {"n2", "PV"}}},
        Case{"empty_rowset", rowset(""), 2, kParseOk, {}},
        Case{"self_closed_rowset",
             envelope("<QueryResponse><Rowset/></QueryResponse>"),
             4,
             kParseOk,
             {}},
        Case{"entities_decoded",
             rowset("<Row><A>tcp:10.0.0.5:7341&lt;NM&gt;h5&lt;/NM&gt;</A>"
                    "<B>R&amp;D &#x41;&#66; &quot;q&apos;</B></Row>"),
             2,
             kParseOk,
             {{"tcp:10.0.0.5:7341<NM>h5</NM>", "R&D AB \"q'"}}},
        Case{"null_and_blank_cells", rowset("<Row><A/><B> </B></Row>"), 2, kParseOk, {{"", " "}}},
        Case{"cdata_and_nested_text",
             rowset("<Row><A><![CDATA[<x>&]]></A><B>a<i>b</i>c</B></Row>"),
             2,
             kParseOk,
             {{"<x>&", "abc"}}},
        Case{"utf8_kept",
             rowset("<Row><A>Zürich</A><B>東京</B></Row>"),
             2,
             kParseOk,
             {{"Zürich", "東京"}}},
        Case{"line_ends_normalised",
             rowset("<Row><A>a\r\nb</A><B>c</B></Row>"),
             2,
             kParseOk,
             {{"a\nb", "c"}}},
        Case{"other_prefix_and_elements_ignored",
             "<s:Envelope xmlns:s=\"u\"><s:Body><Rowset><Info>x</Info>"
             "<Row><A>1</A><B>2</B></Row></Rowset></s:Body></s:Envelope>",
             2,
             kParseOk,
             {{"1", "2"}}},
        Case{"first_rowset_only",
             envelope("<Rowset><Row><A>1</A></Row></Rowset><Rowset><Row><A>2</A></Row></Rowset>"),
             1,
             kParseOk,
             {{"1"}}},
        // More and fewer columns than asked
        Case{"extra_cells_ignored", rowset(kTwoRows), 1, kParseOk, {{"n1"}, {"n2"}}},
        Case{"missing_cells_empty",
             rowset(kTwoRows),
             3,
             kParseOk,
             {{"n1", "HW", ""}, {"n2", "PV", ""}}},
        Case{"ragged_rows",
             rowset("<Row><A>1</A></Row><Row><A>2</A><B>3</B><C>4</C></Row>"),
             2,
             kParseOk,
             {{"1", ""}, {"2", "3"}}},
        // Cut by the hub
        Case{
            "truncated", rowset(kTwoRows, "true"), 2, kParseRowLimit, {{"n1", "HW"}, {"n2", "PV"}}},
        Case{"truncated_empty", rowset("", "true"), 2, kParseRowLimit, {}},
        // Faults
        Case{"fault",
             envelope("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Client</faultcode>"
                      "<faultstring>statement refused</faultstring></SOAP-ENV:Fault>"),
             2,
             kParseFault,
             {}},
        Case{"fault_before_rowset",
             envelope("<SOAP-ENV:Fault/><Rowset>" + kTwoRows + "</Rowset>"),
             2,
             kParseFault,
             {}},
        Case{"fault_named_cell_is_data",
             rowset("<Row><Fault>x</Fault></Row>"),
             1,
             kParseOk,
             {{"x"}}},
        // No rowset
        Case{"no_rowset", envelope("<QueryResponse/>"), 2, kParseNoRowset, {}},
        Case{"login_answer",
             envelope("<LoginResponse><Token>t</Token></LoginResponse>"),
             1,
             kParseNoRowset,
             {}},
        // Malformed
        Case{"empty_text", "", 2, kParseMalformed, {}},
        Case{"not_xml", "HTTP/1.1 500 oops", 2, kParseMalformed, {}},
        Case{"cut_short", rowset(kTwoRows).substr(0, 200), 2, kParseMalformed, {}},
        Case{"mismatched_tag", rowset("<Row><A>1</B></Row>"), 1, kParseMalformed, {}},
        Case{"bare_ampersand", rowset("<Row><A>AT&T</A></Row>"), 1, kParseDoctypeRefused, {}},
        // Entities and DOCTYPE refused
        Case{"doctype",
             "<!DOCTYPE x [<!ENTITY e \"boom\">]>" + rowset("<Row><A>&e;</A></Row>"),
             1,
             kParseDoctypeRefused,
             {}},
        Case{"external_entity",
             "<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>" +
                 rowset("<Row><A>&e;</A></Row>"),
             1,
             kParseDoctypeRefused,
             {}},
        Case{"undeclared_entity", rowset("<Row><A>&nbsp;</A></Row>"), 1, kParseDoctypeRefused, {}},
        Case{"amp_in_comment_is_text",
             rowset("<!-- a & b --><Row><A>1</A></Row>"),
             1,
             kParseOk,
             {{"1"}}},
        // Sections of each kind, one inside another's text, with references
        // between them: each '&' is judged by the section it stands in.
        Case{"amps_among_many_sections",
             rowset("<!-- <? & --><Row><A>&amp;</A></Row><?p & ?><Row><A><![CDATA[&]]>&lt;</A>"
                    "</Row><!-- & --><Row><A>&#38;</A></Row>"),
             1,
             kParseOk,
             {{"&"}, {"&<"}, {"&"}}},
        Case{"bare_amp_after_the_last_section",
             rowset("<!-- & --><Row><A><![CDATA[&]]></A></Row><?p & ?><Row><A>a & b</A></Row>"),
             1,
             kParseDoctypeRefused,
             {}}),
    [](const testing::TestParamInfo<Case> &pinfo) { return std::string(pinfo.param.name); });

// What XML allows around and inside a rowset besides plain rows, read as
// XML reads it.
INSTANTIATE_TEST_SUITE_P(
    WellFormedMarkup, RowsetParserCases,
    testing::Values(
        Case{"byte_order_mark_and_declaration",
             "\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8' standalone='yes' ?>"
             "<Rowset><Row><A>1</A></Row></Rowset>",
             1,
             kParseOk,
             {{"1"}}},
        Case{"comments_and_instructions_everywhere",
             "<!-- a -->\n<?style x?><Rowset><?p?><Row><!-- b --><A>1<!-- c -->2<?q r?></A>"
             "</Row><!----></Rowset><!-- after --><?after?>\n",
             1,
             kParseOk,
             {{"12"}}},
        Case{"prefixed_rows_and_cells",
             "<x:Rowset xmlns:x='u'><x:Row><x:A>1</x:A><y:B>2</y:B></x:Row></x:Rowset>",
             2,
             kParseOk,
             {{"1", "2"}}},
        Case{"truncated_written_with_a_reference",
             "<Rowset truncated='&#116;rue'><Row><A>1</A></Row></Rowset>",
             1,
             kParseRowLimit,
             {{"1"}}},
        Case{"truncated_must_be_exactly_true",
             "<Rowset truncated=\" true\"><Row><A>1</A></Row></Rowset>",
             1,
             kParseOk,
             {{"1"}}},
        Case{"line_ends_in_cdata_and_by_reference",
             "<Rowset><Row><A><![CDATA[a\rb\r\nc]]></A><B>x&#13;y&#10;z</B></Row></Rowset>",
             2,
             kParseOk,
             {{"a\nb\nc", "x\ry\nz"}}},
        Case{"characters_beyond_the_basic_plane",
             "<Rowset><Row><A>&#x1F600;\xF0\x9F\x98\x80</A></Row></Rowset>",
             1,
             kParseOk,
             {{"\xF0\x9F\x98\x80\xF0\x9F\x98\x80"}}},
        Case{"cells_split_by_references_and_markup",
             "<Rowset><Row><A>a&amp;b<i/>c<![CDATA[d]]>e&lt;</A></Row></Rowset>",
             1,
             kParseOk,
             {{"a&bcde<"}}},
        Case{"rows_nested_deeper_are_not_rows",
             "<Rowset><Group><Row><A>no</A></Row></Group><Row><A>yes</A></Row></Rowset>",
             1,
             kParseOk,
             {{"yes"}}},
        Case{"fault_reason_with_markup",
             "<Fault><faultstring>bad <b>SQL</b> &amp; more</faultstring></Fault>",
             1,
             kParseFault,
             {}},
        Case{"blanks_end_tags_and_attributes",
             "<Rowset  a = \"1\"\tb='2' ><Row\n><A >1</A\n></Row ></Rowset >",
             1,
             kParseOk,
             {{"1"}}}),
    [](const testing::TestParamInfo<Case> &pinfo) { return std::string(pinfo.param.name); });

// What XML 1.0 does not allow, each refused.
INSTANTIATE_TEST_SUITE_P(
    NotWellFormed, RowsetParserCases,
    testing::Values(
        Case{"duplicate_attribute", "<Rowset a='1' a='2'/>", 1, kParseMalformed, {}},
        Case{"lt_in_attribute_value", "<Rowset a='<'/>", 1, kParseMalformed, {}},
        Case{"attribute_without_blank", "<Rowset a='1'b='2'/>", 1, kParseMalformed, {}},
        Case{"unquoted_attribute", "<Rowset a=1/>", 1, kParseMalformed, {}},
        Case{"attribute_without_value", "<Rowset a/>", 1, kParseMalformed, {}},
        Case{"text_before_the_root", "x<Rowset/>", 1, kParseMalformed, {}},
        Case{"text_after_the_root", "<Rowset/>x", 1, kParseMalformed, {}},
        Case{"reference_after_the_root", "<Rowset/>&amp;", 1, kParseMalformed, {}},
        Case{"second_root", "<Rowset/><Rowset/>", 1, kParseMalformed, {}},
        Case{"bad_element_name", "<Rowset><1A>x</1A></Rowset>", 1, kParseMalformed, {}},
        Case{"unclosed_root", "<Rowset><Row>", 1, kParseMalformed, {}},
        Case{"end_tag_without_start", "<Rowset/></Rowset>", 1, kParseMalformed, {}},
        Case{"not_utf8", "<Rowset><Row><A>\xC3\x28</A></Row></Rowset>", 1, kParseMalformed, {}},
        Case{
            "overlong_utf8", "<Rowset><Row><A>\xC0\xAF</A></Row></Rowset>", 1, kParseMalformed, {}},
        Case{"surrogate_in_utf8",
             "<Rowset><Row><A>\xED\xA0\x80</A></Row></Rowset>",
             1,
             kParseMalformed,
             {}},
        Case{"noncharacter_fffe",
             "<Rowset><Row><A>\xEF\xBF\xBE</A></Row></Rowset>",
             1,
             kParseMalformed,
             {}},
        Case{
            "control_character", "<Rowset><Row><A>\x01</A></Row></Rowset>", 1, kParseMalformed, {}},
        Case{"control_character_in_comment",
             "<Rowset><!-- \x1B --></Rowset>",
             1,
             kParseMalformed,
             {}},
        Case{"reference_to_nul", "<Rowset><Row><A>&#0;</A></Row></Rowset>", 1, kParseMalformed, {}},
        Case{"reference_to_surrogate",
             "<Rowset><Row><A>&#xD800;</A></Row></Rowset>",
             1,
             kParseMalformed,
             {}},
        Case{"cdata_end_in_text", "<Rowset><Row><A>]]></A></Row></Rowset>", 1, kParseMalformed, {}},
        Case{
            "double_hyphen_in_comment", "<Rowset><!-- a -- b --></Rowset>", 1, kParseMalformed, {}},
        Case{"comment_ending_in_a_hyphen", "<Rowset><!-- a ---></Rowset>", 1, kParseMalformed, {}},
        Case{"unclosed_comment", "<Rowset><!-- a </Rowset>", 1, kParseMalformed, {}},
        Case{"unclosed_cdata", "<Rowset><![CDATA[ a </Rowset>", 1, kParseMalformed, {}},
        Case{"cdata_outside_the_root", "<![CDATA[x]]><Rowset/>", 1, kParseMalformed, {}},
        Case{"declaration_not_at_the_start",
             " <?xml version='1.0'?><Rowset/>",
             1,
             kParseMalformed,
             {}},
        Case{"instruction_named_xml", "<Rowset><?XmL a?></Rowset>", 1, kParseMalformed, {}},
        Case{"declaration_without_version",
             "<?xml encoding='UTF-8'?><Rowset/>",
             1,
             kParseMalformed,
             {}},
        Case{"encoding_other_than_utf8",
             "<?xml version='1.0' encoding='ISO-8859-1'?><Rowset/>",
             1,
             kParseMalformed,
             {}},
        Case{"markup_declaration_in_content",
             "<Rowset><!ENTITY e 'x'></Rowset>",
             1,
             kParseMalformed,
             {}},
        // References that name entities never declared
        Case{"predefined_names_are_case_sensitive",
             "<Rowset><Row><A>&AMP;</A></Row></Rowset>",
             1,
             kParseDoctypeRefused,
             {}},
        Case{"capital_x_in_character_reference",
             "<Rowset><Row><A>&#X41;</A></Row></Rowset>",
             1,
             kParseDoctypeRefused,
             {}},
        Case{"undeclared_entity_in_attribute",
             "<Rowset truncated='&t;'/>",
             1,
             kParseDoctypeRefused,
             {}},
        Case{"doctype_after_a_comment",
             "<!-- c --><!DOCTYPE Rowset><Rowset/>",
             1,
             kParseDoctypeRefused,
             {}}),
    [](const testing::TestParamInfo<Case> &pinfo) { return std::string(pinfo.param.name); });

// Places are byte offsets counted from 0 and point at the start of the offending markup. In the
// first text, Rowset, Row and A take 8, 5 and 3 bytes, the cell's digit is byte 16, and the wrong
// end tag starts at 17. In the third, the text starts at 16 and its ampersand is byte 18. A fault
// reports its reason instead of a place, with inner tags dropped and entities decoded.
TEST(RowsetParser, ProblemsNameTheirCauseAndPlace) {
  struct Expected {
    std::string text;
    std::string problem;
  };
  const Expected cases[] = {
      {"<Rowset><Row><A>1</B></Row></Rowset>", "end tag </B> where </A> belongs at byte 17"},
      {"<!DOCTYPE x [<!ENTITY e 'boom'>]><Rowset/>",
       "DOCTYPE and entity declarations are refused at byte 0"},
      {"<Rowset><Row><A>AT&T</A></Row></Rowset>", "reference to an undeclared entity at byte 18"},
      {"<Fault><faultstring>bad <b>SQL</b> &amp; more</faultstring></Fault>",
       "fault: bad SQL & more"},
      {"<Fault><faultcode>x</faultcode></Fault>", "fault: unknown reason"},
      {"", "no element at byte 0"},
  };
  for (const Expected &c : cases) {
    // The status is left aside here; the call is made for the problem text it leaves behind.
    parse(c.text, 1);
    EXPECT_EQ(lastRowsetProblem(), c.problem) << c.text;
  }
  // A successful parse must clear the text left by the last failing case, or a caller would read a
  // stale reason.
  parse(rowset(kTwoRows), 2);
  EXPECT_EQ(lastRowsetProblem(), "");
}

// Each call breaks one precondition and keeps the others valid, so a refusal can be traced to a
// single argument. The answer text itself is good throughout.
TEST(RowsetParser, RefusesBadArgumentsWithoutTouchingOutputs) {
  const std::string text = rowset(kTwoRows);
  int rows = 0;
  char **values = nullptr;
  EXPECT_EQ(parseSoapResponseIntoArray(nullptr, &rows, 2, &values), kParseBadArguments);
  EXPECT_EQ(parseSoapResponseIntoArray(text.c_str(), nullptr, 2, &values), kParseBadArguments);
  EXPECT_EQ(parseSoapResponseIntoArray(text.c_str(), &rows, 2, nullptr), kParseBadArguments);
  EXPECT_EQ(parseSoapResponseIntoArray(text.c_str(), &rows, 0, &values), kParseBadArguments);
  EXPECT_EQ(parseSoapResponseIntoArray(text.c_str(), &rows, -3, &values), kParseBadArguments);
  // A count other than zero is refused and left as it was, which tells the caller that nothing was
  // written.
  rows = 1; // not preset
  EXPECT_EQ(parseSoapResponseIntoArray(text.c_str(), &rows, 2, &values), kParseBadArguments);
  EXPECT_EQ(rows, 1);
  rows = 0;
  // Any non-null table pointer is refused too, even with a zero count. Overwriting it would lose a
  // table that the caller may still have to free.
  char *preset[1] = {nullptr};
  values = preset;
  EXPECT_EQ(parseSoapResponseIntoArray(text.c_str(), &rows, 2, &values), kParseBadArguments);
  EXPECT_EQ(values, preset);
}

// The helper closes the rowset while the last cell is still open, so the error appears only after
// two complete rows. Those rows must not leak out as a partial result.
TEST(RowsetParser, FailureHandsNothingOver) {
  int rows = 0;
  char **values = nullptr;
  const std::string text = rowset(kTwoRows + "<Row><A>unclosed");
  EXPECT_EQ(parseSoapResponseIntoArray(text.c_str(), &rows, 2, &values), kParseMalformed);
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(values, nullptr);
}

// The limit is on rows times columns, since callers index the table with an int. With two rows,
// INT_MAX / 2 + 1 is 1073741824 columns and gives 2147483648 cells, one more than INT_MAX. The
// product therefore has to be checked without overflowing.
TEST(RowsetParser, RefusesTablesBeyondIntMaxCells) {
  int rows = 0;
  char **values = nullptr;
  const std::string text = rowset(kTwoRows);
  EXPECT_EQ(parseSoapResponseIntoArray(text.c_str(), &rows, INT_MAX, &values), kParseTooManyRows);
  EXPECT_EQ(parseSoapResponseIntoArray(text.c_str(), &rows, INT_MAX / 2 + 1, &values),
            kParseTooManyRows);
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(values, nullptr);
}

// Short and overlong rows alternate, so a missing fill or a surplus cell kept by mistake would
// shift the rows after it. Row 1 becomes {"1", "", ""}, while row 2 keeps "2", "b", "c" and loses
// its fourth cell.
TEST(RowsetParser, ManyShortRowsGetTheirEmptyCells) {
  // Enough rows for the table to grow several times, every other one short.
  std::string rows;
  Rows expected;
  for (int r = 0; r < 5000; ++r) {
    const std::string n = std::to_string(r);
    if (r % 2) {
      rows += "<Row><A>" + n + "</A></Row>";
      expected.push_back({n, "", ""});
    } else {
      rows += "<Row><A>" + n + "</A><B>b</B><C>c</C><D>extra</D></Row>";
      expected.push_back({n, "b", "c"});
    }
  }
  const Parsed parsed = parse(rowset(rows), 3);
  EXPECT_EQ(parsed.status, kParseOk);
  EXPECT_EQ(parsed.rows, expected);
}

// The first call shows that a hundred different attributes are fine in themselves. The second adds
// a57 again with another value, so the refusal rests on the repeated name alone, and the twin
// stands far from the first.
TEST(RowsetParser, AttributesBeyondTheInlineCheckAreCheckedForTwins) {
  std::string many;
  for (int i = 0; i < 100; ++i)
    many += " a" + std::to_string(i) + "='x'";
  EXPECT_EQ(parse("<Rowset" + many + "/>", 1).status, kParseOk);
  EXPECT_EQ(parse("<Rowset" + many + " a57='y'/>", 1).status, kParseMalformed);
}

// The first cell is 8388608 bytes of plain text. The second has 1048576 bytes followed by three
// references, whose 13 bytes shrink to 3 characters, so a long run and the decoded end must be
// joined without loss.
TEST(RowsetParser, HugeCellsArriveWhole) {
  const std::string big(8 << 20, 'x');
  const std::string escaped = std::string(1 << 20, 'y') + "&lt;&amp;&gt;";
  const Parsed parsed = parse(rowset("<Row><A>" + big + "</A><B>" + escaped + "</B></Row>"), 2);
  // These two checks stop the test, because the lines below index the first row.
  ASSERT_EQ(parsed.status, kParseOk);
  ASSERT_EQ(parsed.rows.size(), 1u);
  EXPECT_EQ(parsed.rows[0][0], big);
  EXPECT_EQ(parsed.rows[0][1], std::string(1 << 20, 'y') + "<&>");
}

// A reader that calls itself for each level would need 200000 nested calls here. If the text is
// accepted, the word in the innermost element still belongs to the cell.
TEST(RowsetParser, DeepNestingDoesNotExhaustTheStack) {
  std::string cell;
  for (int i = 0; i < 200000; ++i)
    cell += "<i>";
  cell += "deep";
  for (int i = 0; i < 200000; ++i)
    cell += "</i>";
  const Parsed parsed = parse(rowset("<Row><A>" + cell + "</A></Row>"), 1);
  // pugixml may refuse such nesting itself; either way nothing crashes.
  if (parsed.status == kParseOk) {
    ASSERT_EQ(parsed.rows.size(), 1u);
    EXPECT_EQ(parsed.rows[0][0], "deep");
  } else {
    EXPECT_EQ(parsed.rows.size(), 0u);
  }
}

} // namespace
