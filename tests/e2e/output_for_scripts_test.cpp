// moncli's output for scripts, with the real programs: machine formats that
// hold the data alone, --where, wide characters in the table.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "e2e_fixture.h"

namespace {

std::size_t lines(const std::string &text) {
  std::size_t n = 0;
  for (char c : text)
    n += c == '\n';
  return n;
}

// python3 reading a format with its own parser: what it printed, or the
// parser's complaint.
Result parseWithPython(const std::string &program, const std::string &input) {
  return runProgram({PYTHON, "-c", program}, testEnvironment({}), input);
}

// An empty hub in a format for programs: standard output holds what a
// program reads as "no rows", the message goes to standard error, the exit
// status stays 0.  The text table keeps the message on standard output.
TEST_F(EndToEnd, AnEmptyHubPrintsAnEmptyResultInEachFormatForPrograms) {
  const std::string store = emptyStore();
  struct Case {
    std::vector<std::string> options;
    const char *out;
  };
  const Case cases[] = {
      {{"--output", "json"}, "[]\n"},
      {{"--output", "JSON", "--no-headers"}, "[]\n"},
      {{"--output", "csv"}, "Node,Product,Version,Online\r\n"},
      {{"--output", "csv", "--no-headers"}, ""},
      {{"--output", "jsonl"}, ""},
      {{"--output", "yaml"}, "[]\n"},
  };
  for (const Case &c : cases) {
    std::vector<std::string> args = c.options;
    args.push_back("listnodes");
    const Result run = moncli(args, {{"MONCLI_DB", store}});
    EXPECT_EQ(run.status, 0) << c.options[1] << run.err;
    EXPECT_EQ(run.out, c.out) << c.options[1];
    EXPECT_EQ(run.err, "002I: No nodes were found.\n") << c.options[1];
  }
  const Result table = moncli({"listnodes"}, {{"MONCLI_DB", store}});
  EXPECT_EQ(table.out, "002I: No nodes were found.\n");
  EXPECT_EQ(table.err, "");
}

// The heading line of an empty CSV result is the one a full result has:
// the host's declaration of the headings and the command's agree.
TEST_F(EndToEnd, TheEmptyCsvHeadingLineIsTheFullOnes) {
  const Result empty = moncli({"--output", "csv", "listnodes"}, {{"MONCLI_DB", emptyStore()}});
  const Result full = moncli({"--output", "csv", "listnodes"}, {{"MONCLI_DB", sampleStore()}});
  ASSERT_EQ(full.status, 0) << full.err;
  EXPECT_EQ(full.out.compare(0, empty.out.size(), empty.out), 0) << empty.out;
}

TEST_F(EndToEnd, JsonLinesAndYamlReadBackAsTheRows) {
  const std::string store = sampleStore();
  const std::string expected = expectedSampleCsv();
  // Each format read by python3's own parser and written back as CSV lines.
  const char *const toCsv =
      "import sys\n"
      "for r in rows:\n"
      "    sys.stdout.write(','.join([r['Node'], r['Product'], r['Version'], r['Online']]) + "
      "'\\r\\n')\n";
  const Result jsonl = moncli({"--output", "jsonl", "listnodes"}, {{"MONCLI_DB", store}});
  ASSERT_EQ(jsonl.status, 0) << jsonl.err;
  EXPECT_EQ(lines(jsonl.out), lines(expected));
  const Result fromJsonl = parseWithPython(
      std::string("import json, sys\nrows = [json.loads(l) for l in sys.stdin]\n") + toCsv,
      jsonl.out);
  EXPECT_EQ(fromJsonl.status, 0) << fromJsonl.err;
  EXPECT_EQ(sortedLines(fromJsonl.out), expected);

  const Result yaml = moncli({"--output", "yaml", "listnodes"}, {{"MONCLI_DB", store}});
  ASSERT_EQ(yaml.status, 0) << yaml.err;
  const Result fromYaml = parseWithPython(
      std::string("import yaml, sys\nrows = yaml.safe_load(sys.stdin)\n") + toCsv, yaml.out);
  EXPECT_EQ(fromYaml.status, 0) << fromYaml.err;
  // "N" and "Y" come back as strings, not as YAML 1.1's booleans.
  EXPECT_EQ(sortedLines(fromYaml.out), expected);
}

TEST_F(EndToEnd, WhereKeepsTheRowsThatMatch) {
  const std::string store = sampleStore();
  const Result offline = moncli(
      {"--output", "csv", "--no-headers", "--where", "online=n", "--where=Node=*win*", "listnodes"},
      {{"MONCLI_DB", store}});
  ASSERT_EQ(offline.status, 0) << offline.err;
  std::string expected;
  const std::string all = expectedSampleCsv();
  for (std::size_t start = 0; start < all.size();) {
    const std::size_t end = all.find('\n', start) + 1;
    const std::string line = all.substr(start, end - start);
    if (line.find("win") != std::string::npos && line.substr(line.size() - 3) == "N\r\n")
      expected += line;
    start = end;
  }
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(sortedLines(offline.out), expected);

  // Nothing matches: an empty result, not the no-nodes message.
  const Result none =
      moncli({"--output", "json", "--where", "Node=nosuch*", "listnodes"}, {{"MONCLI_DB", store}});
  EXPECT_EQ(none.status, 0) << none.err;
  EXPECT_EQ(none.out, "[]\n");
  EXPECT_EQ(none.err, "");
}

// A heading listnodes does not print is a usage error found before the
// first request: the database is not even opened (a missing one would say
// 001E otherwise).
TEST_F(EndToEnd, WhereWithAnUnknownHeadingExits64BeforeAnyRequest) {
  const Result run =
      moncli({"--where", "Host=x*", "listnodes"}, {{"MONCLI_DB", m_home + "/none.db"}});
  EXPECT_EQ(run.status, 64);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "moncli: --where Host: no column has that heading (Node, Product, Version, Online)\n");
  const Result malformed = moncli({"--where", "Online", "listnodes"});
  EXPECT_EQ(malformed.status, 64);
  EXPECT_EQ(malformed.err, "moncli: --where: \"Online\" is not HEADING=PATTERN\n");
}

// Wide and combining characters in hub data: the table's columns line up
// by what the terminal shows, under the C locale as well.
TEST_F(EndToEnd, TheTableAlignsWideCharactersByTheirDisplayWidth) {
  const std::string csvFile = m_home + "/wide.csv";
  FILE *file = std::fopen(csvFile.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fputs("NODE,PRODUCT,VERSION,HOSTADDR,Q7ONLINE,THRUNODE\n"
             "\xE6\x9D\xB1\xE4\xBA\xAC:HW,HW,06.30.07,,Y,\n" // 東京:HW, 7 columns
             "Cafe\xCC\x81-01:HW,HW,06.30.07,,N,\n"          // e and U+0301, 10 columns
             "abcdefghijk:HW,HW,06.30.07,,Y,\n",             // 14 columns
             file);
  std::fclose(file);
  const std::string store = emptyStore();
  ASSERT_EQ(monhub({"import", store, csvFile}).status, 0);
  const Result table =
      moncli({"--sort-by", "Node", "listnodes"}, {{"MONCLI_DB", store}, {"LC_ALL", "C"}});
  ASSERT_EQ(table.status, 0) << table.err;
  EXPECT_EQ(table.out, "Node            Product  Version   Online\n"
                       "--------------  -------  --------  ------\n"
                       "Cafe\xCC\x81-01:HW      HW       06.30.07  N\n"
                       "abcdefghijk:HW  HW       06.30.07  Y\n"
                       "\xE6\x9D\xB1\xE4\xBA\xAC:HW         HW       06.30.07  Y\n");
}

// A closed pipe ends moncli quietly by SIGPIPE, as it ends cat: the reader
// (head -1) exits after the first line while moncli still has most of the
// table to write.  The same when moncli's parent ignores SIGPIPE, which
// would otherwise turn the reader's exit into a write error.
TEST_F(EndToEnd, AClosedPipeEndsQuietlyBySigpipe) {
  std::string nodes = "NODE,PRODUCT,VERSION,HOSTADDR,Q7ONLINE,THRUNODE\n";
  for (int i = 0; i < 20000; ++i) // about 900 KB of table, far beyond a pipe's buffer
    nodes += "node" + std::to_string(i) + ":HW,HW,06.30.07,,Y,\n";
  const std::string csvFile = m_home + "/many.csv";
  FILE *file = std::fopen(csvFile.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fputs(nodes.c_str(), file);
  std::fclose(file);
  const std::string store = emptyStore();
  ASSERT_EQ(monhub({"import", store, csvFile}).status, 0);

  // python3 starts moncli with SIGPIPE at its default action, or ignored,
  // and pipes its output into head -1.
  const char *const pipeline =
      "import signal, subprocess, sys\n"
      "ignore = sys.argv[2] == 'ignored'\n"
      "pre = (lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN)) if ignore else None\n"
      "m = subprocess.Popen([sys.argv[1], 'listnodes'], stdout=subprocess.PIPE,\n"
      "                     stderr=subprocess.PIPE, preexec_fn=pre)\n"
      "h = subprocess.Popen(['head', '-1'], stdin=m.stdout, stdout=subprocess.PIPE)\n"
      "m.stdout.close()\n"
      "first = h.communicate()[0].decode()\n"
      "err = m.stderr.read().decode()\n"
      "m.wait()\n"
      "print(m.returncode, repr(first), repr(err))\n";
  for (const char *parent : {"default", "ignored"}) {
    const Result run = runProgram({PYTHON, "-c", pipeline, MONCLI_BIN, parent},
                                  environment({{"MONCLI_DB", store}}));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "-13 'Node          Product  Version   Online\\n' ''\n") << parent;
  }
}

} // namespace
