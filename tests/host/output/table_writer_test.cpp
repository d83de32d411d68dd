// Tables as text, CSV and JSON, with cells that could break each format.
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "fd_capture.h"
#include "steering_characters.h"
#include "table_writer.h"

namespace {

std::string render(const std::vector<std::string> &headings, std::vector<const char *> cells,
                   moncli::OutputFormat format, bool showHeadings = true, int sortColumn = -1) {
  char path[] = "/tmp/moncli-table-XXXXXX";
  const int fd = mkstemp(path);
  unlink(path);
  {
    moncli::OutputStream out(fd, 64); // a small buffer: rows cross block boundaries
    moncli::TableView table;
    table.headings = headings;
    table.cells = cells.data();
    table.rows = cells.size() / headings.size();
    for (std::size_t r = 0; r < table.rows; ++r)
      table.order.push_back(r);
    table.showHeadings = showHeadings;
    if (sortColumn >= 0)
      moncli::sortRows(table, static_cast<std::size_t>(sortColumn));
    moncli::writeTable(out, table, format);
    EXPECT_TRUE(out.flush());
  }
  std::string text = readFromStart(fd);
  close(fd);
  return text;
}

using moncli::OutputFormat;

TEST(TableWriter, TextColumnsFitTheirWidestCell) {
  EXPECT_EQ(render({"Node", "Online"}, {"Zürich-01", "Y", "b", nullptr}, OutputFormat::Table),
            "Node       Online\n"
            "---------  ------\n"
            "Zürich-01  Y\n"
            "b          \n");
  EXPECT_EQ(render({"A", "B"}, {"long value", "x"}, OutputFormat::Table, false), "long value  x\n");
}

// Columns are aligned by what a terminal shows: a wide East Asian
// character (or an emoji) takes two columns, a combining mark or a
// zero-width joiner none.  The same under the C locale: the widths do not
// depend on the user's LANG.
TEST(TableWriter, TextColumnsAlignByDisplayWidth) {
  const std::string expected =
      "Node        Online\n"
      "----------  ------\n"
      "\xE6\x9D\xB1\xE4\xBA\xAC-01     Y\n" // 東京-01: 7 columns
      "Cafe\xCC\x81-02     Y\n"             // e and U+0301: 7 columns
      "\xF0\x9F\x98\x80x         N\n"       // an emoji: 3 columns
      "\xEF\xBC\xA1\xEF\xBC\xA2\xEF\xBC\xA3\xEF\xBC\xA4\xEF\xBC\xA5  Y\n"; // fullwidth ABCDE: 10
  EXPECT_EQ(render({"Node", "Online"},
                   {"\xE6\x9D\xB1\xE4\xBA\xAC-01", "Y", "Cafe\xCC\x81-02", "Y", "\xF0\x9F\x98\x80x",
                    "N", "\xEF\xBC\xA1\xEF\xBC\xA2\xEF\xBC\xA3\xEF\xBC\xA4\xEF\xBC\xA5", "Y"},
                   OutputFormat::Table),
            expected);
  // A heading that is wider than its cells sets the width the same way.
  EXPECT_EQ(render({"\xE5\x90\x8D\xE5\x89\x8D", "B"}, {"a", "b"}, OutputFormat::Table),
            "\xE5\x90\x8D\xE5\x89\x8D  B\n"
            "----  -\n"
            "a     b\n");
  // A control character next to a wide one still counts as one '?'.
  EXPECT_EQ(render({"A", "B"}, {"\xE6\x9D\xB1\x1b", "z", "ab", "y"}, OutputFormat::Table, false),
            "\xE6\x9D\xB1?  z\n"
            "ab   y\n");
}

TEST(TableWriter, TextCellsCannotBreakLinesOrSteerTheTerminal) {
  EXPECT_EQ(render({"A", "B"}, {"a\tb\nc", "\x1b[31mred"}, OutputFormat::Table, false),
            "a b c  ?[31mred\n");
}

// Hub data reaches the terminal through table cells: a character that could
// steer it prints as '?', as ASCII controls do, and keeps the columns
// aligned.  CSV and JSON keep the data exact; JSON escapes them, so that
// viewing it on a terminal is safe too.
TEST(TableWriter, TextCellsShowNoCharacterThatSteersTheTerminal) {
  for (const SteeringCharacter &c : kSteeringCharacters) {
    const std::string cell = std::string("x") + c.utf8 + "y";
    EXPECT_EQ(render({"A", "B"}, {cell.c_str(), "z"}, OutputFormat::Table),
              "A    B\n---  -\nx?y  z\n")
        << c.name;
    EXPECT_EQ(render({"A", "B"}, {cell.c_str(), "z"}, OutputFormat::Csv, false), cell + ",z\r\n")
        << c.name;
    EXPECT_EQ(render({"A", "B"}, {cell.c_str(), "z"}, OutputFormat::Json, false),
              std::string("[\n[\"x") + c.json + "y\",\"z\"]\n]\n")
        << c.name;
  }
  for (const char *shown : kShownCharacters) {
    const std::string cell = std::string("x") + shown + "y";
    EXPECT_EQ(render({"A", "B"}, {cell.c_str(), "z"}, OutputFormat::Table, false), cell + "  z\n");
    EXPECT_EQ(render({"A"}, {cell.c_str()}, OutputFormat::Json, false),
              "[\n[\"" + cell + "\"]\n]\n");
  }
  // A byte that is no UTF-8 is no character to show: a lone 0x9B is CSI to
  // a terminal that takes 8-bit controls.
  EXPECT_EQ(render({"A", "B"},
                   {"x\x9b"
                    "y",
                    "z", "\xff\xfe", "w"},
                   OutputFormat::Table, false),
            "x?y  z\n??   w\n");
}

TEST(TableWriter, CsvQuotesByRfc4180) {
  EXPECT_EQ(render({"Node", "Note"}, {"plain", "a,b", "say \"hi\"", "two\nlines", " spaced ", ""},
                   OutputFormat::Csv),
            "Node,Note\r\n"
            "plain,\"a,b\"\r\n"
            "\"say \"\"hi\"\"\",\"two\nlines\"\r\n"
            " spaced ,\r\n");
}

TEST(TableWriter, JsonEscapesAndKeysByHeading) {
  EXPECT_EQ(
      render({"Node", "Note \"q\""},
             {"a\"b\\c", "\n\t\x01", "Zürich \xE2\x82\xAC", "bad \xff\xC0\xAF end"},
             OutputFormat::Json),
      "[\n"
      "{\"Node\":\"a\\\"b\\\\c\",\"Note \\\"q\\\"\":\"\\n\\t\\u0001\"},\n"
      "{\"Node\":\"Zürich \xE2\x82\xAC\",\"Note \\\"q\\\"\":\"bad \\ufffd\\ufffd\\ufffd end\"}\n"
      "]\n");
  EXPECT_EQ(render({"A"}, {}, OutputFormat::Json), "[]\n");
  EXPECT_EQ(render({"A", "B"}, {"1", "2"}, OutputFormat::Json, false), "[\n[\"1\",\"2\"]\n]\n");
}

TEST(TableWriter, JsonLinesHoldOneRowALine) {
  EXPECT_EQ(render({"Node", "Note"}, {"a", "two\nlines", "b", "\x1b"}, OutputFormat::JsonLines),
            "{\"Node\":\"a\",\"Note\":\"two\\nlines\"}\n"
            "{\"Node\":\"b\",\"Note\":\"\\u001b\"}\n");
  EXPECT_EQ(render({"A", "B"}, {"1", "2"}, OutputFormat::JsonLines, false), "[\"1\",\"2\"]\n");
  EXPECT_EQ(render({"A"}, {}, OutputFormat::JsonLines), "");
}

// Every scalar double-quoted: a plain N or Y would read as a boolean, a
// plain 06.30 as a number, a leading '*' as an alias.  The line separators
// and the byte order mark are escaped, since YAML does not keep them as
// they are in a quoted scalar.
TEST(TableWriter, YamlQuotesEveryScalar) {
  EXPECT_EQ(render({"Node", "Online"}, {"*a: b", "N", "x\xE2\x80\xA8y\xEF\xBB\xBF", "Y"},
                   OutputFormat::Yaml),
            "- \"Node\": \"*a: b\"\n"
            "  \"Online\": \"N\"\n"
            "- \"Node\": \"x\\u2028y\\ufeff\"\n"
            "  \"Online\": \"Y\"\n");
  EXPECT_EQ(render({"A", "B"}, {"1", "\xE2\x80\xA9"}, OutputFormat::Yaml, false),
            "- [\"1\",\"\\u2029\"]\n");
  EXPECT_EQ(render({"A"}, {}, OutputFormat::Yaml), "[]\n");
}

TEST(TableWriter, SortsStablyByAColumn) {
  EXPECT_EQ(
      render({"N", "O"}, {"c", "Y", "a", "N", "b", "Y", "d", "N"}, OutputFormat::Csv, false, 1),
      "a,N\r\nd,N\r\nc,Y\r\nb,Y\r\n");
}

} // namespace
