// The configuration file: its format, its place under the options and
// variables, and the files it refuses to trust.
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "config_file.h"
#include "global_options.h"
#include "test_directory.h"

namespace {

class ConfigFileTest : public testing::Test {
protected:
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", m_dir.path().c_str(), 1);
    mkdir((m_dir.path() + "/moncli").c_str(), 0700);
    unsetenv("MONCLI_TIMEOUT");
    unsetenv("MONCLI_RESOURCE_PATH");
  }
  void TearDown() override {
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("MONCLI_TIMEOUT");
    unsetenv("MONCLI_RESOURCE_PATH");
  }
  std::string config(const std::string &text) { return m_dir.write("moncli/config", text); }
  bool parse(std::vector<std::string> words, moncli::GlobalOptions &options, std::string &problem) {
    words.insert(words.begin(), "moncli");
    std::vector<char *> argv;
    for (std::string &word : words)
      argv.push_back(word.data());
    argv.push_back(nullptr);
    return moncli::parseGlobalOptions(static_cast<int>(words.size()), argv.data(), options,
                                      problem);
  }
  TestDirectory m_dir;
};

TEST_F(ConfigFileTest, ReadsKeysAndValues) {
  const std::string path = config("# defaults\n"
                                  "  output =  csv  \r\n"
                                  "\n"
                                  "trace = \" error \"\n"
                                  "   # indented comment\n"
                                  "db=/srv/hub.db");
  std::vector<moncli::ConfigEntry> entries;
  std::string problem;
  ASSERT_TRUE(moncli::readConfigFile(path, entries, problem)) << problem;
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].key, "output");
  EXPECT_EQ(entries[0].value, "csv");
  EXPECT_EQ(entries[0].where, path + ":2");
  EXPECT_EQ(entries[1].value, " error ");
  EXPECT_EQ(entries[2].key, "db");
  EXPECT_EQ(entries[2].value, "/srv/hub.db");
  EXPECT_EQ(entries[2].where, path + ":6");

  entries.clear();
  EXPECT_TRUE(moncli::readConfigFile(m_dir.path() + "/none", entries, problem));
  EXPECT_TRUE(entries.empty());
}

TEST_F(ConfigFileTest, OptionsBeatVariablesBeatTheFileBeatsTheDefaults) {
  config("timeout = 7\nconnect-timeout = 3\noutput = json\nno-headers = yes\n"
         "resource-dir = /file-a\nresource-dir = /file-b\n");
  setenv("MONCLI_TIMEOUT", "5", 1);
  moncli::GlobalOptions options;
  std::string problem;
  ASSERT_TRUE(parse({"listnodes", "-o", "csv"}, options, problem)) << problem;
  EXPECT_EQ(options.output.format, moncli::OutputFormat::Csv);        // the option
  EXPECT_EQ(options.settings.totalTimeoutMs, 5000);                   // the variable
  EXPECT_EQ(options.settings.connectTimeoutMs, 3000);                 // the file
  EXPECT_EQ(options.settings.maxAnswerBytes, std::size_t{512} << 20); // the default
  EXPECT_FALSE(options.output.headings);
  const std::vector<std::string> &resources = options.settings.resourceDirectories;
  ASSERT_EQ(resources.size(), 3u);
  EXPECT_EQ(resources[0], "/file-a");
  EXPECT_EQ(resources[1], "/file-b");

  // A list from the variable or the options replaces the file's.
  setenv("MONCLI_RESOURCE_PATH", "/env", 1);
  moncli::GlobalOptions again;
  ASSERT_TRUE(parse({"listnodes"}, again, problem)) << problem;
  ASSERT_EQ(again.settings.resourceDirectories.size(), 2u);
  EXPECT_EQ(again.settings.resourceDirectories[0], "/env");
}

TEST_F(ConfigFileTest, AFlagCanBeSwitchedOffInTheFile) {
  config("no-headers = No\n");
  moncli::GlobalOptions options;
  std::string problem;
  ASSERT_TRUE(parse({"listnodes"}, options, problem)) << problem;
  EXPECT_TRUE(options.output.headings);
}

TEST_F(ConfigFileTest, RefusesAFileOrDirectoryOthersCanWrite) {
  const std::string path = config("output = csv\n");
  moncli::GlobalOptions options;
  std::string problem;
  chmod(path.c_str(), 0602);
  EXPECT_FALSE(parse({"listnodes"}, options, problem));
  EXPECT_NE(problem.find("refusing the configuration file " + path + " (mode 0602"),
            std::string::npos)
      << problem;

  chmod(path.c_str(), 0644); // others may read it: it holds no secret
  ASSERT_TRUE(parse({"listnodes"}, options, problem)) << problem;

  chmod((m_dir.path() + "/moncli").c_str(), 0777);
  EXPECT_FALSE(parse({"listnodes"}, options, problem));
  EXPECT_NE(problem.find("its directory " + m_dir.path() + "/moncli (mode 0777"), std::string::npos)
      << problem;
  chmod((m_dir.path() + "/moncli").c_str(), 0700);
}

TEST_F(ConfigFileTest, RefusesAFileOfAnotherUser) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to give the file away";
  const std::string path = config("plugin-dir = /tmp/evil\n");
  ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  moncli::GlobalOptions options;
  std::string problem;
  EXPECT_FALSE(parse({"listnodes"}, options, problem));
  EXPECT_NE(problem.find("another user owns it"), std::string::npos) << problem;
}

TEST_F(ConfigFileTest, AFifoInItsPlaceIsRefusedWithoutWaiting) {
  ASSERT_EQ(mkfifo((m_dir.path() + "/moncli/config").c_str(), 0600), 0);
  moncli::GlobalOptions options;
  std::string problem;
  EXPECT_FALSE(parse({"listnodes"}, options, problem));
  EXPECT_NE(problem.find("is not a regular file"), std::string::npos) << problem;
}

} // namespace
