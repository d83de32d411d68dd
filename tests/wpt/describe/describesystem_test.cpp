// describesystem end to end: the real moncli loads the real plug-ins and
// runs the command against a hub store that monhub made from the sample
// nodes and deployment results.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_fixture.h"

namespace {

const char kSystemsLabel[] = "Systems through the agent: ";

class DescribeSystem : public EndToEnd {
protected:
  void SetUp() override {
    EndToEnd::SetUp();
    m_store = sampleStore();
    const Result deployments = monhub({"import-deployments", m_store, SAMPLE_DEPLOYMENTS});
    ASSERT_EQ(deployments.status, 0) << deployments.err;
  }
  Result describe(const std::vector<std::string> &args) {
    std::vector<std::string> line{"describesystem"};
    line.insert(line.end(), args.begin(), args.end());
    return moncli(line, {{"MONCLI_DB", m_store}});
  }
  std::string m_store;
};

// The hub returns the systems through an agent in an order of its own: the
// line with its names sorted.
std::string withSortedSystems(const std::string &out) {
  const std::size_t start = out.find(kSystemsLabel);
  if (start == std::string::npos)
    return out;
  const std::size_t namesStart = start + sizeof kSystemsLabel - 1;
  const std::size_t end = out.find('\n', namesStart);
  std::vector<std::string> names;
  for (std::size_t at = namesStart; at < end;) {
    const std::size_t comma = std::min(out.find(", ", at), end);
    names.push_back(out.substr(at, comma - at));
    at = comma == end ? end : comma + 2;
  }
  std::sort(names.begin(), names.end());
  std::string line;
  for (const std::string &name : names)
    line += (line.empty() ? "" : ", ") + name;
  return out.substr(0, namesStart) + line + out.substr(end);
}

std::string factsOf(const std::string &system, const std::string &product,
                    const std::string &version, const std::string &online, const std::string &host,
                    const std::string &agent, const std::string &systems) {
  return "Managed system: " + system + "\nProduct: " + product + "\nVersion: " + version +
         "\nOnline: " + online + "\nHost: " + host + "\nOperating-system agent: " + agent + "\n" +
         (systems.empty() ? std::string("Systems through the agent: none\n")
                          : kSystemsLabel + systems + "\n");
}

TEST_F(DescribeSystem, PrintsTheFactsOfAManagedSystem) {
  struct Case {
    std::vector<std::string> args;
    std::string facts;
  };
  const std::string orcl = factsOf("orcl:lnxdb01:DB", "DB", "07.10.02", "Y", "lnxdb01",
                                   "lnxdb01:PV", "vg_data:lnxdb01:LV, vg_logs:lnxdb01:LV");
  const Case cases[] = {
      // The systems through the host's OS agent, without the system itself.
      {{"-m", "orcl:lnxdb01:DB"}, orcl},
      {{"--managed-system", "orcl:lnxdb01:DB"}, orcl},
      {{"-M", "orcl:lnxdb01:DB"}, orcl},
      // An offline system, none through its agent.
      {{"-m", "sales:lnxdb01:DB"},
       factsOf("sales:lnxdb01:DB", "DB", "07.10.02", "N", "lnxdb01", "lnxdb01:PV",
               "vg_data:lnxdb01:LV, vg_logs:lnxdb01:LV")},
      {{"-m", "payments:lnxapp01:AS"},
       factsOf("payments:lnxapp01:AS", "AS", "08.50.03", "Y", "lnxapp01", "lnxapp01:PV", "")},
      // An OS agent is its own host's OS agent; a name with '&' and a host
      // name that differs from the node's.
      {{"-m", "R&D-win07:HW"},
       factsOf("R&D-win07:HW", "HW", "06.30.07", "N", "rnd-win07", "R&D-win07:HW", "")},
  };
  for (const Case &c : cases) {
    const Result run = describe(c.args);
    EXPECT_EQ(run.status, 0) << c.args[1] << ": " << run.err;
    EXPECT_EQ(withSortedSystems(run.out), c.facts) << c.args[1];
    EXPECT_EQ(run.err, "") << c.args[1];
  }
}

TEST_F(DescribeSystem, AFailedLookupEndsWithItsMessageAndStatus) {
  struct Case {
    std::string system;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {"nosuch:lnxdb01:DB", 9, "005E: Managed system nosuch:lnxdb01:DB is not known to the hub.\n"},
      // A quote in the name stays inside its literal.
      {"it's:lnxdb01:DB", 9, "005E: Managed system it's:lnxdb01:DB is not known to the hub.\n"},
      // dmz01 runs a web server agent but no OS agent.
      {"shop:dmz01:WS", 6,
       "060E: No operating-system agent runs on the host of the managed system.\n"},
  };
  for (const Case &c : cases) {
    const Result run = describe({"-m", c.system, "-d", "1"});
    EXPECT_EQ(run.status, c.status) << c.system;
    EXPECT_EQ(run.out, "") << c.system;
    EXPECT_EQ(run.err, c.err) << c.system;
  }
}

TEST_F(DescribeSystem, ShowsDeploymentResultsOfBothKinds) {
  const Result run = describe({"-m", "orcl:lnxdb01:DB", "--deploy-command", "1"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The rows come in the hub's order; each result line is followed by its
  // message when that goes to the same stream.
  const std::string facts = factsOf("orcl:lnxdb01:DB", "DB", "07.10.02", "Y", "lnxdb01",
                                    "lnxdb01:PV", "vg_data:lnxdb01:LV, vg_logs:lnxdb01:LV");
  const std::string out = withSortedSystems(run.out);
  ASSERT_EQ(out.compare(0, facts.size(), facts), 0) << run.out;
  EXPECT_EQ(sortedLines(out.substr(facts.size())),
            sortedLines("Deployment results of command 1:\n"
                        "Transaction 1700000001000001 ended with return value 0.\n"
                        "WPT0001I: The deployment request orcl:lnxdb01:DB was queued for "
                        "lnxdb01:PV.\n"
                        "Transaction 1700000001000009 ended with return value 8.\n"));
  // A failed deployment is shown from the deployment component's messages,
  // on standard error, with its three parameters as inserts.
  EXPECT_EQ(run.err, "WPT0020E: The deployment of orcl:lnxdb01:DB to lnxdb01:PV failed: the "
                     "agent did not answer.\n");
}

TEST_F(DescribeSystem, DeploymentResultsWithoutMessageOrWithoutRows) {
  const Result silent = describe({"-m", "payments:lnxapp01:AS", "-d", "5"});
  EXPECT_EQ(silent.status, 0) << silent.err;
  EXPECT_EQ(silent.out,
            factsOf("payments:lnxapp01:AS", "AS", "08.50.03", "Y", "lnxapp01", "lnxapp01:PV", "") +
                "Deployment results of command 5:\n"
                "Transaction 1700000001000008 ended with return value 0.\n");
  EXPECT_EQ(silent.err, "");

  const Result none = describe({"-m", "payments:lnxapp01:AS", "-d", "7"});
  EXPECT_EQ(none.status, 0) << none.err;
  EXPECT_EQ(none.out,
            factsOf("payments:lnxapp01:AS", "AS", "08.50.03", "Y", "lnxapp01", "lnxapp01:PV", "") +
                "No deployment results for command 7.\n");

  // A failure of the hub's own code: its message id comes from the sample.
  const Result failed = describe({"-m", "sales:lnxdb01:DB", "-d", "5"});
  EXPECT_EQ(failed.status, 0) << failed.err;
  EXPECT_NE(failed.out.find("Transaction 1700000001000003 ended with return value 8.\n"),
            std::string::npos)
      << failed.out;
  EXPECT_EQ(failed.err, "WPT0107E: The removal of sales:lnxdb01:DB from lnxdb01:PV failed: "
                        "timeout.\n");
}

TEST_F(DescribeSystem, RefusesACommandLineItCannotRun) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::string usage = "moncli describesystem -m NAME [-d COMMANDCODE].\n";
  const std::string host = "moncli: describesystem: ";
  const Case cases[] = {
      {{}, "062E: Name the managed system: " + usage},
      {{"-d", "1"}, "062E: Name the managed system: " + usage},
      // An option in the last place, or followed by another option, has no
      // value: moncli finds it against the usage, before the command runs.
      {{"-m"}, host + "-m needs a value\n"},
      {{"-m", "-d", "1"}, host + "-m needs a value\n"},
      {{"-m", "orcl:lnxdb01:DB", "--deploy-command"}, host + "--deploy-command needs a value\n"},
      {{"-m", ""}, "062E: Name the managed system: " + usage},
      {{"-m", std::string(65, 'x')},
       "064E: The managed system name is longer than 64 characters.\n"},
      {{"-m", "orcl:lnxdb01:DB", "-d", "one"},
       "063E: The command code one is not a decimal number.\n"},
      {{"-m", "orcl:lnxdb01:DB", "-d", "1.5"},
       "063E: The command code 1.5 is not a decimal number.\n"},
      {{"-m", "orcl:lnxdb01:DB", "-d", "1234567890123456789"},
       "063E: The command code 1234567890123456789 is not a decimal number.\n"},
      // What the option lookup alone would pass over in silence.
      {{"-m", "orcl:lnxdb01:DB", "sales:lnxdb01:DB"},
       host + "unexpected argument \"sales:lnxdb01:DB\" (see moncli describesystem --help)\n"},
      {{"-m", "orcl:lnxdb01:DB", "--deploy", "1"},
       host + "unknown option --deploy (see moncli describesystem --help)\n"},
      {{"-m", "orcl:lnxdb01:DB", "--managed-sytem", "x"},
       host + "unknown option --managed-sytem (did you mean --managed-system?) (see moncli "
              "describesystem --help)\n"},
      {{"orcl:lnxdb01:DB"},
       host + "unexpected argument \"orcl:lnxdb01:DB\" (see moncli describesystem --help)\n"},
  };
  // Usage errors end with 64, the command's own as well as moncli's.
  for (const Case &c : cases) {
    const Result run = describe(c.args);
    EXPECT_EQ(run.status, 64) << c.err;
    EXPECT_EQ(run.out, "") << c.err;
    EXPECT_EQ(run.err, c.err);
  }
}

TEST_F(DescribeSystem, TheFirstOccurrenceOfAnOptionCounts) {
  const Result run =
      describe({"-m", "payments:lnxapp01:AS", "--managed-system", "orcl:lnxdb01:DB"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.compare(0, 37, "Managed system: payments:lnxapp01:AS\n"), 0) << run.out;
}

// describesystem prints keyed text, no table: --where has no rows to
// choose from, which is a usage error rather than a filter silently
// ignored.
TEST_F(DescribeSystem, WhereIsRefusedForItPrintsNoTable) {
  const Result run = moncli({"--where", "Online=N", "describesystem", "-m", "orcl:lnxdb01:DB"},
                            {{"MONCLI_DB", m_store}});
  EXPECT_EQ(run.status, 64);
  EXPECT_NE(run.err.find("moncli: --where: describesystem prints no table to choose rows from\n"),
            std::string::npos)
      << run.err;
}

TEST_F(DescribeSystem, WithoutADatabaseTheUserIsToldThereIsNone) {
  const Result run =
      moncli({"describesystem", "-m", "orcl:lnxdb01:DB"}, {{"MONCLI_DB", m_home + "/none.db"}});
  EXPECT_EQ(run.status, 66);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err.find("moncli: there is no hub database at " + m_home + "/none.db;"), 0u)
      << run.err;
}

TEST_F(DescribeSystem, Help) {
  const Result help = moncli({"describesystem", "--help"});
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_NE(help.out.find("usage: moncli [global options] describesystem -m|--managed-system NAME "
                          "[-d|--deploy-command COMMANDCODE]\n"),
            std::string::npos)
      << help.out;
  EXPECT_NE(help.out.find("operating-system agent"), std::string::npos) << help.out;
  EXPECT_EQ(moncli({"help", "describesystem"}).out, help.out);

  // Both plug-ins are registered, each under its own module.
  const Result overview = moncli({"--help"});
  EXPECT_NE(overview.out.find("[module describesystem]"), std::string::npos) << overview.out;
  EXPECT_NE(overview.out.find("[module listnodes]"), std::string::npos) << overview.out;
  EXPECT_EQ(overview.err, "");
}

// The same chain through a monhub process over HTTP, after a login.
TEST_F(DescribeSystem, ARemoteHubGivesTheSameAnswers) {
  addUser(m_store, "alice", "sesame-42");
  std::unique_ptr<Background> server;
  const std::string url = serveHub(server, m_store);
  const Result in =
      moncli({"login", "--hub", url, "--user", "alice", "--password-stdin"}, {}, "sesame-42\n");
  ASSERT_EQ(in.status, 0) << in.err;

  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"-m", "orcl:lnxdb01:DB", "-d", "1"},
        std::vector<std::string>{"-m", "shop:dmz01:WS"}}) {
    std::vector<std::string> line{"--hub", url, "describesystem"};
    line.insert(line.end(), args.begin(), args.end());
    const Result remote = moncli(line);
    const Result embedded = describe(args);
    EXPECT_EQ(remote.status, embedded.status) << args[1];
    EXPECT_EQ(remote.out, embedded.out) << args[1];
    EXPECT_EQ(remote.err, embedded.err) << args[1];
  }
}

} // namespace
