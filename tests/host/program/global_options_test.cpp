// The table of global options: the help and the manual name each option,
// and the search paths keep their order of options and variables.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "global_options.h"

namespace {

std::string fileText(const char *path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(GlobalOptions, HelpAndManualNameEveryOptionAndVariable) {
  const std::string usage = moncli::globalOptionsUsage();
  const std::string manual = fileText(MONCLI_MANUAL);
  ASSERT_FALSE(manual.empty()) << MONCLI_MANUAL;
  for (const moncli::GlobalOptionNames &option : moncli::globalOptionNames()) {
    EXPECT_NE(usage.find(std::string("  ") + option.name), std::string::npos) << option.name;
    EXPECT_NE(manual.find(std::string("`") + option.name), std::string::npos)
        << option.name << " is not in docs/moncli.md";
    if (option.variable != nullptr) {
      EXPECT_NE(usage.find(option.variable), std::string::npos) << option.variable;
      EXPECT_NE(manual.find(std::string("`") + option.variable + "`"), std::string::npos)
          << option.variable << " is not in docs/moncli.md";
    }
  }
}

TEST(GlobalOptions, EverySettingIsAKeyOfTheConfigurationFileInTheManual) {
  const std::string manual = fileText(MONCLI_MANUAL);
  const std::size_t section = manual.find("## The configuration file");
  ASSERT_NE(section, std::string::npos);
  const std::string text = manual.substr(section, manual.find("\n## ", section + 1) - section);
  for (const moncli::GlobalOptionNames &option : moncli::globalOptionNames()) {
    const std::string row = std::string("| `") + (option.name + 2) + "` | `" + option.name + "`";
    EXPECT_EQ(text.find(row) != std::string::npos, option.configurable)
        << option.name << ": the settings table of \"The configuration file\"";
  }
}

TEST(GlobalOptions, SearchPathsTakeOptionsAndVariablesInTheirOrder) {
  setenv("MONCLI_PLUGIN_PATH", "/env-plugins", 1);
  setenv("MONCLI_RESOURCE_PATH", "/env-resources", 1);
  std::vector<std::string> words = {"moncli", "--plugin-dir", "/opt-plugins",
                                    "--resource-dir=/opt-resources", "help"};
  std::vector<char *> argv;
  for (std::string &word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  moncli::GlobalOptions options;
  std::string problem;
  ASSERT_TRUE(
      moncli::parseGlobalOptions(static_cast<int>(words.size()), argv.data(), options, problem))
      << problem;
  const std::vector<moncli::PluginDirectory> &plugins = options.settings.pluginDirectories;
  ASSERT_EQ(plugins.size(), 3u);
  EXPECT_NE(plugins[0].path.find("/../"), std::string::npos); // the default, beside moncli, first
  EXPECT_EQ(plugins[1].path, "/env-plugins");
  EXPECT_EQ(plugins[2].path, "/opt-plugins");
  const std::vector<std::string> &resources = options.settings.resourceDirectories;
  ASSERT_EQ(resources.size(), 3u);
  EXPECT_EQ(resources[0], "/opt-resources");
  EXPECT_EQ(resources[1], "/env-resources");
  EXPECT_NE(resources[2].find("share/moncli"), std::string::npos); // the installed files last
  unsetenv("MONCLI_PLUGIN_PATH");
  unsetenv("MONCLI_RESOURCE_PATH");
}

} // namespace
