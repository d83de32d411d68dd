// The command line as the real moncli reads it: global options anywhere
// before "--", nothing it does not understand passed over in silence, usage
// errors found before the first request (exit 64), and the configuration
// file under the options and variables.
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "e2e_fixture.h"

namespace {

// The comparison covers at most the length of text, so a text shorter than prefix gives false
// instead of throwing, and an empty prefix matches whatever text holds.
bool startsWith(const std::string &text, const std::string &prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

TEST_F(EndToEnd, GlobalOptionsStandAnywhereBeforeTheDashes) {
  const std::string store = sampleStore();
  const std::string heading = "Node,Product,Version,Online\r\n";
  // Each line needs at least two words, because line[1] labels the failures below. The lines cover
  // the short and long spelling, the value as its own word or after "=", and the value in other
  // letter cases.
  const std::vector<std::vector<std::string>> lines = {
      {"listnodes", "--output", "csv"},
      {"listnodes", "-o", "csv"},
      {"listnodes", "-o=csv"},
      {"listnodes", "-o", "CSV"},
      {"-o", "Csv", "listnodes"},
      {"listnodes", "--output=csv"},
      {"--db", store, "listnodes", "--output", "csv", "--db", store},
  };
  for (const std::vector<std::string> &line : lines) {
    // The variable supplies the store for the lines without --db. The last line names the same
    // store both before and after the command, so a repeated global option must be accepted too.
    const Result run = moncli(line, {{"MONCLI_DB", store}});
    EXPECT_EQ(run.status, 0) << line[1] << ": " << run.err;
    EXPECT_TRUE(startsWith(run.out, heading)) << line[1] << ": " << run.out;
    // The heading is cut off first, since sorting would mix it in with the rows, and
    // expectedSampleCsv() returns sorted rows without one.
    EXPECT_EQ(sortedLines(run.out.substr(heading.size())), expectedSampleCsv());
  }
  // With --no-headers the JSON rows are arrays of values, so the output opens with the outer
  // bracket, a line break and then a row whose first value is a string.
  const Result json = moncli({"listnodes", "-o", "json", "--no-headers"}, {{"MONCLI_DB", store}});
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_TRUE(startsWith(json.out, "[\n[\"")) << json.out;
}

TEST_F(EndToEnd, HelpAfterTheCommandShowsTheCommandsHelp) {
  // The output of "help listnodes" is the reference for the other spellings. The two assertions
  // stop the test when it is unusable, as equal but wrong texts would prove nothing.
  const Result expected = moncli({"help", "listnodes"});
  ASSERT_EQ(expected.status, 0);
  ASSERT_TRUE(startsWith(expected.out, "usage: moncli [global options] listnodes")) << expected.out;
  // The last line shows that a request for help wins over a wrong word: without -h, "foo" would be
  // refused with exit 64.
  for (const std::vector<std::string> &line :
       std::vector<std::vector<std::string>>{{"listnodes", "-h"},
                                             {"listnodes", "--help"},
                                             {"-h", "listnodes"},
                                             {"listnodes", "foo", "-h"}}) {
    const Result run = moncli(line);
    EXPECT_EQ(run.status, 0) << line[1];
    EXPECT_EQ(run.out, expected.out) << line[1];
  }
  const Result login = moncli({"login", "-h"});
  EXPECT_EQ(login.status, 0);
  EXPECT_TRUE(startsWith(login.out, "usage: moncli login")) << login.out;
}

// Every word moncli does not understand is named, with exit 64, and nothing
// is asked of a hub: the store named does not even exist.
TEST_F(EndToEnd, WhatNoOneUnderstandsIsRefusedAndNamed) {
  struct Case {
    std::vector<std::string> args;
    const char *err;
  };
  // The suggestion depends on the distance: "jsno" is one swap from json and gets one, while "xml"
  // is near no format and gets none. After "--" a global option is no longer recognised, so there
  // --output counts as unknown to listnodes itself.
  const Case cases[] = {
      {{"listnodes", "foo", "bar"},
       "moncli: listnodes: unexpected argument \"foo\" (listnodes takes no arguments)\n"},
      {{"listnodes", "--outptu", "json"},
       "moncli: listnodes: unknown option --outptu (did you mean --output?) (see moncli "
       "listnodes --help)\n"},
      {{"--outptu", "json", "listnodes"},
       "moncli: unknown option --outptu (did you mean --output?) (see moncli --help)\n"},
      {{"lisnodes"},
       "moncli: unknown command \"lisnodes\" (did you mean listnodes?) (see moncli "
       "--help)\n"},
      {{"describesytem", "-m", "x"},
       "moncli: unknown command \"describesytem\" (did you mean describesystem?) (see moncli "
       "--help)\n"},
      {{"listnodes", "-o", "xml"},
       "moncli: --output: \"xml\" is none of table, csv, json, jsonl, yaml\n"},
      {{"listnodes", "-o"}, "moncli: -o needs a value\n"},
      {{"logout", "now"},
       "moncli: logout: unexpected argument \"now\" (see moncli logout --help)\n"},
      {{"help", "listnodes", "extra"},
       "moncli: help: unexpected argument \"extra\" (see moncli help --help)\n"},
      {{"help", "--frob"}, "moncli: help: unknown option --frob (see moncli help --help)\n"},
      {{"listnodes", "-o", "jsno"},
       "moncli: --output: \"jsno\" is none of table, csv, json, jsonl, yaml (did you mean "
       "json?)\n"},
      {{"listnodes", "--", "--output"},
       "moncli: listnodes: unknown option --output (see moncli listnodes --help)\n"},
  };
  for (const Case &c : cases) {
    // A word that slipped through would lead on to the missing store, which ends in status 66 and
    // not 64, as the ConfigFile tests show.
    const Result run = moncli(c.args, {{"MONCLI_DB", m_home + "/none.db"}});
    EXPECT_EQ(run.status, 64) << c.err;
    EXPECT_EQ(run.out, "") << c.err;
    // The whole error text is compared, so a second message or a changed suggestion fails as well.
    EXPECT_EQ(run.err, c.err);
  }
}

// A plug-in command without a usage text gets every word that is no global
// option, as it is (greet's status is the number of its words).
TEST_F(EndToEnd, ACommandWithoutAUsageGetsItsWordsAsTheyAre) {
  const std::map<std::string, std::string> plugins = {{"MONCLI_PLUGIN_PATH", TEST_PLUGIN_DIR}};
  EXPECT_EQ(moncli({"greet"}, plugins).status, 0);
  // The global option and its value, "-o csv", are taken out wherever they stand, which leaves a,
  // --b and c: three words.
  EXPECT_EQ(moncli({"greet", "a", "--b", "-o", "csv", "c"}, plugins).status, 3);
  // The dashes themselves are not passed on, but what follows them is no longer read as a global
  // option, so -o and csv count as two words.
  EXPECT_EQ(moncli({"greet", "--", "-o", "csv"}, plugins).status, 2);
}

TEST_F(EndToEnd, SortByAHeadingTheCommandDoesNotPrintIsRefusedBeforeAnyRequest) {
  // No store: a request would end in 001E, not in the usage error.
  const std::map<std::string, std::string> noStore = {{"MONCLI_DB", m_home + "/none.db"}};
  const Result unknown = moncli({"listnodes", "--sort-by", "Onlien"}, noStore);
  EXPECT_EQ(unknown.status, 64);
  EXPECT_EQ(unknown.err, "moncli: --sort-by Onlien: listnodes prints no column with that heading "
                         "(did you mean Online?) (its columns: Node, Product, Version, Online)\n");
  // Node is a good heading for listnodes, yet it is refused here because describesystem has no
  // columns at all. The message therefore offers neither a suggestion nor a list.
  const Result noTable = moncli({"describesystem", "-m", "a:b:DB", "--sort-by", "Node"}, noStore);
  EXPECT_EQ(noTable.status, 64);
  EXPECT_EQ(noTable.err, "moncli: --sort-by: describesystem prints no table to sort\n");

  // Each declared heading sorts, in any case.
  const std::string store = sampleStore();
  // Only the status is checked here; the order of sorted rows is tested with the configuration
  // file further down.
  for (const char *heading : {"Node", "product", "VERSION", "Online"}) {
    const Result run =
        moncli({"listnodes", "--sort-by", heading, "-o", "csv"}, {{"MONCLI_DB", store}});
    EXPECT_EQ(run.status, 0) << heading << ": " << run.err;
  }
}

TEST_F(EndToEnd, AHubUrlIsCheckedBeforeAnything) {
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> variables;
    const char *err;
  };
  // The message names the source of the URL, --hub or MONCLI_HUB, so the user knows which one to
  // correct. In a comma-separated list each URL must hold: the last case has a good first URL, and
  // only the bad second one is quoted. The port 99999 is refused for being above 65535.
  const Case cases[] = {
      {{"--hub", "127.0.0.1:1920", "listnodes"},
       {},
       "moncli: --hub: the hub URL \"127.0.0.1:1920\" has no scheme; write http://127.0.0.1:1920 "
       "or https://127.0.0.1:1920\n"},
      {{"listnodes"},
       {{"MONCLI_HUB", "ftp://127.0.0.1:1920"}},
       "moncli: MONCLI_HUB: the hub URL \"ftp://127.0.0.1:1920\" has the scheme ftp; a hub speaks "
       "http or https\n"},
      {{"listnodes", "--hub", "http://127.0.0.1:99999"},
       {},
       "moncli: --hub: the hub URL \"http://127.0.0.1:99999\" has the port \"99999\"; a port is a "
       "number from 1 to 65535\n"},
      {{"login", "--hub", "http://:1920", "--user", "bob"},
       {},
       "moncli: --hub: the hub URL \"http://:1920\" has no host\n"},
      {{"--hub", "http://127.0.0.1:1920,https://", "listnodes"},
       {},
       "moncli: --hub: the hub URL \"https://\" has no host\n"},
  };
  for (const Case &c : cases) {
    const Result run = moncli(c.args, c.variables, "secret\n");
    EXPECT_EQ(run.status, 64) << c.err;
    EXPECT_EQ(run.err, c.err);
  }
}

// The example of --help traces every routine; an item that names no unit
// or label of the routines that ran is reported once, after the output.
TEST_F(EndToEnd, TracePatternsTraceAndAnItemThatNamesNothingIsReported) {
  const std::string store = sampleStore();
  const std::string traceFile = m_home + "/trace.log";
  // The two items are separated by a semicolon. The trace goes to the file named by
  // RAS1_TRACE_FILE, so standard error must stay empty even with everything traced.
  const Result all = moncli({"--trace", "error; unit:*=all", "listnodes", "-o", "csv"},
                            {{"MONCLI_DB", store}, {"RAS1_TRACE_FILE", traceFile}});
  EXPECT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(all.err, "");
  std::ifstream in(traceFile);
  // The extra parentheses around the first iterator keep this from being parsed as the declaration
  // of a function.
  const std::string trace((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(trace.find("listnodes"), std::string::npos) << trace.substr(0, 400);
  EXPECT_NE(trace.find("Entry"), std::string::npos);

  // The label pattern list* does match, so only the unit item may be reported. A pattern that
  // matches nothing is a notice and leaves the status at 0.
  const Result typo =
      moncli({"--trace", "unit:wptclilistnode.cpp=all; label:list*=flow", "listnodes"},
             {{"MONCLI_DB", store}, {"RAS1_TRACE_FILE", m_home + "/typo.log"}});
  EXPECT_EQ(typo.status, 0) << typo.err;
  EXPECT_EQ(typo.err, "ras1: trace setting \"unit:wptclilistnode.cpp=all\" matched no unit or "
                      "label of the routines that ran\n");
}

// Tests that need a configuration file. It is written below the directory that environment()
// passes as XDG_CONFIG_HOME, so moncli finds it without an option.
class ConfigFile : public EndToEnd {
protected:
  // Replaces the whole file on each call, so a test can go through several configurations;
  // settings from an earlier call do not carry over. Returns the path, which error messages quote.
  std::string write(const std::string &text, mode_t mode = 0600) {
    // The parent is made first, as mkdir creates one level only. The results are not looked at,
    // since from the second call on both directories exist.
    mkdir((m_home + "/config").c_str(), 0700);
    mkdir((m_home + "/config/moncli").c_str(), 0700);
    const std::string path = m_home + "/config/moncli/config";
    // The temporary stream is closed at the end of this statement, so the text is on file before
    // moncli is started.
    std::ofstream(path) << text;
    // The mode is set explicitly because the umask limits the mode of a newly created file; 0622
    // could otherwise lose its write bits for group and others.
    chmod(path.c_str(), mode);
    return path;
  }
};

TEST_F(ConfigFile, GivesDefaultsUnderTheOptionsAndVariables) {
  const std::string store = sampleStore();
  write("# my defaults\n"
        "db = " +
        store +
        "\n"
        "output = csv\n"
        "no-headers = yes\n");
  // The store, the format and the missing heading all come from the file, so the output can be
  // compared without cutting anything off.
  const Result fromFile = moncli({"listnodes"});
  EXPECT_EQ(fromFile.status, 0) << fromFile.err;
  EXPECT_EQ(sortedLines(fromFile.out), expectedSampleCsv());

  // An option beats the file; so does a variable.
  const Result option = moncli({"listnodes", "-o", "json"});
  // The option replaces only the format. The file's no-headers still applies, which is why the
  // rows are arrays.
  EXPECT_TRUE(startsWith(option.out, "[\n[")) << option.out;
  const Result variable = moncli({"listnodes"}, {{"MONCLI_DB", m_home + "/none.db"}});
  // Status 66 shows that the missing store of the variable was tried, and not the good one of the
  // file.
  EXPECT_EQ(variable.status, 66) << variable.err;
  // A sort-by of the file sorts the tables that have the heading and is
  // left out for the others; on the command line it must fit.
  write("db = " + store + "\nsort-by = Online\n");
  const Result sorted = moncli({"listnodes", "-o", "csv", "--no-headers"});
  EXPECT_EQ(sorted.status, 0) << sorted.err;
  // Online is the last column, so the character before the first line end is its value. In
  // ascending order N comes before Y, so the first row must end in N.
  EXPECT_EQ(sorted.out.substr(0, sorted.out.find("\r\n")).back(), 'N') << sorted.out;
  const Result facts = moncli({"describesystem", "-m", "orcl:lnxdb01:DB"});
  // Only a usage error is ruled out, whatever the command itself finds out about the system.
  EXPECT_NE(facts.status, 64) << facts.err;
  EXPECT_EQ(moncli({"describesystem", "-m", "orcl:lnxdb01:DB", "--sort-by", "Online"}).status, 64);

  // --hub "" is the embedded hub, whatever the file says.
  write("db = " + store + "\nhub = http://127.0.0.1:9\noutput = csv\n");
  // The file was replaced and has no no-headers any more, so the option is given here. The rows
  // must come from the file's db, as an empty --hub sets aside only its hub.
  const Result embedded = moncli({"--hub", "", "listnodes", "--no-headers"});
  EXPECT_EQ(embedded.status, 0) << embedded.err;
  EXPECT_EQ(sortedLines(embedded.out), expectedSampleCsv());
}

TEST_F(ConfigFile, RefusesWhatItCannotUseOrTrust) {
  // err is only the beginning of the expected message, because the refusal over the mode goes on
  // with the owner of the file, which depends on who runs the test.
  struct Case {
    std::string text;
    mode_t mode;
    std::string err;
  };
  const std::string path = m_home + "/config/moncli/config";
  const Case cases[] = {
      {"ouptut = csv\n", 0600,
       "moncli: " + path + ":1: unknown setting \"ouptut\" (did you mean output?)\n"},
      {"\noutput csv\n", 0600, "moncli: " + path + ":2: expected \"key = value\"\n"},
      {"timeout = soon\n", 0600,
       "moncli: " + path + ":1: \"soon\" is not a number of seconds between 0.001 and 86400\n"},
      {"help = yes\n", 0600, "moncli: " + path + ":1: unknown setting \"help\"\n"},
      {"output = csv\noutput = json\n", 0600,
       "moncli: " + path + ":2: output is set twice (first at " + path + ":1)\n"},
      {"plugin-dir = /tmp\n", 0622,
       "moncli: refusing the configuration file " + path + " (mode 0622, owner "},
  };
  for (const Case &c : cases) {
    write(c.text, c.mode);
    // If the file were accepted, the missing store would end the run with status 66, so 64 shows
    // that the file stopped it first.
    const Result run = moncli({"listnodes"}, {{"MONCLI_DB", m_home + "/none.db"}});
    EXPECT_EQ(run.status, 64) << c.text;
    EXPECT_TRUE(startsWith(run.err, c.err)) << run.err;
  }
}

} // namespace
