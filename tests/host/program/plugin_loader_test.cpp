// Loading plug-ins: each way a library can fail gets its own message.
#include <string>
#include <vector>

#include <cstdio>
#include <fstream>

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bfh_registry.h"
#include "plugin_loader.h"
#include "test_directory.h"

namespace {

bool mentions(const std::vector<std::string> &lines, const std::string &text) {
  for (const std::string &line : lines)
    if (line.find(text) != std::string::npos)
      return true;
  return false;
}

// A directory with links to the chosen test plug-ins.
std::string linkPlugins(const TestDirectory &dir, const std::vector<std::string> &names) {
  for (const std::string &name : names) {
    const std::string target = std::string(TEST_PLUGIN_DIR) + "/lib" + name + ".so";
    EXPECT_EQ(symlink(target.c_str(), (dir.path() + "/lib" + name + ".so").c_str()), 0);
  }
  return dir.path();
}

TEST(PluginLoader, LoadsPluginsAndNamesEachFailure) {
  bfh::clearRegistry();
  TestDirectory dir;
  linkPlugins(dir, {"greeting_plugin", "no_entry_plugin", "unresolved_plugin"});
  dir.write("notalibrary.txt", "ignored");
  dir.write("libbroken.so", "not an ELF file");
  const moncli::PluginLoad load = moncli::loadPlugins({{dir.path(), false}});

  EXPECT_FALSE(load.directoryMissing);
  ASSERT_EQ(load.plugins.size(), 1u);
  EXPECT_NE(bfh::findCommand("greet"), nullptr);
  EXPECT_TRUE(mentions(load.problems, "no entry point cnt1entd in plug-in library " + dir.path() +
                                          "/libno_entry_plugin.so"));
  EXPECT_TRUE(mentions(load.problems,
                       "cannot load plug-in library " + dir.path() + "/libunresolved_plugin.so: "));
  EXPECT_TRUE(mentions(load.problems, "routineThatNobodyDefines"));
  EXPECT_TRUE(
      mentions(load.problems, "cannot load plug-in library " + dir.path() + "/libbroken.so: "));
  EXPECT_EQ(load.problems.size(), 3u);
  bfh::clearRegistry();
}

TEST(PluginLoader, SkipsNonPluginsOfASharedDirectory) {
  bfh::clearRegistry();
  TestDirectory dir;
  linkPlugins(dir, {"greeting_plugin", "no_entry_plugin"});
  const moncli::PluginLoad load = moncli::loadPlugins({{dir.path(), true}});
  EXPECT_TRUE(load.problems.empty());
  EXPECT_EQ(load.plugins.size(), 1u);
  bfh::clearRegistry();
}

// A copy of a test plug-in, a file of its own: loading it cannot be
// confused with a load of the original through another test.
std::string copyPlugin(const std::string &directory, const std::string &name) {
  const std::string copy = directory + "/lib" + name + ".so";
  std::ifstream in(std::string(TEST_PLUGIN_DIR) + "/lib" + name + ".so", std::ios::binary);
  std::ofstream(copy, std::ios::binary) << in.rdbuf();
  chmod(copy.c_str(), 0755);
  return copy;
}

bool isLoaded(const std::string &library) {
  void *handle = dlopen(library.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (handle != nullptr)
    dlclose(handle);
  return handle != nullptr;
}

std::string modeText(mode_t mode) {
  char text[16];
  std::snprintf(text, sizeof text, "mode %04o", static_cast<unsigned>(mode));
  return text;
}

// Whoever can write a plug-in directory or library chooses code that runs in
// moncli, before any command: refused without being opened.
TEST(PluginLoader, RefusesADirectoryOthersCanWrite) {
  for (mode_t mode : {0777u, 0770u, 0703u, 01777u}) {
    bfh::clearRegistry();
    TestDirectory dir;
    const std::string library = copyPlugin(dir.path(), "greeting_plugin");
    ASSERT_EQ(chmod(dir.path().c_str(), mode), 0);
    const moncli::PluginLoad load = moncli::loadPlugins({{dir.path(), false}});
    EXPECT_TRUE(load.plugins.empty()) << std::oct << mode;
    EXPECT_FALSE(isLoaded(library)) << std::oct << mode;
    EXPECT_EQ(bfh::findCommand("greet"), nullptr);
    ASSERT_EQ(load.problems.size(), 1u) << std::oct << mode;
    EXPECT_EQ(load.problems[0].rfind("refusing plug-in directory " + dir.path() + " (" +
                                         modeText(mode) + ", owner ",
                                     0),
              0u)
        << load.problems[0];
  }
  bfh::clearRegistry();
}

TEST(PluginLoader, RefusesALibraryOthersCanWrite) {
  for (mode_t mode : {0777u, 0775u, 0757u, 0666u}) {
    bfh::clearRegistry();
    TestDirectory dir;
    const std::string library = copyPlugin(dir.path(), "greeting_plugin");
    ASSERT_EQ(chmod(library.c_str(), mode), 0);
    const moncli::PluginLoad load = moncli::loadPlugins({{dir.path(), false}});
    EXPECT_TRUE(load.plugins.empty()) << std::oct << mode;
    EXPECT_FALSE(isLoaded(library)) << std::oct << mode;
    ASSERT_EQ(load.problems.size(), 1u) << std::oct << mode;
    EXPECT_EQ(load.problems[0].rfind(
                  "refusing plug-in library " + library + " (" + modeText(mode) + ", owner ", 0),
              0u)
        << load.problems[0];
  }
  bfh::clearRegistry();
}

TEST(PluginLoader, RefusesALibraryAnotherUserOwns) {
  if (geteuid() != 0)
    GTEST_SKIP() << "giving a file to another user needs root";
  const passwd *nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  bfh::clearRegistry();
  TestDirectory dir;
  const std::string library = copyPlugin(dir.path(), "greeting_plugin");
  ASSERT_EQ(chown(library.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  const moncli::PluginLoad load = moncli::loadPlugins({{dir.path(), false}});
  EXPECT_TRUE(load.plugins.empty());
  EXPECT_FALSE(isLoaded(library));
  ASSERT_EQ(load.problems.size(), 1u);
  EXPECT_EQ(load.problems[0], "refusing plug-in library " + library +
                                  " (mode 0755, owner nobody): another user owns it");

  // The same for the directory.
  ASSERT_EQ(chown(library.c_str(), 0, 0), 0);
  ASSERT_EQ(chown(dir.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  const moncli::PluginLoad again = moncli::loadPlugins({{dir.path(), false}});
  EXPECT_TRUE(again.plugins.empty());
  ASSERT_EQ(again.problems.size(), 1u);
  EXPECT_EQ(again.problems[0].rfind(
                "refusing plug-in directory " + dir.path() + " (mode 0700, owner nobody)", 0),
            0u)
      << again.problems[0];
  bfh::clearRegistry();
}

TEST(PluginLoader, ReportsAMissingDirectory) {
  const moncli::PluginLoad load = moncli::loadPlugins({{"/nonexistent/moncli-plugins", false}});
  EXPECT_TRUE(load.directoryMissing);
  EXPECT_TRUE(
      mentions(load.problems, "plug-in directory /nonexistent/moncli-plugins does not exist"));
}

} // namespace
