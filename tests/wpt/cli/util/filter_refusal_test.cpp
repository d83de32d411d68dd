// Builders whose query must carry the operating-system agent filter, when
// the filter appends nothing.
//
// The real filter appends nothing only when it would not fit the buffer,
// which no record's values can bring about at the buffer's capacity.  This
// executable therefore defines appendProductTypesQuery itself; the dynamic
// linker binds the plug-in's calls to it.  It forwards to the plug-in's own
// filter unless a test tells it to append nothing.
#include <dlfcn.h>

#include "util_fixture.h"

using testing::ElementsAre;
using testing_support::RecordingTrace;

namespace {
bool filterAppendsNothing = false;
int filterCalls = 0;
} // namespace

extern "C" void appendProductTypesQuery(const char *productTypes, char **pSelectRequest) {
  ++filterCalls;
  if (filterAppendsNothing)
    return;
  using Filter = void (*)(const char *, char **);
  static const auto real = reinterpret_cast<Filter>(dlsym(RTLD_NEXT, "appendProductTypesQuery"));
  ASSERT_NE(real, nullptr);
  real(productTypes, pSelectRequest);
}

namespace {

const char kOsFilter[] = " AND (PRODUCT = 'HW' OR PRODUCT = 'RJ' OR PRODUCT = 'PV')";

class FilterRefusalTest : public UtilTest {
protected:
  void SetUp() override {
    UtilTest::SetUp();
    filterAppendsNothing = false;
    filterCalls = 0;
  }
};

TEST_F(FilterRefusalTest, FilterIsTheInterposedOne) {
  EXPECT_EQ(setupGetNodeHostnameQuery(&request_, &sendSoapReq, &processed), 0);
  EXPECT_EQ(filterCalls, 1);
  EXPECT_EQ(request(),
            std::string("SELECT HOSTADDR FROM Q7SRV.INODESTS WHERE NODE='node1'") + kOsFilter);
}

TEST_F(FilterRefusalTest, NodeHostnameQueryWithoutItsFilterIsNotSent) {
  filterAppendsNothing = true;
  EXPECT_EQ(setupGetNodeHostnameQuery(&request_, &sendSoapReq, &processed), 8);
  EXPECT_EQ(filterCalls, 1);
  EXPECT_EQ(request(), "099E@S");
  EXPECT_EQ(processed, 'Y');
  EXPECT_EQ(sendSoapReq, '?');
  EXPECT_EQ(m_currentQueryType, kUntouchedState);
  EXPECT_THAT(RecordingTrace::texts("setupGetNodeHostnameQuery"),
              ElementsAre("GET_NODE_HOSTNAME query does not fit the request buffer",
                          "GET_NODE_HOSTNAME QUERY = [099E@S]"));
  EXPECT_EQ(exitValue("setupGetNodeHostnameQuery"), 8);
}

TEST_F(FilterRefusalTest, OperatingSystemAgentFollowUpWithoutItsFilterIsNotSent) {
  m_currentQueryType = GET_MANAGED_SYSTEM_INFO;
  filterAppendsNothing = true;
  host().parseScripts.push_back({0, {{"JV", "<NM>web01</NM>", "Y", "06.30", "r"}}});
  EXPECT_EQ(processGetManagedSystemInfoQuery("<r/>", &request_, &sendSoapReq, &processed), 8);
  EXPECT_EQ(filterCalls, 1);
  EXPECT_EQ(request(), "099E@S");
  EXPECT_EQ(processed, 'Y');
  EXPECT_EQ(sendSoapReq, '?');
  EXPECT_EQ(m_currentQueryType, GET_MANAGED_SYSTEM_INFO);
  EXPECT_TRUE(RecordingTrace::hasText("GET_MANAGED_OS_INFO query does not fit the request buffer"));
  EXPECT_THAT(releases(), ElementsAre("arraySize [5] elements"));
}

} // namespace
