// moncli against the embedded hub, and the host's own behaviour (help,
// plug-in loading, bad options), with the real programs.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "e2e_fixture.h"
#include "steering_characters.h"

namespace {

// Counts newline characters, so a CRLF end counts once and a last line without an end does not
// count: "a\r\nb" gives 1.
std::size_t lines(const std::string &text) {
  std::size_t n = 0;
  for (char c : text)
    n += c == '\n';
  return n;
}

// The expected rows serve two purposes: the CSV rows are compared with them after sorting, and
// their number gives the line count each of the other formats must have.
TEST_F(EndToEnd, ListnodesPrintsTheSampleNodesInEachFormat) {
  const std::string store = sampleStore();
  const std::string expected = expectedSampleCsv();
  // With an empty expectation the comparisons below would prove little, so the test stops here
  // unless the sample gives more than ten rows.
  ASSERT_GT(lines(expected), 10u);

  Result csv = moncli({"--output", "csv", "listnodes"}, {{"MONCLI_DB", store}});
  EXPECT_EQ(csv.status, 0) << csv.err;
  const std::string heading = "Node,Product,Version,Online\r\n";
  // This has to be an assertion that ends the test: the substr calls below cut at heading.size()
  // and would throw if the output were shorter than that.
  ASSERT_EQ(csv.out.compare(0, heading.size(), heading), 0) << csv.out;
  EXPECT_EQ(sortedLines(csv.out.substr(heading.size())), expected);
  EXPECT_EQ(csv.err, "");

  // Names the store by option instead of by variable and joins the format with "=". The rows are
  // compared unsorted with those of the first run, so both runs must also return them in the same
  // order.
  Result bare = moncli({"--db", store, "--output=csv", "--no-headers", "listnodes"});
  EXPECT_EQ(bare.out, csv.out.substr(heading.size()));

  Result table = moncli({"listnodes"}, {{"MONCLI_DB", store}});
  EXPECT_EQ(table.status, 0);
  // The table has two lines beyond its rows: the headings and the line of dashes below them.
  EXPECT_EQ(lines(table.out), lines(expected) + 2);
  EXPECT_EQ(table.out.compare(0, 6, "Node  "), 0) << table.out;
  EXPECT_NE(table.out.find("\n----"), std::string::npos);

  Result json = moncli({"--output", "json", "listnodes"}, {{"MONCLI_DB", store}});
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(json.out.compare(0, 2, "[\n"), 0);
  EXPECT_EQ(json.out.substr(json.out.size() - 3), "\n]\n");
  EXPECT_NE(json.out.find("{\"Node\":\"win01:HW\",\"Product\":\"HW\",\"Version\":\"06.30.07\","
                          "\"Online\":\"Y\"}"),
            std::string::npos)
      << json.out;
  // Each row takes one line and each bracket one of its own, so twelve rows would make fourteen
  // lines.
  EXPECT_EQ(lines(json.out), lines(expected) + 2);

  Result sorted = moncli({"--output", "csv", "--no-headers", "--sort-by", "Online", "listnodes"},
                         {{"MONCLI_DB", store}});
  // Online is the last column, so the character just before the first CRLF is the first row's
  // value. N sorts before Y, so a row ending in N must come first; the sample needs at least one
  // offline node for this to hold.
  EXPECT_EQ(sorted.out.substr(0, sorted.out.find("\r\n")).back(), 'N');
  EXPECT_EQ(lines(sorted.out), lines(expected));
}

// A hub whose nodes hold characters that steer a terminal: the table shows
// '?' for each, CSV keeps them exact and JSON escapes them.
TEST_F(EndToEnd, HubDataCannotSteerTheTerminal) {
  std::string nodes = "NODE,PRODUCT,VERSION,HOSTADDR,Q7ONLINE,THRUNODE\n";
  // Builds both the imported name and the name expected in each format, so they differ only in the
  // middle: for i = 3 and "?" it gives "n3?:HW". The number keeps the names distinct and ties a
  // failure to one character.
  const auto nodeOf = [](std::size_t i, const char *middle) {
    return "n" + std::to_string(i) + middle + ":HW";
  };
  std::size_t i = 0;
  // The two empty fields are HOSTADDR and THRUNODE. This loop and the checking loop below walk the
  // same table from 0, which is how a row and its character find each other again.
  for (const SteeringCharacter &c : kSteeringCharacters)
    nodes += nodeOf(i++, c.utf8) + ",HW,06.30.07,,Y,\n";
  const std::string csvFile = m_home + "/steering.csv";
  FILE *file = std::fopen(csvFile.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fputs(nodes.c_str(), file);
  // Closing flushes the buffered text; monhub is another process and could otherwise read a file
  // that is still incomplete.
  std::fclose(file);
  const std::string store = emptyStore();
  const Result import = monhub({"import", store, csvFile});
  ASSERT_EQ(import.status, 0) << import.err;

  const Result table = moncli({"listnodes"}, {{"MONCLI_DB", store}});
  const Result csv = moncli({"--output", "csv", "listnodes"}, {{"MONCLI_DB", store}});
  const Result json = moncli({"--output", "json", "listnodes"}, {{"MONCLI_DB", store}});
  ASSERT_EQ(table.status, 0) << table.err;
  i = 0;
  for (const SteeringCharacter &c : kSteeringCharacters) {
    const std::size_t n = i++;
    EXPECT_EQ(table.out.find(c.utf8), std::string::npos) << c.name;
    // The newline before and the space after pin the whole cell: a character that was dropped, or
    // replaced by one "?" per byte, would not match.
    EXPECT_NE(table.out.find("\n" + nodeOf(n, "?") + " "), std::string::npos) << c.name;
    EXPECT_NE(csv.out.find("\n" + nodeOf(n, c.utf8) + ",HW,06.30.07,Y\r\n"), std::string::npos)
        << c.name;
    // Two checks are needed here: the raw bytes must be absent from the whole output, and the
    // escaped form must stand in this very node's name.
    EXPECT_EQ(json.out.find(c.utf8), std::string::npos) << c.name;
    EXPECT_NE(json.out.find("{\"Node\":\"" + nodeOf(n, c.json) + "\","), std::string::npos)
        << c.name;
  }
}

TEST_F(EndToEnd, AnEmptyHubShowsTheNoNodesMessage) {
  const Result run = moncli({"listnodes"}, {{"MONCLI_DB", emptyStore()}});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "002I: No nodes were found.\n");
  EXPECT_EQ(run.err, "");
}

// A database that is not there is no refusal: moncli says where it looked
// and how to make one, before the command runs, with status 66.
TEST_F(EndToEnd, AMissingDatabaseSaysHowToMakeOne) {
  // The path is the one the message must name, which differs from the arguments when the default
  // place is used.
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> vars;
    std::string path;
  };
  const Case cases[] = {
      {{"listnodes"}, {{"MONCLI_DB", m_home + "/none.db"}}, m_home + "/none.db"},
      {{"--db", m_home + "/no/such/dir/hub.db", "listnodes"}, {}, m_home + "/no/such/dir/hub.db"},
      {{"describesystem", "-m", "orcl:lnxdb01:DB"},
       {{"MONCLI_DB", m_home + "/none.db"}},
       m_home + "/none.db"},
      // The default place, below the data directory.
      {{"listnodes"}, {}, m_home + "/data/moncli/hub.db"},
  };
  for (const Case &c : cases) {
    const Result run = moncli(c.args, c.vars);
    EXPECT_EQ(run.status, 66) << run.err;
    EXPECT_EQ(run.out, "");
    // The whole text is compared, so the path must be right in all three places, including the two
    // commands a user would copy.
    EXPECT_EQ(run.err, "moncli: there is no hub database at " + c.path +
                           "; make one with \"monhub init " + c.path +
                           "\" and fill it with \"monhub import " + c.path +
                           " NODES.csv\" (scripts/demo makes one of the sample data), name another "
                           "with --db PATH or MONCLI_DB, or ask a remote hub with --hub URL\n");
  }
  // What the message says works: an empty store made so lists no nodes.
  const std::string made = m_home + "/none.db";
  // Done only after the loop, because two of the cases need this same path to be absent.
  ASSERT_EQ(monhub({"init", made}).status, 0);
  const Result run = moncli({"listnodes"}, {{"MONCLI_DB", made}});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "002I: No nodes were found.\n");
}

// One that is there but is no file is still not the user's to read.
TEST_F(EndToEnd, ADatabaseThatIsNoFileIsNotAuthorised) {
  // The home directory exists, so this gets past the check for a missing database (status 66) and
  // is refused for its kind, with status 2.
  const Result run = moncli({"listnodes"}, {{"MONCLI_DB", m_home}});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err.compare(0, 6, "001E: "), 0) << run.err;
  EXPECT_NE(run.err.find("the hub database " + m_home + " is not a file"), std::string::npos)
      << run.err;
}

// Here the path is an ordinary file, so neither the missing-database message nor the not-a-file
// refusal applies; the failure comes from opening its contents as a hub.
TEST_F(EndToEnd, AStoreThatIsNoHubFailsTheExchange) {
  const std::string path = m_home + "/garbage.db";
  ASSERT_EQ(moncli({"--version"}).status, 0);
  FILE *file = std::fopen(path.c_str(), "w");
  std::fputs("this is no database", file);
  std::fclose(file);
  const Result run = moncli({"listnodes"}, {{"MONCLI_DB", path}});
  EXPECT_EQ(run.status, 8);
  EXPECT_EQ(run.err.compare(0, 6, "099E: "), 0) << run.err;
  EXPECT_NE(run.err.find("cannot open the embedded hub (" + path + ")"), std::string::npos)
      << run.err;
}

// Writing to /dev/full fails with "No space left on device". In sh -c the argument after the
// script becomes $0, here moncli's path, and exec replaces the shell, so the status is moncli's
// own. Only standard output is redirected, which leaves the message to be captured.
TEST_F(EndToEnd, AnOutputThatCannotBeWrittenExits74) {
  const std::string store = sampleStore();
  // The shell is the simplest way to hand the program a full device.
  const Result run = runProgram({"/bin/sh", "-c", "exec \"$0\" listnodes > /dev/full", MONCLI_BIN},
                                environment({{"MONCLI_DB", store}}));
  EXPECT_EQ(run.status, 74);
  EXPECT_NE(run.err.find("moncli: cannot write the output: No space left on device"),
            std::string::npos)
      << run.err;
}

// No store is named and the default one does not exist, so help and version must be answered
// without opening a hub.
TEST_F(EndToEnd, HelpAndVersion) {
  Result help = moncli({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: moncli [global options] COMMAND [ARGS]"), std::string::npos);
  EXPECT_NE(help.out.find("  listnodes"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("[module listnodes]"), std::string::npos);
  EXPECT_NE(help.out.find("  login"), std::string::npos);
  EXPECT_EQ(help.err, "");

  Result command = moncli({"listnodes", "--help"});
  EXPECT_EQ(command.status, 0);
  // 40 is the full length of the expected text. compare sets that many characters of the output
  // against the whole string, so the number must change with the text.
  EXPECT_EQ(command.out.compare(0, 40, "usage: moncli [global options] listnodes"), 0)
      << command.out;
  EXPECT_EQ(moncli({"help", "listnodes"}).out, command.out);

  Result version = moncli({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.compare(0, 7, "moncli "), 0);
}

TEST_F(EndToEnd, UsageErrorsExit64) {
  struct Case {
    std::vector<std::string> args;
    const char *message;
  };
  // The listnodes cases have no database to open, which alone would give 66; getting 64 shows that
  // the options are checked first.
  const Case cases[] = {
      {{}, "moncli: no command given"},
      {{"nosuchcommand"}, "moncli: unknown command \"nosuchcommand\" (see moncli --help)"},
      {{"--output", "xml", "listnodes"},
       "moncli: --output: \"xml\" is none of table, csv, json, jsonl, yaml"},
      {{"--bogus", "listnodes"}, "moncli: unknown option --bogus"},
      {{"login", "--user", "bob"}, "moncli: login needs --hub URL"},
  };
  for (const Case &c : cases) {
    const Result run = moncli(c.args);
    EXPECT_EQ(run.status, 64) << c.message;
    // Only the beginning is compared, so further text may follow the message.
    EXPECT_EQ(run.err.compare(0, std::string(c.message).size(), c.message), 0) << run.err;
  }
}

TEST_F(EndToEnd, PluginLoadingProblemsNameTheirCause) {
  // A plug-in directory that is missing altogether stops even listnodes, unlike a single library
  // in it that fails to load, as in the next run.
  const Result missing = moncli({"listnodes"}, {{"MONCLI_PLUGIN_PATH", m_home + "/noplugins"}});
  EXPECT_EQ(missing.status, 69);
  EXPECT_EQ(missing.err, "moncli: plug-in directory " + m_home + "/noplugins does not exist\n");

  const Result broken = moncli({"--db", sampleStore(), "--output", "csv", "listnodes"},
                               {{"MONCLI_PLUGIN_PATH", TEST_PLUGIN_DIR}});
  EXPECT_EQ(broken.status, 0) << broken.err; // listnodes still runs
  EXPECT_NE(broken.err.find("moncli: no entry point cnt1entd in plug-in library " +
                            std::string(TEST_PLUGIN_DIR) + "/libno_entry_plugin.so\n"),
            std::string::npos)
      << broken.err;
  // The reason after the colon is not compared, only that this library is named.
  EXPECT_NE(broken.err.find("moncli: cannot load plug-in library " + std::string(TEST_PLUGIN_DIR) +
                            "/libunresolved_plugin.so: "),
            std::string::npos)
      << broken.err;

  // The same command gives 64 in UsageErrorsExit64. Here libraries failed to load and might have
  // provided it, so the status is 69 and the message says so.
  const Result unknown = moncli({"nosuchcommand"}, {{"MONCLI_PLUGIN_PATH", TEST_PLUGIN_DIR}});
  EXPECT_EQ(unknown.status, 69);
  EXPECT_NE(unknown.err.find("it may be in a plug-in library that did not load"),
            std::string::npos);

  // The broken libraries in this directory do not keep a command from running with status 0.
  const Result greet = moncli({"greet"}, {{"MONCLI_PLUGIN_PATH", TEST_PLUGIN_DIR}});
  EXPECT_EQ(greet.status, 0) << greet.err;
}

} // namespace
