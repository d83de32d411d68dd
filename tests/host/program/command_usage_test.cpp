// A command's usage line as its declaration, and a command line checked
// against it.
#include <gtest/gtest.h>

#include "command_usage.h"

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
      {{"--managed-system=a:b:DB", "-D", "7"}, {"--managed-system", "a:b:DB", "-D", "7"}, ""},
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

} // namespace
