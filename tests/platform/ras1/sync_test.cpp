/*
 * RAS1_Sync and the unit stamps: a block caches its level until a change of
 * configuration changes its unit's stamp.
 */
#include <dlfcn.h>

#include <functional>

#include "facility_fixture.h"
#include "wpttrace.h"

namespace {

using ras1_test::TestUnit;

// Checks how blocks cache levels: a block keeps its level with the stamp its unit had at that
// time, and a new configuration moves the unit's stamp so that the cached level no longer counts.
// The units live as long as the process and their stamps carry over from test to test, so the
// tests compare with saved stamps, except where one sets the stamp itself.
TestUnit listUnit("wptclilistnodes.cpp");
// The name has folders in it while the settings below say just wptcliutil_values.cpp, so a unit
// setting has to match by the file name alone.
TestUnit valuesUnit("wpt/cli/wptcliutil_values.cpp");
TestUnit wrappingUnit("wrapping.cpp");

class SyncTest : public ras1_test::FacilityTest {};

TEST_F(SyncTest, StoresTheLevelAndTheUnitStampInTheBlock) {
  ASSERT_EQ(RAS1_Configure("error; label:listnodes=flow"), 0);
  RAS1_TraceBlock listnodes = listUnit.block("listnodes");
  RAS1_TraceBlock display = listUnit.block("displayAgentInfo");

  // The label's flow replaces the default error and is not added to it.
  EXPECT_EQ(RAS1_Sync(&listnodes), RAS1_FLOW);
  const int32_t stamp = listUnit.stamp;
  EXPECT_EQ(RAS1_Sync(&display), RAS1_ERROR);

  EXPECT_EQ(listnodes.cachedLevel, RAS1_FLOW);
  EXPECT_EQ(display.cachedLevel, RAS1_ERROR);
  EXPECT_NE(stamp, 0);
  EXPECT_EQ(listnodes.cachedStamp, stamp);
  EXPECT_EQ(display.cachedStamp, stamp);
  // Syncing one block leaves the unit stamp alone, so the other stays cached.
  EXPECT_EQ(listUnit.stamp, stamp);
}

// apply returns the number of ignored items, which must be 0.
struct Reconfiguration {
  const char *name;
  std::function<int()> apply; // sets "unit:wptcliutil_values.cpp=detail; flow"
};

class SyncAfterReconfiguration : public SyncTest,
                                 public testing::WithParamInterface<Reconfiguration> {};

TEST_P(SyncAfterReconfiguration, SendsEveryBlockBackToSync) {
  ASSERT_EQ(RAS1_Configure("none"), 0);
  RAS1_TraceBlock listnodes = listUnit.block("listnodes");
  RAS1_TraceBlock deleteValues = valuesUnit.block("deleteValuesArray");
  // Both blocks must hold a cached 0 first; a block that had never synced would go to RAS1_Sync
  // anyway and prove nothing about the stamps.
  ASSERT_EQ(wpt::traceLevel(&listnodes), 0);
  ASSERT_EQ(wpt::traceLevel(&deleteValues), 0);
  const int32_t listStamp = listUnit.stamp;
  const int32_t valuesStamp = valuesUnit.stamp;

  ASSERT_EQ(GetParam().apply(), 0);

  EXPECT_NE(listUnit.stamp, listStamp);
  EXPECT_NE(valuesUnit.stamp, valuesStamp);
  EXPECT_NE(listUnit.stamp, 0);
  EXPECT_NE(valuesUnit.stamp, 0);
  EXPECT_EQ(wpt::traceLevel(&listnodes), RAS1_FLOW);
  // The unit item wins over the bare flow although it comes first in the string.
  EXPECT_EQ(wpt::traceLevel(&deleteValues), RAS1_DETAIL);
  EXPECT_EQ(listnodes.cachedStamp, listUnit.stamp);
  EXPECT_EQ(deleteValues.cachedStamp, valuesUnit.stamp);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SyncAfterReconfiguration,
    testing::Values(
        Reconfiguration{"Configure",
                        [] { return RAS1_Configure("unit:wptcliutil_values.cpp=detail; flow"); }},
        Reconfiguration{"Reload",
                        [] {
                          setenv("RAS1_TRACE", "unit:wptcliutil_values.cpp=detail; flow", 1);
                          return RAS1_Reload();
                        }}),
    [](const testing::TestParamInfo<Reconfiguration> &pinfo) { return pinfo.param.name; });

TEST_F(SyncTest, AdvancesAStampPastZero) {
  // A unit that has seen 2^32 - 1 changes: the next one must not make its
  // stamp 0, the cached stamp of blocks that never synchronised.
  wrappingUnit.stamp = -1;
  RAS1_TraceBlock synced = wrappingUnit.block("synced");
  // This sync makes the unit known to the facility while its stamp has all bits set. One more step
  // would give 0, so the change below must land on 1.
  ASSERT_EQ(RAS1_Sync(&synced), 0);

  ASSERT_EQ(RAS1_Configure("flow"), 0);

  EXPECT_EQ(wrappingUnit.stamp, 1);
  RAS1_TraceBlock neverSynced = wrappingUnit.block("neverSynced");
  EXPECT_EQ(wpt::traceLevel(&neverSynced), RAS1_FLOW);
  EXPECT_EQ(wpt::traceLevel(&synced), RAS1_FLOW);
}

TEST_F(SyncTest, LeavesTheStampsOfAnUnloadedPluginAlone) {
  ASSERT_EQ(RAS1_Configure("all"), 0);
  void *module = dlopen(RAS1_TRACED_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto level = reinterpret_cast<int (*)()>(dlsym(module, "tracedModuleLevel"));
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level(), RAS1_DETAIL | RAS1_FLOW | RAS1_ERROR);
  ASSERT_EQ(dlclose(module), 0);
  // RTLD_NOLOAD yields a handle only for a library that is still loaded, so null proves that the
  // dlclose unmapped it.
  ASSERT_EQ(dlopen(RAS1_TRACED_MODULE, RTLD_NOW | RTLD_NOLOAD), nullptr)
      << "the plug-in stayed loaded, so this test shows nothing";

  // Writing the plug-in's remembered stamp now would hit unmapped memory.
  ASSERT_EQ(RAS1_Configure("flow"), 0);

  module = dlopen(RAS1_TRACED_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  // The earlier pointer went with the unloaded module, so the symbol is looked up again.
  level = reinterpret_cast<int (*)()>(dlsym(module, "tracedModuleLevel"));
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level(), RAS1_FLOW);
  // The loaded-again plug-in's stamp is remembered anew.
  ASSERT_EQ(RAS1_Configure("error"), 0);
  // The level was cached as flow a moment ago, so error can appear here only if RAS1_Configure
  // moved the new stamp.
  EXPECT_EQ(level(), RAS1_ERROR);
  dlclose(module);
}

} // namespace
