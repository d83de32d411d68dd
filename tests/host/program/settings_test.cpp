// Settings: values of options and variables, and where files live.
#include <cstdlib>

#include <gtest/gtest.h>

#include "global_options.h"
#include "settings.h"

namespace {

TEST(Settings, ParsesSecondsAndSizes) {
  EXPECT_EQ(moncli::parseSeconds("10"), 10000);
  EXPECT_EQ(moncli::parseSeconds("2.5"), 2500);
  EXPECT_FALSE(moncli::parseSeconds("0"));
  EXPECT_FALSE(moncli::parseSeconds("-1"));
  EXPECT_FALSE(moncli::parseSeconds("10s"));
  EXPECT_FALSE(moncli::parseSeconds("nan"));
  EXPECT_EQ(moncli::parseByteSize("1024"), 1024u);
  EXPECT_EQ(moncli::parseByteSize("64K"), 65536u);
  EXPECT_EQ(moncli::parseByteSize("512M"), std::size_t{512} << 20);
  EXPECT_EQ(moncli::parseByteSize("1g"), std::size_t{1} << 30);
  EXPECT_FALSE(moncli::parseByteSize("0"));
  EXPECT_FALSE(moncli::parseByteSize("M"));
  EXPECT_FALSE(moncli::parseByteSize("12X"));
  EXPECT_FALSE(moncli::parseByteSize("99999999999999G"));
}

TEST(Settings, FollowsTheXdgRules) {
  setenv("HOME", "/home/u", 1);
  setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
  setenv("XDG_DATA_HOME", "/data", 1);
  EXPECT_EQ(moncli::configDirectory(), "/home/u/.config/moncli");
  EXPECT_EQ(moncli::defaultDatabasePath(), "/data/moncli/hub.db");
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(moncli::defaultDatabasePath(), "/home/u/.local/share/moncli/hub.db");
  unsetenv("XDG_CONFIG_HOME");
}

TEST(GlobalOptions, OptionsBeatVariablesAndStandBeforeOrAfterTheCommand) {
  setenv("MONCLI_HUB", "http://env:1", 1);
  setenv("MONCLI_TIMEOUT", "5", 1);
  setenv("MONCLI_PLUGIN_PATH", "/p1::/p2", 1);
  char *argv[] = {const_cast<char *>("moncli"),       const_cast<char *>("--hub=http://opt:2"),
                  const_cast<char *>("--no-headers"), const_cast<char *>("listnodes"),
                  const_cast<char *>("-o"),           const_cast<char *>("CSV"),
                  const_cast<char *>("extra"),        nullptr};
  moncli::GlobalOptions options;
  std::string problem;
  ASSERT_TRUE(moncli::parseGlobalOptions(7, argv, options, problem)) << problem;
  EXPECT_EQ(options.settings.hubUrl, "http://opt:2");
  EXPECT_EQ(options.settings.totalTimeoutMs, 5000);
  EXPECT_EQ(options.output.format, moncli::OutputFormat::Csv);
  EXPECT_FALSE(options.output.headings);
  EXPECT_EQ(options.command, "listnodes");
  EXPECT_EQ(options.commandWords, std::vector<std::string>{"extra"});
  ASSERT_EQ(options.settings.pluginDirectories.size(), 3u);
  EXPECT_EQ(options.settings.pluginDirectories[1].path, "/p1");
  EXPECT_FALSE(options.settings.pluginDirectories[1].shared);
  EXPECT_EQ(options.settings.pluginDirectories[2].path, "/p2");
  unsetenv("MONCLI_HUB");
  unsetenv("MONCLI_TIMEOUT");
  unsetenv("MONCLI_PLUGIN_PATH");
}

TEST(GlobalOptions, RefusesBadOptions) {
  struct Bad {
    std::vector<const char *> words;
    const char *problem;
  };
  const Bad bad[] = {
      {{"moncli", "--output", "xml", "listnodes"}, "--output: \"xml\" is none of"},
      {{"moncli", "--frobnicate", "listnodes"}, "unknown option --frobnicate"},
      {{"moncli", "--hub"}, "--hub needs a value"},
      {{"moncli", "--timeout", "forever", "listnodes"}, "--timeout: \"forever\" is not"},
      {{"moncli", "--no-headers=yes"}, "--no-headers takes no value"},
      {{"moncli", "listnodes", "--output"}, "--output needs a value"},
      {{"moncli", "listnodes", "-o=xml"}, "--output: \"xml\" is none of"},
      {{"moncli", "--outptu", "json", "listnodes"},
       "unknown option --outptu (did you mean --output?)"},
      {{"moncli", "--hub", "127.0.0.1:1920", "listnodes"},
       "--hub: the hub URL \"127.0.0.1:1920\" has no scheme"},
  };
  for (const Bad &item : bad) {
    std::vector<char *> argv;
    for (const char *word : item.words)
      argv.push_back(const_cast<char *>(word));
    argv.push_back(nullptr);
    moncli::GlobalOptions options;
    std::string problem;
    EXPECT_FALSE(moncli::parseGlobalOptions(static_cast<int>(item.words.size()), argv.data(),
                                            options, problem));
    EXPECT_NE(problem.find(item.problem), std::string::npos) << problem;
  }
}

} // namespace
