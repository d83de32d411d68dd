// A command's usage line as its declaration, and a command line checked
// against it.
#include <algorithm>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "command_usage.h"
#include "global_options.h"
#include "message_catalog.h"

namespace {

TEST(CommandUsage, ReadsOptionsValuesAndArguments) {
  const moncli::CommandUsage dsc = moncli::parseCommandUsage(
      "describesystem -m|--managed-system NAME [-d|--deploy-command COMMANDCODE]");
  ASSERT_EQ(dsc.options.size(), 2u);
  EXPECT_EQ(dsc.options[0].names, (std::vector<std::string>{"-m", "--managed-system"}));
  EXPECT_TRUE(dsc.options[0].takesValue);
  EXPECT_TRUE(dsc.options[1].takesValue);
  EXPECT_EQ(dsc.arguments, 0u);

  const moncli::CommandUsage login =
      moncli::parseCommandUsage("moncli login [--hub URL] --user NAME [--password-stdin] [FILE]");
  ASSERT_EQ(login.options.size(), 3u);
  EXPECT_TRUE(login.options[1].takesValue);
  EXPECT_FALSE(login.options[2].takesValue); // the bracket closes before FILE
  EXPECT_EQ(login.arguments, 1u);

  const moncli::CommandUsage none = moncli::parseCommandUsage("listnodes");
  EXPECT_TRUE(none.options.empty());
  EXPECT_EQ(none.arguments, 0u);

  const moncli::CommandUsage choice = moncli::parseCommandUsage("moncli completion bash|zsh|fish");
  EXPECT_EQ(choice.arguments, 1u);
  EXPECT_TRUE(moncli::parseCommandUsage("x FILE...").moreArguments);

  // Alternatives written apart: "|" is no place of an argument.
  const moncli::CommandUsage either =
      moncli::parseCommandUsage("moncli logout [--hub URL | --all]");
  ASSERT_EQ(either.options.size(), 2u);
  EXPECT_TRUE(either.options[0].takesValue);
  EXPECT_FALSE(either.options[1].takesValue);
  EXPECT_EQ(either.arguments, 0u);
  const moncli::CommandUsage flagThenBar = moncli::parseCommandUsage("x [--all | --none]");
  EXPECT_FALSE(flagThenBar.options[0].takesValue);
}

TEST(CommandUsage, ChecksTheWordsAndHandsThemOnAsTheCommandReadsThem) {
  const moncli::CommandUsage usage = moncli::parseCommandUsage(
      "describesystem -m|--managed-system NAME [-d|--deploy-command COMMANDCODE] [--all]");
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> checked; // empty: refused
    const char *problem;
  };
  const Case cases[] = {
      {{"-m", "a:b:DB"}, {"-m", "a:b:DB"}, ""},
      {{"--managed-system=a:b:DB", "-D", "7"}, {"--managed-system", "a:b:DB", "-d", "7"}, ""},
      {{"--all", "-m", "x"}, {"--all", "-m", "x"}, ""},
      // Refused
      {{"-m"}, {}, "describesystem: -m needs a value"},
      {{"-m", "-d", "1"}, {}, "describesystem: -m needs a value"},
      {{"--all=yes"}, {}, "describesystem: --all takes no value"},
      {{"-m", "x", "y"}, {}, "describesystem: unexpected argument \"y\""},
      {{"--managed-sytem", "x"},
       {},
       "describesystem: unknown option --managed-sytem (did you mean --managed-system?)"},
      {{"--outptu"}, {}, "(did you mean --output?)"},
  };
  for (const Case &c : cases) {
    std::vector<std::string> checked;
    std::string problem;
    const bool ok =
        moncli::checkCommandWords("describesystem", usage, c.words, {"--output"}, checked, problem);
    EXPECT_EQ(ok, !c.checked.empty()) << c.problem << problem;
    if (ok)
      EXPECT_EQ(checked, c.checked);
    else
      EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
  }
}

std::string fileText(const std::string &path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The plug-in commands' declarations as shipped: no option of a command
// takes the name of a global option (which would never reach it), and
// each declared table names headings its resource file has.
TEST(CommandUsage, TheShippedDeclarationsFitTheHost) {
  const std::string helpText = fileText(MONCLI_RESOURCES "/moncli_help.xml");
  moncli::Catalogue help;
  std::string problem;
  ASSERT_TRUE(help.load(helpText, problem)) << problem;
  const std::vector<std::string> globals = moncli::globalOptionWords();
  int usages = 0;
  for (std::size_t at = helpText.find(".usage\""); at != std::string::npos;
       at = helpText.find(".usage\"", at + 1)) {
    const std::size_t start = helpText.rfind('"', at) + 1;
    const std::string command = helpText.substr(start, at - start);
    ++usages;
    const std::string *usage = help.find(command + ".usage");
    ASSERT_NE(usage, nullptr) << command;
    for (const moncli::DeclaredOption &option : moncli::parseCommandUsage(*usage).options)
      for (const std::string &name : option.names)
        EXPECT_EQ(std::count(globals.begin(), globals.end(), name), 0)
            << command << " declares the global option " << name;
    const std::string *table = help.find(command + ".headings");
    if (table == nullptr)
      continue;
    std::istringstream words(*table);
    std::string file;
    words >> file;
    moncli::Catalogue headings;
    ASSERT_TRUE(headings.load(fileText(MONCLI_RESOURCES "/" + file), problem)) << file;
    for (std::string key; words >> key;)
      EXPECT_NE(headings.find(key), nullptr) << command << ".table: " << key << " in " << file;
  }
  EXPECT_GE(usages, 2);
}

} // namespace
