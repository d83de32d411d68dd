// The product type filter and values tables.
#include <gmock/gmock.h>

#include "cli_host.h"
#include "plugin_fixture.h"

using testing::ElementsAre;
using testing_support::RecordingTrace;
using testing_support::TraceRecord;

namespace {

// Already has a WHERE condition, which is why the expected filters start with AND.
const char kBase[] = "SELECT NODE FROM Q7SRV.INODESTS WHERE NODE LIKE '*'";

// A comma-separated list and the exact text that must follow the base query; an empty text means
// the query stays as it is.
struct FilterCase {
  const char *list;
  const char *appended;
};

class ProductFilterTest : public PluginTest, public testing::WithParamInterface<FilterCase> {};

// The list is copied into a local array so that a change made to it in place, such as splitting at
// the commas, would show in the last check.
TEST_P(ProductFilterTest, AppendsOneComparisonPerItem) {
  strcpy(buffer, kBase);
  char list[64];
  strcpy(list, GetParam().list);
  appendProductTypesQuery(list, &request_);
  EXPECT_EQ(request(), std::string(kBase) + GetParam().appended);
  EXPECT_STREQ(list, GetParam().list); // the caller's list is left alone
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ProductFilterTest,
    testing::Values(FilterCase{"HW,RJ,PV",
                               " AND (PRODUCT = 'HW' OR PRODUCT = 'RJ' OR PRODUCT = 'PV')"},
                    FilterCase{"HW", " AND (PRODUCT = 'HW')"},
                    // Empty items do not count.
                    FilterCase{"", ""}, FilterCase{",,,", ""},
                    FilterCase{"HW,,RJ,", " AND (PRODUCT = 'HW' OR PRODUCT = 'RJ')"},
                    FilterCase{",HW", " AND (PRODUCT = 'HW')"},
                    // Items are taken as they stand, blanks included.
                    FilterCase{" RJ", " AND (PRODUCT = ' RJ')"},
                    // A quote cannot end the literal early.
                    FilterCase{"H'W", " AND (PRODUCT = 'H''W')"}));

// The routine returns nothing, so its last event is a plain Exit and not an ExitValue.
TEST_F(PluginTest, ProductFilterTracesFlowOnly) {
  strcpy(buffer, kBase);
  appendProductTypesQuery("HW,RJ,PV", &request_);
  const auto records = RecordingTrace::of("appendProductTypesQuery");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].kind, TraceRecord::Entry);
  EXPECT_EQ(records[1].kind, TraceRecord::Exit);
}

// The filter goes in whole or not at all, since a cut one would leave a broken query. Its length
// is 6 for the opening, 3 times 14 for the comparisons, 2 times 4 for the ORs and 1 for the
// bracket, which makes 57.
TEST_F(PluginTest, ProductFilterThatWouldNotFitAppendsNothing) {
  // Leave less room than the 57-character filter needs.
  memset(buffer, 'a', WPT_REQUEST_BUFFER_CAPACITY - 50);
  // Leaves 49 characters and the terminator free, 8 characters too few.
  buffer[WPT_REQUEST_BUFFER_CAPACITY - 50] = '\0';
  const std::string before = request();
  appendProductTypesQuery("HW,RJ,PV", &request_);
  EXPECT_EQ(request(), before);
  EXPECT_TRUE(
      RecordingTrace::hasText("product filter for [HW,RJ,PV] does not fit the request buffer"));

  // Exactly enough room still fits.
  buffer[WPT_REQUEST_BUFFER_CAPACITY - 1 - 57] = '\0';
  // The text is now 58 short of the capacity, so 57 characters and the terminator fill the buffer
  // to its last byte. This pins the limit from the other side and would catch a check that is off
  // by one.
  appendProductTypesQuery("HW,RJ,PV", &request_);
  EXPECT_EQ(strlen(buffer), static_cast<size_t>(WPT_REQUEST_BUFFER_CAPACITY - 1));
}

// Builds a table as deleteValuesArray expects it: the array from malloc and each cell either null
// or from strdup. The caller owns it until it passes it on for release.
char **newTable(std::initializer_list<const char *> cells) {
  char **table = static_cast<char **>(malloc(cells.size() * sizeof(char *)));
  size_t i = 0;
  for (const char *c : cells)
    table[i++] = c ? strdup(c) : nullptr;
  return table;
}

TEST_F(PluginTest, DeleteValuesArrayReleasesEveryCell) {
  char **table = newTable({"a", "b", "c", "d", "e", "f", "g", "h"});
  EXPECT_EQ(deleteValuesArray(table, 8), 0);
  EXPECT_THAT(RecordingTrace::texts("deleteValuesArray"),
              ElementsAre("arraySize [8] elements", "freed [8] elements", "array ptr freed"));
  const auto records = RecordingTrace::of("deleteValuesArray");
  EXPECT_EQ(records.back().kind, TraceRecord::ExitValue);
  EXPECT_EQ(records.back().value, 0);
}

// The count in the trace is the number of cells visited, so it is 4 here although only two held
// text.
TEST_F(PluginTest, DeleteValuesArraySkipsNullCellsAndCountsThemAll) {
  char **table = newTable({"a", nullptr, "c", nullptr});
  EXPECT_EQ(deleteValuesArray(table, 4), 0);
  EXPECT_THAT(RecordingTrace::texts("deleteValuesArray"),
              ElementsAre("arraySize [4] elements", "freed [4] elements", "array ptr freed"));
}

// For a null table the size is still traced, but neither of the two release records follows.
TEST_F(PluginTest, DeleteValuesArrayOfNullOrNoCells) {
  EXPECT_EQ(deleteValuesArray(nullptr, 5), 0);
  EXPECT_THAT(RecordingTrace::texts(), ElementsAre("arraySize [5] elements"));
  RecordingTrace::clear();
  // A count of 0 releases the array only (the sanitizer build checks that
  // nothing leaks or is freed twice).
  EXPECT_EQ(deleteValuesArray(static_cast<char **>(malloc(sizeof(char *))), 0), 0);
  EXPECT_THAT(RecordingTrace::texts(),
              ElementsAre("arraySize [0] elements", "freed [0] elements", "array ptr freed"));
}

// The answer is a flag and not a row count, so two rows still give 1. With one column, two rows
// make the two cells that are released.
TEST_F(PluginTest, EntityExistsWhenTheResponseHoldsRows) {
  host().parseScripts.push_back({0, {{"n1"}, {"n2"}}});
  EXPECT_EQ(doesEntityExist("<rows/>"), 1);
  ASSERT_EQ(host().parseCalls.size(), 1u);
  EXPECT_EQ(host().parseCalls[0].columnCount, 1);
  EXPECT_TRUE(RecordingTrace::hasText("arraySize [2] elements"));
  EXPECT_TRUE(RecordingTrace::hasText("freeing memory allocated for value array"));
  EXPECT_EQ(RecordingTrace::of("doesEntityExist").back().value, 1);
}

// The row-limit status is not zero, yet rows came with it. They must count as found and must be
// released, 3 rows of 1 column giving 3 cells.
TEST_F(PluginTest, EntityExistsWhenTheHubCutTheRowsetAndTheRowsAreReleased) {
  // The parser hands the rows over with its row-limit status.
  host().parseScripts.push_back({CLI_STATUS_ROW_LIMIT, {{"n1"}, {"n2"}, {"n3"}}});
  EXPECT_EQ(doesEntityExist("<rows/>"), 1);
  EXPECT_THAT(RecordingTrace::texts("deleteValuesArray"),
              ElementsAre("arraySize [3] elements", "freed [3] elements", "array ptr freed"));
  EXPECT_FALSE(RecordingTrace::hasText("parseSoapResponseIntoArray failed!"));
}

// Both cases answer 0, and only the trace tells an empty rowset from a response the parser
// refused.
TEST_F(PluginTest, EntityDoesNotExistForNoRowsOrARejectedResponse) {
  host().parseScripts.push_back({0, {}});
  EXPECT_EQ(doesEntityExist("<rows/>"), 0);
  EXPECT_FALSE(RecordingTrace::hasText("parseSoapResponseIntoArray failed!"));

  RecordingTrace::clear();
  host().parseScripts.push_back({4, {}});
  EXPECT_EQ(doesEntityExist("garbage"), 0);
  EXPECT_THAT(RecordingTrace::texts("doesEntityExist"),
              ElementsAre("RESPONSE = [garbage]", "parseSoapResponseIntoArray failed!",
                          "freeing memory allocated for value array"));
  // deleteValuesArray traces its size even for a null table, so no record at all means that it was
  // not called.
  EXPECT_TRUE(RecordingTrace::texts("deleteValuesArray").empty());
}

} // namespace
