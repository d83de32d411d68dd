// cnt1entd registers this module's own contents, even when a library that
// stands before it in the lookup order exports the same names.
#include <gtest/gtest.h>

#include "bfh_registry.h"
#include "wptclimodule.h"
#include "wptcliutil.h"

namespace {

TEST(Registration, RegistersItsOwnContentsWhateverElseIsLoaded) {
  bfh::clearRegistry();
  cnt1entd();
  EXPECT_EQ(bfh::findCommand("decoy"), nullptr);
  EXPECT_EQ(bfh::findCommand("listnodes"), &listnodes);
  const auto commands = bfh::registeredCommands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_STREQ(commands[0].moduleName, "listnodes");

  cnt1entd(); // registered twice, kept once
  EXPECT_EQ(bfh::registeredCommands().size(), 1u);
  bfh::clearRegistry();
}

} // namespace
