// moncli completion and monhub completion: the scripts they print complete
// in the real shells.  bash is run for every case; zsh and fish where they
// are installed (zsh with the completion system's functions stubbed, since
// it completes only on a terminal; fish through "complete -C").
#include <algorithm>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

#include "e2e_fixture.h"

namespace {

// Has moncli and monhub print their completion scripts, saves each one in the test's home and lets
// a shell complete a given command line with it. Completion::script writes the file and returns
// its path, so it comes before each call that sources it. bash() then fills in the variables that
// bash itself would set, while the zsh and fish tests do the same with lambdas of their own. What
// the shell offers comes back sorted, one word to a line, the form that lines() gives the expected
// words. found() returns an empty string for a shell that is in none of its three directories, and
// the test is then skipped.
std::string found(const char *program) {
  for (const char *dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
    const std::string path = std::string(dir) + "/" + program;
    if (access(path.c_str(), X_OK) == 0)
      return path;
  }
  return "";
}

// Takes the words by value because it sorts them, so a test may list them in any order. No words
// give an empty string, the same as bash() returns for no offers.
std::string lines(std::vector<std::string> words) {
  std::sort(words.begin(), words.end());
  std::string out;
  for (const std::string &word : words)
    out += word + "\n";
  return out;
}

// Gives each test a work directory with known contents, in which bash and fish complete, so that
// offers of file names can be compared exactly.
class Completion : public EndToEnd {
protected:
  void SetUp() override {
    EndToEnd::SetUp();
    mkdir((m_home + "/work").c_str(), 0700);
    mkdir((m_home + "/work/plugins").c_str(), 0700);
    // Opening the stream is what creates the file; nothing is written. The names differ in their
    // first letters, so "st" can only complete to store.db and "no" only to nodes.csv, and an
    // option that takes a directory must offer plugins alone.
    std::ofstream(m_home + "/work/store.db") << "";
    std::ofstream(m_home + "/work/nodes.csv") << "";
  }

  // The globals go before "completion", where moncli takes its global options; a plug-in directory
  // given there decides which commands the script knows. A failing program is reported, but the
  // path is still returned.
  std::string script(const std::string &program, const std::string &shell,
                     const std::vector<std::string> &globals = {}) {
    std::vector<std::string> args = globals;
    args.push_back("completion");
    args.push_back(shell);
    const Result r = program == "moncli" ? moncli(args) : monhub(args);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string path = m_home + "/" + program + "." + shell;
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before a shell reads it.
    std::ofstream(path) << r.out;
    return path;
  }

  // What bash offers for the words, the last being the one completed.
  std::string bash(const std::string &scriptPath, const std::vector<std::string> &words) {
    // Each word is put in single quotes, which keeps an empty last word as an array entry of its
    // own. A word must therefore not contain a single quote.
    std::string call = "cd " + m_home + "/work && source " + scriptPath + " && COMP_WORDS=(";
    for (const std::string &word : words)
      call += " '" + word + "'";
    // The index of the last word is the count less one: for moncli and lo it is 1. The function
    // called is named after the first word, as in _moncli_completion, so words must not be empty.
    call += " ); COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 )); COMPREPLY=(); "
            "_" +
            words[0] + "_completion; printf '%s\\n' \"${COMPREPLY[@]}\" | sort";
    // The status is that of sort, the last command of the pipe. A missing function or an error
    // inside the script shows only in the error output, which is why that must be empty.
    const Result r = runProgram({"/bin/bash", "--norc", "--noprofile", "-c", call}, environment());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // With an empty COMPREPLY, printf still prints its format once, so a lone newline means no
    // offers.
    return r.out == "\n" ? "" : r.out;
  }
};

TEST_F(Completion, BashCompletesMoncliCommandsOptionsAndValues) {
  const std::string path = script("moncli", "bash");
  // The words include the program's name, and the last one is the word at the cursor; an empty
  // last word stands for a cursor after a space.
  struct Case {
    std::vector<std::string> words;
    std::string expected;
  };
  // bash splits words at "=", so --db=st reaches the function as the three words --db, = and st;
  // both spellings must offer the file. After --hub the word li is the option's value, so
  // listnodes must not be offered.
  const Case cases[] = {
      // Commands, the builtin ones and those of the plug-ins.
      {{"moncli", ""},
       lines({"completion", "describesystem", "help", "listnodes", "login", "logout", "status",
              "whoami"})},
      {{"moncli", "lo"}, lines({"login", "logout"})},
      // An option's value is no command.
      {{"moncli", "--output", "json", "li"}, lines({"listnodes"})},
      {{"moncli", "--hub", "li"}, ""},
      // Global options, from their table.
      {{"moncli", "--ca"}, lines({"--cacert"})},
      {{"moncli", "--max"}, lines({"--max-answer-size"})},
      // A command's own options, from its usage.
      {{"moncli", "describesystem", "--m"}, lines({"--managed-system", "--max-answer-size"})},
      {{"moncli", "login", "--pa"}, lines({"--password-stdin"})},
      // Files and directories where the option's value is one.
      {{"moncli", "--db", "st"}, lines({"store.db"})},
      {{"moncli", "--db", "=", "st"}, lines({"store.db"})},
      {{"moncli", "--plugin-dir", ""}, lines({"plugins"})},
      // Subcommands and command arguments.
      {{"moncli", "completion", ""}, lines({"bash", "fish", "zsh"})},
      {{"moncli", "help", "desc"}, lines({"describesystem"})},
      {{"moncli", "listnodes", ""}, ""},
  };
  // The brackets make an empty word visible in a failure message: moncli and an empty word show as
  // [moncli][].
  for (const Case &c : cases) {
    std::string shown;
    for (const std::string &word : c.words)
      shown += "[" + word + "]";
    EXPECT_EQ(bash(path, c.words), c.expected) << shown;
  }
}

// File names are expected in three places: as an argument of a subcommand (user add), as an
// argument of a command (import) and as the value of an option (--tls-cert). Options must still be
// offered after the store's name.
TEST_F(Completion, BashCompletesMonhubCommandsSubcommandsAndServeOptions) {
  const std::string path = script("monhub", "bash");
  EXPECT_EQ(bash(path, {"monhub", "im"}), lines({"import", "import-deployments"}));
  EXPECT_EQ(bash(path, {"monhub", "user", ""}), lines({"add", "delete", "list", "passwd"}));
  EXPECT_EQ(bash(path, {"monhub", "user", "add", "st"}), lines({"store.db"}));
  EXPECT_EQ(bash(path, {"monhub", "import", "no"}), lines({"nodes.csv"}));
  EXPECT_EQ(bash(path, {"monhub", "serve", "store.db", "--tls-"}),
            lines({"--tls-cert", "--tls-key"}));
  EXPECT_EQ(bash(path, {"monhub", "serve", "--tls-cert", "no"}), lines({"nodes.csv"}));
  // query takes the engine's limits, not the server's.
  EXPECT_EQ(bash(path, {"monhub", "query", "--max-r"}), lines({"--max-reply", "--max-rows"}));
  EXPECT_EQ(bash(path, {"monhub", "completion", "f"}), lines({"fish"}));
}

// Takes the expected options from the help text, so an option added to the help but not to the
// completion fails here.
TEST_F(Completion, EveryServeOptionOfTheHelpCompletes) {
  const std::string path = script("monhub", "bash");
  const Result help = monhub({"serve", "--help"});
  std::istringstream in(help.out);
  std::vector<std::string> options;
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, 4, "  --") == 0)
      options.push_back(line.substr(2, line.find(' ', 2) - 2));
  // Without a minimum, a change in the help's layout could leave the list empty and the loop below
  // would check nothing.
  ASSERT_GT(options.size(), 15u);
  const std::string offered = bash(path, {"monhub", "serve", "--"});
  // The newline makes the whole name count: an offered --tls-cert does not pass for an option
  // --tls.
  for (const std::string &option : options)
    EXPECT_NE(offered.find(option + "\n"), std::string::npos) << option;
}

TEST_F(Completion, PluginCommandsCompleteAndShellCodeInTheirNamesIsLeftOut) {
  // The script is made with the plug-in directory as a global option, so the hostile names reach
  // the code that writes it.
  const std::string path = script("moncli", "bash", {"--plugin-dir", HOSTILE_PLUGIN_DIR});
  // bash really sources the script and completes here. A name run as code would create its file in
  // the work directory, where bash() changes to first, and the stat calls at the end look there.
  const std::string offered = bash(path, {"moncli", ""});
  EXPECT_NE(offered.find("plain-name\n"), std::string::npos) << offered;
  EXPECT_EQ(offered.find("touch"), std::string::npos) << offered;
  // For these two shells only the text of the script is searched, so this part needs neither of
  // them installed.
  for (const char *shell : {"zsh", "fish"}) {
    const Result r = moncli({"--plugin-dir", HOSTILE_PLUGIN_DIR, "completion", shell});
    EXPECT_EQ(r.out.find("touch"), std::string::npos) << shell;
    EXPECT_NE(r.out.find("plain-name"), std::string::npos) << shell;
  }
  struct stat info;
  for (const char *file : {"pwned-dollar", "pwned-tick", "pwned-semi"})
    EXPECT_NE(stat((m_home + "/work/" + file).c_str(), &info), 0) << file;
}

// The two programs use different statuses for wrong usage, 64 and 2. moncli must leave its
// standard output empty, so that a caller who redirects it to a file gets no message in place of a
// script.
TEST_F(Completion, UnknownShellIsAUsageError) {
  const Result r = moncli({"completion", "tcsh"});
  EXPECT_EQ(r.status, 64);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("moncli completion bash|zsh|fish"), std::string::npos) << r.err;
  EXPECT_EQ(moncli({"completion"}).status, 64);
  const Result hub = monhub({"completion", "tcsh"});
  EXPECT_EQ(hub.status, 2);
  EXPECT_NE(hub.err.find("none of bash|zsh|fish"), std::string::npos) << hub.err;
}

TEST_F(Completion, ZshScriptParsesAndOffersWhatBashOffers) {
  const std::string zsh = found("zsh");
  if (zsh.empty())
    GTEST_SKIP() << "zsh is not installed";
  for (const std::string program : {"moncli", "monhub"}) {
    const std::string path = script(program, "zsh");
    // With -n zsh only parses the script and runs nothing, so this finds syntax errors without the
    // completion system.
    const Result syntax = runProgram({zsh, "-n", path}, environment());
    EXPECT_EQ(syntax.status, 0) << program << ": " << syntax.err;
  }
  // Saved as _moncli in $fpath, compinit finds it by its first line.
  const std::string fpath = m_home + "/fpath";
  mkdir(fpath.c_str(), 0700);
  std::ofstream(fpath + "/_moncli") << moncli({"completion", "zsh"}).out;
  // -f skips the user's start-up files, -u keeps compinit from asking about directories it finds
  // insecure, and -D stops it from writing a dump file. _comps maps a command to its completion
  // function.
  const Result registered = runProgram({zsh, "-f", "-c",
                                        "fpath=(" + fpath +
                                            " $fpath); autoload -Uz compinit; compinit -u -D; "
                                            "print -r -- ${_comps[moncli]}"},
                                       environment());
  EXPECT_EQ(registered.out, "_moncli\n") << registered.err;
  // The completion system's functions print what they are given.
  const std::string path = script("moncli", "zsh");
  // The words are pasted in as zsh source, so an empty word is written as ''. CURRENT counts from
  // 1, the program's name included: for "moncli lo" it is 2. The _describe stub prints the array
  // named by its fourth argument, each entry cut at its first colon.
  auto offered = [&](const std::string &words, int current, const std::string &prefix) {
    const std::string call =
        "compdef() { :; }; compset() { PREFIX=${PREFIX#*=}; }; "
        "_describe() { local -a entries; entries=(${(P)4}); "
        "for e in $entries; do print -r -- ${e%%:*}; done; }; "
        "_files() { print -r -- FILES $*; }; _message() { print -r -- MESSAGE; }; "
        "source " +
        path + "; words=(" + words + "); CURRENT=" + std::to_string(current) + "; PREFIX='" +
        prefix + "'; _moncli | sort";
    const Result r = runProgram({zsh, "-f", "-c", call}, environment());
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  };
  // The stubs do not filter by PREFIX, so other commands may be printed too; after sorting, login
  // and logout must stand next to each other.
  EXPECT_EQ(offered("moncli lo", 2, "lo").find("login\nlogout\n") != std::string::npos, true);
  EXPECT_EQ(offered("moncli --output json ''", 4, ""),
            lines({"completion", "describesystem", "help", "listnodes", "login", "logout", "status",
                   "whoami"}));
  EXPECT_EQ(offered("moncli --db ''", 3, ""), "FILES\n");
  // Here --db=st is a single word, unlike in bash. The compset stub cuts PREFIX after the first
  // "=", leaving st.
  EXPECT_EQ(offered("moncli --db=st", 2, "--db=st"), "FILES\n");
  // The argument -/ limits _files to directories.
  EXPECT_EQ(offered("moncli --plugin-dir ''", 3, ""), "FILES -/\n");
  EXPECT_EQ(offered("moncli completion ''", 3, ""), lines({"bash", "fish", "zsh"}));
  EXPECT_NE(offered("moncli describesystem --m", 3, "--m").find("--managed-system\n"),
            std::string::npos);
}

TEST_F(Completion, FishCompletesMoncliAndMonhub) {
  const std::string fish = found("fish");
  if (fish.empty())
    GTEST_SKIP() << "fish is not installed";
  // The line is put in single quotes, so it must not contain one. A trailing space, as in "monhub
  // user ", asks for the offers for a new, empty word.
  auto offered = [&](const std::string &path, const std::string &line) {
    const Result r =
        runProgram({fish, "--no-config", "-c",
                    "cd " + m_home + "/work; source " + path + "; complete -C '" + line + "'"},
                   environment());
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    std::vector<std::string> words;
    std::string entry;
    // fish prints an offer and its description with a tab between them. Without a tab, find gives
    // npos and the whole entry is kept.
    while (std::getline(in, entry))
      words.push_back(entry.substr(0, entry.find('\t')));
    return lines(words);
  };
  // These two paths hide the fixture's moncli() and monhub() for the rest of the test, so the
  // programs can't be called by those names below.
  const std::string moncli = script("moncli", "fish");
  const std::string monhub = script("monhub", "fish");
  EXPECT_EQ(offered(moncli, "moncli lo"), lines({"login", "logout"}));
  EXPECT_EQ(offered(moncli, "moncli --output json li"), lines({"listnodes"}));
  EXPECT_EQ(offered(moncli, "moncli completion "), lines({"bash", "fish", "zsh"}));
  EXPECT_EQ(offered(moncli, "moncli --db st"), lines({"store.db"}));
  EXPECT_EQ(offered(monhub, "monhub user "), lines({"add", "delete", "list", "passwd"}));
  EXPECT_EQ(offered(monhub, "monhub serve --tls-"), lines({"--tls-cert", "--tls-key"}));
}

} // namespace
