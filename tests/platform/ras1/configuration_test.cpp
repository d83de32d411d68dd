/*
 * Where the levels come from: RAS1_TRACE, the RAS1_TRACE_CONFIG file,
 * RAS1_Configure, a reload on SIGHUP; and how malformed items are reported.
 */
#include <signal.h>

#include <fstream>

#include "facility_fixture.h"
#include "wpttrace.h"

namespace {

using ras1_test::linesOf;
using ras1_test::StderrCapture;
using ras1_test::TestUnit;

// Sets trace levels through the environment, a settings file, RAS1_Configure or a hangup signal,
// then asks RAS1_Sync or wpt::traceLevel what level a block gets. A level is a bit mask: 0x80 for
// error, 0x40 for flow, 0x01 for detail, 0xC1 for all three. Variables take effect at a reload, so
// the tests set them first and reload next. RAS1_Reload and RAS1_Configure return how many
// settings they ignored and report them on stderr, so a StderrCapture has to exist before the call
// whose messages are checked.
TestUnit listUnit("wptclilistnodes.cpp");
TestUnit filterUnit("wptcliutil_filter.cpp");

class ConfigurationTest : public ras1_test::FacilityTest {
protected:
  // Syncs a newly built block on each call, so the result reflects the settings in force and not a
  // level that some earlier call cached.
  int levelOf(TestUnit &unit, const char *label) {
    RAS1_TraceBlock block = unit.block(label);
    return RAS1_Sync(&block);
  }
};

TEST_F(ConfigurationTest, TakesTheLevelsFromRAS1_TRACE) {
  setenv("RAS1_TRACE", "error; unit:wptclilistnodes.cpp=all; label:displayAgentInfo=flow,detail",
         1);
  ASSERT_EQ(RAS1_Reload(), 0);
  // A label beats a unit, and a unit beats the bare default. listnodes gets all from its unit
  // (0xC1), displayAgentInfo is narrowed by its label to 0x40 | 0x01 = 0x41, and the filter unit
  // matches neither item and keeps error (0x80).
  EXPECT_EQ(levelOf(listUnit, "listnodes"), 0xC1);
  EXPECT_EQ(levelOf(listUnit, "displayAgentInfo"), 0x41);
  EXPECT_EQ(levelOf(filterUnit, "appendProductTypesQuery"), 0x80);
}

TEST_F(ConfigurationTest, IsOffWhenNothingIsSet) {
  EXPECT_EQ(levelOf(listUnit, "listnodes"), 0);
  EXPECT_EQ(levelOf(filterUnit, "appendProductTypesQuery"), 0);
}

TEST_F(ConfigurationTest, ReportsEachMalformedItemOnceAndAppliesTheRest) {
  setenv("RAS1_TRACE", "flow; unit:wptclilistnodes.cpp; label:listnodes=loud", 1);
  StderrCapture capture;
  EXPECT_EQ(RAS1_Reload(), 2);
  // Lookups must not repeat the reports: after three rounds through RAS1_Sync and the caching
  // path, the capture still holds just the two lines from the reload.
  for (int call = 0; call < 3; ++call) {
    EXPECT_EQ(levelOf(listUnit, "listnodes"), RAS1_FLOW);
    RAS1_TraceBlock block = listUnit.block("displayAgentInfo");
    EXPECT_EQ(wpt::traceLevel(&block), RAS1_FLOW);
  }
  const std::vector<std::string> lines = linesOf(capture.text());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "ras1: ignoring trace setting \"unit:wptclilistnodes.cpp\" in RAS1_TRACE: "
                      "missing \"=<levels>\"");
  // rfind from position 0 can match only at the start, which makes this a prefix test and leaves
  // the rest of the message open.
  EXPECT_EQ(lines[1].rfind("ras1: ignoring trace setting \"label:listnodes=loud\" in RAS1_TRACE: "
                           "unknown level \"loud\"",
                           0),
            0u)
      << lines[1];
}

TEST_F(ConfigurationTest, ConfigureCountsAndReportsTheItemsItIgnores) {
  StderrCapture capture;
  EXPECT_EQ(RAS1_Configure("bogus; label:listnodes=detail; 0xZZ"), 2);
  EXPECT_EQ(levelOf(listUnit, "listnodes"), RAS1_DETAIL);
  const std::vector<std::string> lines = linesOf(capture.text());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("\"bogus\""), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("\"0xZZ\""), std::string::npos) << lines[1];

  // A null setting is valid and clears the levels: listnodes falls from detail back to 0.
  EXPECT_EQ(RAS1_Configure(nullptr), 0);
  EXPECT_EQ(levelOf(listUnit, "listnodes"), 0);
}

TEST_F(ConfigurationTest, ReadsTheSettingsFileAndLetsTheVariableOverrideIt) {
  const std::string path = folder / "trace.conf";
  std::ofstream(path) << "# node listing, tracing the command module\n"
                         "error\n"
                         "unit:wptclilistnodes.cpp=flow   # the command module\n"
                         "label:displayAgentInfo=verbose\n"
                         "label:listnodes=detail; label:doesEntityExist=all\n";
  setenv("RAS1_TRACE_CONFIG", path.c_str(), 1);
  setenv("RAS1_TRACE", "label:listnodes=none", 1);
  StderrCapture capture;
  EXPECT_EQ(RAS1_Reload(), 1);

  EXPECT_EQ(levelOf(listUnit, "listnodes"), 0);
  // The ignored label item leaves no trace of itself, so displayAgentInfo falls back to its unit's
  // flow.
  EXPECT_EQ(levelOf(listUnit, "displayAgentInfo"), RAS1_FLOW);
  EXPECT_EQ(levelOf(listUnit, "doesEntityExist"), 0xC1);
  EXPECT_EQ(levelOf(filterUnit, "appendProductTypesQuery"), RAS1_ERROR);
  const std::vector<std::string> lines = linesOf(capture.text());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("\"label:displayAgentInfo=verbose\" in " + path + ":4:"),
            std::string::npos)
      << lines[0];
}

TEST_F(ConfigurationTest, ReportsAnUnreadableSettingsFileAndStillReadsTheVariable) {
  const std::string path = folder / "missing.conf";
  setenv("RAS1_TRACE_CONFIG", path.c_str(), 1);
  setenv("RAS1_TRACE", "detail", 1);
  StderrCapture capture;
  // An unreadable file counts as one ignored setting.
  EXPECT_EQ(RAS1_Reload(), 1);
  EXPECT_EQ(levelOf(listUnit, "listnodes"), RAS1_DETAIL);
  const std::vector<std::string> lines = linesOf(capture.text());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("cannot read trace settings file \"" + path + "\""), std::string::npos)
      << lines[0];
}

TEST_F(ConfigurationTest, ReloadsOnHangupAtTheNextCall) {
  ASSERT_EQ(RAS1_ReloadOnHangup(), 0);
  RAS1_TraceBlock listnodes = listUnit.block("listnodes");
  ASSERT_EQ(wpt::traceLevel(&listnodes), 0);
  setenv("RAS1_TRACE", "flow", 1);
  EXPECT_EQ(wpt::traceLevel(&listnodes), 0) << "the variable is read on reload only";

  ASSERT_EQ(raise(SIGHUP), 0);
  // Any call into the facility takes the request; the reload then sends
  // every cached block back to RAS1_Sync.
  EXPECT_EQ(levelOf(filterUnit, "appendProductTypesQuery"), RAS1_FLOW);
  EXPECT_EQ(wpt::traceLevel(&listnodes), RAS1_FLOW);
  // The signal disposition belongs to the process and would outlast this test.
  signal(SIGHUP, SIG_DFL);
}

// Not a fixture test: the child that the death test starts must meet a
// facility that nothing has called yet.
TEST(ConfigurationAtStartup, TheFirstCallReadsTheEnvironment) {
  // The threadsafe style runs the test program anew for the child, whereas a plain fork would
  // inherit a facility that earlier tests had already used.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  setenv("RAS1_TRACE", "error; label:startup=flow,error", 1);
  EXPECT_EXIT(
      {
        RAS1_TraceBlock startup = listUnit.block("startup");
        RAS1_TraceBlock other = listUnit.block("other");
        const bool expected = wpt::traceLevel(&startup) == 0xC0 && wpt::traceLevel(&other) == 0x80;
        _exit(expected ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  unsetenv("RAS1_TRACE");
}

} // namespace
