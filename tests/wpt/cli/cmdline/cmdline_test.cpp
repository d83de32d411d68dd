// wpt::checkCommandLine: every entry after the command is a declared option
// or its value, and what is not is left as the command's message reference.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "wptclicmdline.h"

namespace {

// Each test line goes to wpt::checkCommandLine behind two fixed leading words, and check() hands
// back the verdict with the request text the checker left. The reference is committed into a plain
// buffer, so the tests compare strings. The table declares one option under both spellings, one
// with a long name only and one with a short name only; just the first takes a value.
const wpt::CommandOption kOptions[] = {
    {"-m", "--managed-system", true},
    {nullptr, "--all", false},
    {"-q", nullptr, false},
};
const wpt::CommandLineMessages kMessages = {"071E", "072E"};

struct Checked {
  bool ok;
  std::string reference;
};

Checked check(std::vector<std::string> entries) {
  entries.insert(entries.begin(), {"moncli", "command"});
  std::vector<char *> argv;
  // Pointers are taken after the insertion, which may move the strings; entries must not change
  // from here on.
  for (std::string &entry : entries)
    argv.push_back(entry.data());
  // The closing null is not counted: {"-m"} passes 3 with four pointers.
  argv.push_back(nullptr);
  wpt::RequestText reference;
  const bool ok = wpt::checkCommandLine(static_cast<int>(entries.size()), argv.data(), kOptions, 3,
                                        kMessages, reference);
  char buffer[WPT_REQUEST_BUFFER_CAPACITY] = "";
  char *request = buffer;
  reference.commit(&request);
  return {ok, buffer};
}

// Names match in either case, as -Q and --MANAGED-SYSTEM show.
TEST(CommandLineCheck, AcceptsDeclaredOptionsAndTheirValues) {
  for (const std::vector<std::string> &line : std::vector<std::vector<std::string>>{
           {}, {"-m", "a:b:DB"}, {"--MANAGED-SYSTEM", "a:b:DB", "--all"}, {"-q", "--all", "-Q"}}) {
    const Checked result = check(line);
    EXPECT_TRUE(result.ok) << result.reference;
    EXPECT_EQ(result.reference, "");
  }
}

TEST(CommandLineCheck, LeavesTheCommandsReferenceForWhatItDoesNotDeclare) {
  struct Case {
    std::vector<std::string> line;
    const char *reference;
  };
  // The end of the line, another option or a lone dash does not serve as the value of -m, so the
  // reference names -m itself.
  const Case cases[] = {
      {{"-m"}, "072E@S@2@-m@HP"},
      {{"-m", "--all"}, "072E@S@2@-m@HP"},
      {{"-m", "-"}, "072E@S@2@-m@HP"},
      {{"stray"}, "071E@S@2@stray@HP"},
      {{"--all", "yes"}, "071E@S@2@yes@HP"},
      {{"-m", "x", "-z"}, "071E@S@2@-z@HP"},
      // An entry too long for the buffer is left out, not cut.
      {{std::string(WPT_REQUEST_BUFFER_CAPACITY, 'x')}, "071E@S"},
  };
  for (const Case &c : cases) {
    const Checked result = check(c.line);
    EXPECT_FALSE(result.ok) << c.reference;
    EXPECT_EQ(result.reference, c.reference);
  }
}

} // namespace
