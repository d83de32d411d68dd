// Reading commands from their help texts, as the completion scripts see them.
#include <gtest/gtest.h>

#include "completion_model.h"
#include "completion_script.h"

namespace {

using completion::Command;
using completion::commandFromHelp;
using completion::ValueKind;

// Flattens the options into one string, so that a single comparison covers their order, their
// names and the kind of value each takes. Names are joined by "|", then comes a suffix for the
// kind and a blank: -h and --help without a value give "-h|--help ". A command without options
// gives the empty string.
std::string optionsText(const Command &command) {
  std::string out;
  for (const completion::Option &option : command.options) {
    // The loop has to bind by reference: the separator is chosen by comparing the address of name
    // with that of the last element, and a copy would never match it.
    for (const std::string &name : option.names)
      out += name + (&name == &option.names.back() ? "" : "|");
    // Text is the last branch of the chain, so a kind that is not listed before it also prints as
    // "=text ".
    out += option.value == ValueKind::None        ? " "
           : option.value == ValueKind::File      ? "=file "
           : option.value == ValueKind::Directory ? "=dir "
           : option.value == ValueKind::Command   ? "=command "
                                                  : "=text ";
  }
  return out;
}

// Each word is followed by a blank, the last one too, which is why the expected strings end in
// one.
std::string subcommandsText(const Command &command) {
  std::string out;
  for (const std::string &word : command.subcommands)
    out += word + " ";
  return out;
}

// Each row sends one help text through commandFromHelp and compares the options, the subcommands
// and the kind of the arguments. The checks are EXPECTs tagged with the row's name, so a failing
// row does not hide those after it.
TEST(CommandFromHelp, ReadsUsageLinesAndOptionLines) {
  struct Case {
    const char *name;
    const char *help;
    const char *options;
    const char *subcommands;
    ValueKind arguments;
  };
  const Case cases[] = {
      // A builtin's usage line, options with values and flags.
      {"login", "moncli login [--hub URL] --user NAME [--password-stdin]",
       "--hub=text --user=text --password-stdin ", "", ValueKind::None},
      // A plug-in's usage without the program's name; alternatives of names.
      {"describesystem", "describesystem -m|--managed-system NAME [-d|--deploy-command CODE]",
       "-m|--managed-system=text -d|--deploy-command=text ", "", ValueKind::None},
      // The program's own options in the usage are not the command's.
      {"listnodes", "usage: moncli [global options] listnodes", "", "", ValueKind::None},
      // Alternatives of words are subcommands; a placeholder is an argument.
      {"completion", "usage: moncli completion bash|zsh|fish", "", "bash zsh fish ",
       ValueKind::None},
      {"help", "moncli help [COMMAND]", "", "", ValueKind::Command},
      // Several usage lines: each adds its subcommand; the first placeholder counts.
      {"user",
       "usage: monhub user add DB NAME\n       monhub user list DB\n\nText that says monhub "
       "user nothing.\n",
       "", "add list ", ValueKind::File},
      // Option lines: "-h, --help", a value after the names, help after that.
      {"serve",
       "usage: monhub serve DB [options]\n\n  --listen HOST:PORT      where\n"
       "  --tls-cert FILE         PEM\n  -h, --help              this\n"
       "  --plugin-dir DIR        more\n  --max-rows=N  rows\n",
       "--listen=text --tls-cert=file -h|--help --plugin-dir=dir --max-rows=text ", "",
       ValueKind::File},
      // "--name=VALUE" in a usage line.
      {"import", "usage: monhub import [--db=FILE] CSV", "--db=file ", "", ValueKind::File},
      // Prose is neither options nor subcommands.
      {"init", "usage: monhub init DB\n\nCreates the store -- with a dash - here.\n", "", "",
       ValueKind::File},
  };
  for (const Case &c : cases) {
    // The program's name is taken from the help text itself: "monhub" anywhere in it selects
    // monhub, anything else means moncli. The describesystem row names neither program and so runs
    // as moncli.
    const std::string program =
        std::string(c.help).find("monhub") != std::string::npos ? "monhub" : "moncli";
    const Command command = commandFromHelp(program, c.name, "summary", c.help);
    EXPECT_EQ(optionsText(command), c.options) << c.name;
    EXPECT_EQ(subcommandsText(command), c.subcommands) << c.name;
    EXPECT_EQ(command.arguments, c.arguments) << c.name;
  }
}

// Mixes usable words with words a shell would interpret. In the script for each shell the latter
// must be gone while their neighbours remain.
TEST(CompletionScript, LeavesOutWordsThatAreNoPlainWordsAndQuotesSummaries) {
  completion::Program program;
  program.name = "prog";
  // One option with a good and a bad name: dropping the bad one must not take --ok with it.
  program.options.push_back({{"--ok", "--bad$(x)"}, ValueKind::None, "it's \"fine\"\n[x]:y"});
  // The summary holds two single quotes and ends in one backslash, the characters that the zsh and
  // fish checks at the end look for in escaped form. Of the subcommands, only the one with the
  // backquote has to disappear.
  program.commands.push_back({"good", "a 'quoted' summary\\", {}, {"sub", "b`d"}, ValueKind::None});
  program.commands.push_back({"ev;il", "", {}, {}, ValueKind::None});
  for (completion::Shell shell :
       {completion::Shell::Bash, completion::Shell::Zsh, completion::Shell::Fish}) {
    const std::string script = completion::completionScript(program, shell);
    EXPECT_EQ(script.find("$(x)"), std::string::npos) << script;
    EXPECT_EQ(script.find("ev;il"), std::string::npos) << script;
    EXPECT_EQ(script.find("b`d"), std::string::npos) << script;
    // Fish declares a long option as "-l ok", without the dashes, so the search text depends on
    // the shell.
    EXPECT_NE(script.find(shell == completion::Shell::Fish ? "-l ok" : "--ok"), std::string::npos)
        << script;
    EXPECT_NE(script.find("good"), std::string::npos) << script;
  }
  // Inside single quotes zsh takes a backslash literally, so a quote is written by closing the
  // string, adding \' and opening it again, and the final backslash stays single.
  EXPECT_NE(completion::completionScript(program, completion::Shell::Zsh)
                .find("'good:a '\\''quoted'\\'' summary\\'"),
            std::string::npos);
  EXPECT_NE(completion::completionScript(program, completion::Shell::Fish)
                .find("-d 'a \\'quoted\\' summary\\\\'"),
            std::string::npos);
}

// CAFILE shows that more than the bare word FILE counts as a file, and URL that a placeholder
// naming nothing to complete falls back to Text.
TEST(ValueKindNamed, NamesOfFilesAndDirectories) {
  EXPECT_EQ(completion::valueKindNamed("FILE"), ValueKind::File);
  EXPECT_EQ(completion::valueKindNamed("CAFILE"), ValueKind::File);
  EXPECT_EQ(completion::valueKindNamed("DB"), ValueKind::File);
  EXPECT_EQ(completion::valueKindNamed("PATH"), ValueKind::File);
  EXPECT_EQ(completion::valueKindNamed("DIR"), ValueKind::Directory);
  EXPECT_EQ(completion::valueKindNamed("COMMAND"), ValueKind::Command);
  EXPECT_EQ(completion::valueKindNamed("URL"), ValueKind::Text);
}

} // namespace
