// The rowset parser against an independent reading of the same answers by
// xmllint (libxml2), over generated answers with awkward cells.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "child_process.h"
#include "cli_host.h"

namespace {

// Generates random rowset answers, lets both the parser and xmllint read them, and compares the
// two readings. Each reading is one flat list: the row count, then the cells row by row. An XPath
// expression returns xmllint's side as a single string, which this separator lets the test split
// again, so no generated piece may contain it.
const char kSeparator[] = "\xC2\xA6"; // U+00A6, never in a generated cell

std::string randomCellXml(std::mt19937 &random) {
  static const char *const kPieces[] = {"node",      "HW",     " ",
                                        "06.30.07",  "&amp;",  "&lt;NM&gt;host&lt;/NM&gt;",
                                        "&quot;",    "&apos;", "&#x20AC;",
                                        "&#233;",    "Zürich", "東京",
                                        "\n",        "\t",     "<![CDATA[<raw>&]]>",
                                        "<i>in</i>", "'",      ",",
                                        "\"",        "*",      "x"};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kPieces / sizeof kPieces[0] - 1);
  std::uniform_int_distribution<int> length(0, 6);
  std::string cell;
  for (int n = length(random); n > 0; --n)
    cell += kPieces[pick(random)];
  return cell;
}

struct Generated {
  std::string text;
  int rows;
};

Generated generate(std::mt19937 &random, int columns) {
  std::uniform_int_distribution<int> rowCount(0, 6);
  // Rows come out one cell short, exact or one over: 2 to 4 cells for 3 columns, and 0 to 2 for a
  // single column.
  std::uniform_int_distribution<int> cellCount(columns - 1 > 0 ? columns - 1 : 0, columns + 1);
  Generated generated{
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
      "<SOAP-ENV:Body><QueryResponse><Rowset truncated=\"false\">\n",
      rowCount(random)};
  for (int r = 0; r < generated.rows; ++r) {
    generated.text += "<Row>";
    for (int c = cellCount(random); c > 0; --c) {
      const std::string cell = randomCellXml(random);
      // An empty cell is written self-closed when c is odd and as a start and end tag when it is
      // even. The names count down from left to right, which is harmless since both readers go by
      // position.
      generated.text += cell.empty() && c % 2 ? "<C/>"
                                              : "<C" + std::to_string(c) + ">" + cell + "</C" +
                                                    std::to_string(c) + ">";
    }
    generated.text += "</Row>\n";
  }
  generated.text += "</Rowset></QueryResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>\n";
  return generated;
}

std::string run(const std::vector<std::string> &argv) {
  const Result run = runProgram(argv, inheritedEnvironment());
  EXPECT_EQ(run.status, 0) << "xmllint failed: " << run.err;
  return run.out;
}

// xmllint's reading: the row count, then each asked cell's string value.
std::vector<std::string> readWithXmllint(const std::string &path, int rows, int columns) {
  const std::string rowPath = "(//*[local-name()='Rowset'])[1]/*[local-name()='Row']";
  // The trailing '' matters when there are no rows, because concat needs at least two arguments. A
  // cell that does not exist gives an empty string, matching the parser's filled cells.
  std::string expression = "concat(count(" + rowPath + "),''";
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= columns; ++c)
      expression += ",'" + std::string(kSeparator) + "',string((" + rowPath + ")[" +
                    std::to_string(r) + "]/*[" + std::to_string(c) + "])";
  expression += ")";
  std::string out = run({XMLLINT, "--nonet", "--xpath", expression, path});
  if (!out.empty() && out.back() == '\n')
    out.pop_back(); // xmllint ends the string with a newline of its own
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = out.find(kSeparator, start);
    fields.push_back(out.substr(start, at - start));
    if (at == std::string::npos)
      break;
    // The separator is two bytes long in UTF-8.
    start = at + 2;
  }
  return fields;
}

TEST(RowsetParserAgainstXmllint, SameRowsAndCells) {
  // The fixed seed makes a failing answer come up again on the next run.
  std::mt19937 random(20261222);
  char path[] = "/tmp/moncli-rowset-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  for (int round = 0; round < 40; ++round) {
    // Cycles through 1 to 4 columns, ten rounds each.
    const int columns = 1 + round % 4;
    const Generated generated = generate(random, columns);
    FILE *file = std::fopen(path, "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(generated.text.data(), 1, generated.text.size(), file);
    std::fclose(file);

    // Both outputs are reset every round, as the parser refuses any that are already set.
    int rowCount = 0;
    char **values = nullptr;
    ASSERT_EQ(parseSoapResponseIntoArray(generated.text.c_str(), &rowCount, columns, &values), 0)
        << generated.text;
    std::vector<std::string> ours{std::to_string(rowCount)};
    for (int i = 0; i < rowCount * columns; ++i) {
      ours.emplace_back(values[i]);
      std::free(values[i]);
    }
    std::free(values);

    EXPECT_EQ(ours, readWithXmllint(path, generated.rows, columns)) << generated.text;
  }
  unlink(path);
}

} // namespace
