// outputResourceData and vOutputResourceData: headings from the resource
// file, the host's output options, and the failures callers see.
#include <string>

#include <gtest/gtest.h>

#include "cli_host.h"
#include "command_tables.h"
#include "fd_capture.h"
#include "host_resources.h"
#include "output_options.h"

namespace {

// Prints a small two-column table through outputResourceData and compares the captured standard
// output and the returned status with exact text. The fixture holds keys and cells as rows of
// writable char arrays and passes the addresses of the row pointers, so a test alters the input by
// altering a row, as Failures does with keyRow[1]. Tests set the shared output options before they
// print, and TearDown puts the defaults back so that no setting reaches the next test. Error text
// goes to descriptor 2 and is captured apart from the table.
class ResourceOutput : public testing::Test {
protected:
  void TearDown() override { moncli::outputOptions() = moncli::OutputOptions{}; }
  HostResources resources;
  // The expected output relies on usage.xml giving Node for 001U and Product for 002U.
  char key1[5] = "001U", key2[5] = "002U";
  char *keyRow[2] = {key1, key2};
  // The function takes a char ***, which the address of an array does not convert to, so a pointer
  // variable stands between.
  char **keys = keyRow;
  char c1[8] = "web02", c2[8] = "HW", c3[8] = "db01", c4[8] = "Y";
  // Cells lie row by row: with two columns, c1 and c2 are the first row, c3 and c4 the second.
  char *cellArray[4] = {c1, c2, c3, c4};
  char **cells = cellArray;

  std::string print(int rows, char headerFlag = 0, int valueFlag = 1, int *result = nullptr) {
    FdCapture out(1);
    const int status =
        outputResourceData(&keys, 2, 1, headerFlag, "usage.xml", &cells, valueFlag, rows);
    // A caller that expects a failure passes result and checks it; otherwise any status but 0
    // fails the test.
    if (result)
      *result = status;
    else
      EXPECT_EQ(status, 0);
    return out.finish();
  }
};

TEST_F(ResourceOutput, PrintsATableUnderTheHeadings) {
  EXPECT_EQ(print(2), "Node   Product\n"
                      "-----  -------\n"
                      "web02  HW\n"
                      "db01   Y\n");
  EXPECT_EQ(print(2, 1), "web02  HW\ndb01   Y\n"); // headerFlag: no headings
  // Without rows the headings alone set the widths: Node gets 4 dashes here, 5 above because of
  // web02.
  EXPECT_EQ(print(0), "Node  Product\n----  -------\n");
}

TEST_F(ResourceOutput, FollowsTheOutputOptions) {
  moncli::outputOptions().format = moncli::OutputFormat::Csv;
  moncli::outputOptions().sortBy = "node"; // headings match without regard to case
  EXPECT_EQ(print(2), "Node,Product\r\ndb01,Y\r\nweb02,HW\r\n");
  moncli::outputOptions().format = moncli::OutputFormat::Json;
  moncli::outputOptions().headings = false;
  // With headings off each JSON row is an array; the sort set above still applies.
  EXPECT_EQ(print(2), "[\n[\"db01\",\"Y\"],\n[\"web02\",\"HW\"]\n]\n");
}

// --where keeps the rows every filter matches, before --sort-by orders
// them; a heading the table lacks prints nothing and makes the run a usage
// error.
TEST_F(ResourceOutput, WhereKeepsTheMatchingRows) {
  moncli::outputOptions().format = moncli::OutputFormat::Csv;
  // h* keeps HW, so the value as well as the heading matches without regard to case.
  moncli::outputOptions().where = {{"PRODUCT", "h*"}};
  EXPECT_EQ(print(2), "Node,Product\r\nweb02,HW\r\n");
  // Both nodes contain a 0, so the second filter decides: a row must pass both.
  moncli::outputOptions().where = {{"Node", "*0*"}, {"Product", "Y"}};
  EXPECT_EQ(print(2), "Node,Product\r\ndb01,Y\r\n");
  moncli::outputOptions().where = {{"Node", "none*"}};
  EXPECT_EQ(print(2), "Node,Product\r\n");
  moncli::outputOptions().format = moncli::OutputFormat::Json;
  EXPECT_EQ(print(2), "[]\n");

  // Clears the refusal flag, so that the check below sees only what this run sets.
  moncli::beginCommandRun();
  moncli::outputOptions().where = {{"Online", "Y"}};
  int result = 0;
  FdCapture err(2);
  EXPECT_EQ(print(2, 0, 1, &result), "");
  EXPECT_EQ(err.finish(), "moncli: --where Online: no column has that heading (Node, Product)\n");
  EXPECT_EQ(result, 4);
  EXPECT_TRUE(moncli::headingOptionRefused());
  moncli::beginCommandRun();
  EXPECT_FALSE(moncli::headingOptionRefused());
}

TEST_F(ResourceOutput, CellsMayBeKeysThemselves) {
  moncli::outputOptions().format = moncli::OutputFormat::Csv;
  // With valueFlag 0 a cell that is a key prints its text: Y becomes yes, while HW stays as it is.
  EXPECT_EQ(print(2, 0, 0), "Node,Product\r\nweb02,HW\r\ndb01,yes\r\n");
}

TEST_F(ResourceOutput, Failures) {
  int result = -1;
  FdCapture err(2);
  char unknown[5] = "999U";
  keyRow[1] = unknown;
  EXPECT_EQ(print(2, 0, 1, &result), "");
  EXPECT_EQ(result, 3);
  // The good key comes back so that the next failure has one cause only.
  keyRow[1] = key2;
  moncli::outputOptions().sortBy = "Colour";
  EXPECT_EQ(print(2, 0, 1, &result), "");
  EXPECT_EQ(result, 4);
  // Colour is still the sort heading, so 2 and 1 show that a missing file and bad arguments are
  // reported before it.
  EXPECT_EQ(outputResourceData(&keys, 2, 1, 0, "nosuchfile.xml", &cells, 1, 2), 2);
  EXPECT_EQ(outputResourceData(&keys, 0, 1, 0, "usage.xml", &cells, 1, 2), 1);
  EXPECT_EQ(outputResourceData(&keys, 2, 0, 0, "usage.xml", &cells, 1, 2), 1);
  EXPECT_EQ(outputResourceData(&keys, 2, 1, 0, "usage.xml", nullptr, 1, 2), 1);
  const std::string text = err.finish();
  EXPECT_NE(text.find("usage.xml has no text for key 999U"), std::string::npos) << text;
  EXPECT_NE(text.find("--sort-by Colour: no column has that heading (Node, Product)"),
            std::string::npos)
      << text;
}

TEST_F(ResourceOutput, KeyedText) {
  char blank[2] = " ", value[6] = "v\x01lue";
  char *valueRow[2] = {blank, value};
  char **values = valueRow;
  FdCapture out(1);
  // A blank value leaves the heading alone when the last argument is 0, and a trailing space when
  // it is 1.
  EXPECT_EQ(vOutputResourceData(&keys, "usage.xml", 2, 2, &values, 0), 0);
  EXPECT_EQ(vOutputResourceData(&keys, "usage.xml", 1, 1, &values, 1), 0);
  EXPECT_EQ(out.finish(), "Node\nProduct v\\x01lue\nNode \n");
}

} // namespace
