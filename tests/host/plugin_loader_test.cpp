// Loading plug-ins: each way a library can fail gets its own message.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "bfh_registry.h"
#include "plugin_loader.h"
#include "test_directory.h"

namespace {

// Looks for a part of a line, since some messages carry further detail after the text that the
// test can predict.
bool mentions(const std::vector<std::string> &lines, const std::string &text) {
  for (const std::string &line : lines)
    if (line.find(text) != std::string::npos)
      return true;
  return false;
}

// A directory with links to the chosen test plug-ins.
std::string linkPlugins(const TestDirectory &dir, const std::vector<std::string> &names) {
  for (const std::string &name : names) {
    // TEST_PLUGIN_DIR must be defined as a string when this is compiled. A link is made even if
    // its target does not exist, so a plug-in that was not built shows up only when it is loaded.
    const std::string target = std::string(TEST_PLUGIN_DIR) + "/lib" + name + ".so";
    EXPECT_EQ(symlink(target.c_str(), (dir.path() + "/lib" + name + ".so").c_str()), 0);
  }
  return dir.path();
}

TEST(PluginLoader, LoadsPluginsAndNamesEachFailure) {
  // The registry outlives a single test; emptying it first means that finding "greet" below proves
  // this load registered it.
  bfh::clearRegistry();
  TestDirectory dir;
  linkPlugins(dir, {"greeting_plugin", "no_entry_plugin", "unresolved_plugin"});
  dir.write("notalibrary.txt", "ignored");
  dir.write("libbroken.so", "not an ELF file");
  // With false for the directory, each library that fails is reported; the next test passes true.
  const moncli::PluginLoad load = moncli::loadPlugins({{dir.path(), false}});

  EXPECT_FALSE(load.directoryMissing);
  // An ASSERT, so the test stops here if the good plug-in did not load or a bad one did.
  ASSERT_EQ(load.plugins.size(), 1u);
  EXPECT_NE(bfh::findCommand("greet"), nullptr);
  EXPECT_TRUE(mentions(load.problems, "no entry point cnt1entd in plug-in library " + dir.path() +
                                          "/libno_entry_plugin.so"));
  EXPECT_TRUE(mentions(load.problems,
                       "cannot load plug-in library " + dir.path() + "/libunresolved_plugin.so: "));
  EXPECT_TRUE(mentions(load.problems, "routineThatNobodyDefines"));
  EXPECT_TRUE(
      mentions(load.problems, "cannot load plug-in library " + dir.path() + "/libbroken.so: "));
  // One problem each for the missing entry point, the unresolved routine and the broken library;
  // the .txt file adds none.
  EXPECT_EQ(load.problems.size(), 3u);
  bfh::clearRegistry();
}

TEST(PluginLoader, SkipsNonPluginsOfASharedDirectory) {
  bfh::clearRegistry();
  TestDirectory dir;
  linkPlugins(dir, {"greeting_plugin", "no_entry_plugin"});
  // The library without an entry point, a problem in the test above, is passed over silently here
  // because of the true.
  const moncli::PluginLoad load = moncli::loadPlugins({{dir.path(), true}});
  EXPECT_TRUE(load.problems.empty());
  EXPECT_EQ(load.plugins.size(), 1u);
  bfh::clearRegistry();
}

TEST(PluginLoader, ReportsAMissingDirectory) {
  const moncli::PluginLoad load = moncli::loadPlugins({{"/nonexistent/moncli-plugins", false}});
  EXPECT_TRUE(load.directoryMissing);
  EXPECT_TRUE(
      mentions(load.problems, "plug-in directory /nonexistent/moncli-plugins does not exist"));
}

} // namespace
