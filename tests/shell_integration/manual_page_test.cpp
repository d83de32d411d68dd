// The manual pages that the build makes from the programs' help: they
// render without a warning, and hold every option, command and variable
// that the programs' own help names.
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>

#include "e2e_fixture.h"

namespace {

// The page as text: wide lines and no hyphenation, so that a long option
// stays whole; no bold or underline.
Result rendered(const std::string &page) {
  return runProgram({"groff", "-man", "-Tutf8", "-ww", "-rLL=250n", "-rHY=0", "-P-cbou", page},
                    testEnvironment({}));
}

// "--hub", "-h" ...: the options of the indented option lines of a help text.
std::set<std::string> optionsOf(const std::string &help) {
  std::set<std::string> options;
  std::istringstream in(help);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, 3, "  -") != 0)
      continue;
    std::istringstream words(line);
    std::string word;
    while (words >> word && word[0] == '-') {
      if (word.back() == ',')
        word.pop_back();
      options.insert(word);
    }
  }
  return options;
}

// The indented command names under "commands:" of an overview.
std::vector<std::string> commandsOf(const std::string &overview) {
  std::vector<std::string> commands;
  std::istringstream in(overview);
  std::string line;
  bool listing = false;
  while (std::getline(in, line)) {
    if (line == "Commands:" || line == "commands:")
      listing = true;
    else if (line.empty())
      listing = false;
    else if (listing && line.compare(0, 2, "  ") == 0 && line[2] != ' ')
      commands.push_back(line.substr(2, line.find(' ', 2) - 2));
  }
  return commands;
}

class ManualPage : public EndToEnd {
protected:
  std::string page(const char *relative) { return std::string(MAN_DIR) + "/" + relative; }

  void SetUp() override {
    EndToEnd::SetUp();
    if (!MANUAL_PAGES_BUILT)
      GTEST_SKIP() << "help2man was not found when the build was configured";
  }

  std::string check(const std::string &path) {
    const Result text = rendered(path);
    EXPECT_EQ(text.status, 0) << path;
    EXPECT_EQ(text.err, "") << path; // -ww: every warning
    const Result man =
        runProgram({"man", "-l", path}, testEnvironment({{"MANPAGER", "cat"}, {"PAGER", "cat"}}));
    EXPECT_EQ(man.status, 0) << man.err;
    EXPECT_NE(man.out.find("NAME"), std::string::npos);
    return text.out;
  }
};

TEST_F(ManualPage, MoncliPageHoldsEveryOptionCommandAndVariable) {
  const std::string text = check(page("man1/moncli.1"));
  for (const char *section : {"NAME", "SYNOPSIS", "DESCRIPTION", "COMMANDS", "ENVIRONMENT", "FILES",
                              "EXIT STATUS", "SEE ALSO"})
    EXPECT_NE(text.find("\n" + std::string(section) + "\n"), std::string::npos) << section;
  EXPECT_NE(text.find("moncli - the monitoring command line"), std::string::npos);

  const Result help = moncli({"--help"});
  const std::set<std::string> options = optionsOf(help.out);
  EXPECT_GT(options.size(), 10u);
  for (const std::string &option : options)
    EXPECT_NE(text.find(option), std::string::npos) << option;
  // The commands with their own options, the plug-ins' included.
  const std::vector<std::string> commands = commandsOf(help.out);
  EXPECT_GE(commands.size(), 5u);
  for (const std::string &command : commands) {
    EXPECT_NE(text.find("   " + command + "\n"), std::string::npos) << command;
    const Result usage = moncli({"help", command});
    const std::string first = usage.out.substr(0, usage.out.find('\n'));
    EXPECT_NE(text.find(first), std::string::npos) << first;
  }
  EXPECT_NE(text.find("--managed-system"), std::string::npos);
  // Every variable the option table names.
  std::istringstream in(help.out);
  std::string word;
  int variables = 0;
  while (in >> word)
    if (word.compare(0, 8, "(MONCLI_") == 0) {
      const std::string name = word.substr(1, word.find_first_of(";)") - 1);
      ++variables;
      EXPECT_NE(text.find("       " + name + "\n"), std::string::npos) << name;
    }
  EXPECT_GE(variables, 6);
}

TEST_F(ManualPage, MonhubPageHoldsEveryCommandAndEveryServeOption) {
  const std::string text = check(page("man8/monhub.8"));
  EXPECT_NE(text.find("monhub - the hub of moncli"), std::string::npos);
  EXPECT_NE(text.find("MONHUB(8)"), std::string::npos);
  EXPECT_NE(text.find("SYNOPSIS\n       monhub COMMAND [ARGS]\n       monhub COMMAND --help\n"),
            std::string::npos)
      << text.substr(0, 400);
  const std::vector<std::string> commands = commandsOf(monhub({"--help"}).out);
  EXPECT_GE(commands.size(), 8u);
  for (const std::string &command : commands) {
    EXPECT_NE(text.find("   " + command + "\n"), std::string::npos) << command;
    for (const std::string &option : optionsOf(monhub({command, "--help"}).out))
      EXPECT_NE(text.find(option), std::string::npos) << command << " " << option;
  }
  EXPECT_NE(text.find("--max-connections-per-address"), std::string::npos);
  EXPECT_NE(text.find("exit status: 0 done"), std::string::npos);
}

// cmake --install puts the pages, compressed, where man looks and the
// completion scripts where Debian's shells look, and the installed moncli
// completes the installed plug-ins' commands.
TEST_F(ManualPage, InstallPutsThePagesAndCompletionScriptsInShare) {
  const std::string prefix = m_home + "/prefix";
  const Result install =
      runProgram({CMAKE_PROGRAM, "--install", BUILD_DIR, "--prefix", prefix}, environment());
  ASSERT_EQ(install.status, 0) << install.err;
  for (const char *page :
       {"share/man/man1/moncli.1.gz", "share/man/man8/monhub.8.gz",
        "share/bash-completion/completions/moncli", "share/bash-completion/completions/monhub",
        "share/zsh/vendor-completions/_moncli", "share/zsh/vendor-completions/_monhub",
        "share/fish/vendor_completions.d/moncli.fish",
        "share/fish/vendor_completions.d/monhub.fish"}) {
    struct stat info;
    EXPECT_EQ(stat((prefix + "/" + page).c_str(), &info), 0) << page;
  }
  const Result man = runProgram({"man", "-M", prefix + "/share/man", "8", "monhub"},
                                environment({{"MANPAGER", "cat"}, {"PAGER", "cat"}}));
  EXPECT_EQ(man.status, 0) << man.err;
  EXPECT_NE(man.out.find("--max-connections-per-address"), std::string::npos);
  const Result script = runProgram({prefix + "/bin/moncli", "completion", "bash"}, environment());
  EXPECT_EQ(script.status, 0) << script.err;
  EXPECT_NE(script.out.find(" describesystem listnodes\""), std::string::npos) << script.out;
  // The script installed for bash-completion is the one the program prints.
  std::ifstream installed(prefix + "/share/bash-completion/completions/moncli");
  std::stringstream text;
  text << installed.rdbuf();
  EXPECT_EQ(text.str(), script.out);
}

} // namespace
