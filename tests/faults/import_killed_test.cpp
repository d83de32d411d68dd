/*
 * monhub killed with SIGKILL in the middle of an import into a store that
 * a monhub is serving, while moncli keeps listing the nodes through it.
 *
 * tests/hub covers an import killed on an idle store.  Here a served store
 * is the point: every listing a client gets, before, during and after the
 * kill, is the old node table or the new one in full (or the hub's "busy"
 * failure while the import holds the store), never a mix; the serving hub
 * recovers the store by itself, the store passes SQLite's integrity check,
 * and the import run again is what the hub then serves.
 */
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "e2e_fixture.h"

namespace {

constexpr int kOldNodes = 10000;
constexpr int kNewNodes = 30000;
constexpr int kClients = 2;
const char kPassword[] = "import-kill-7";

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// How far into the new nodes the importer gets before it is killed: the
// share of its input written to it through a pipe.
class ImportKilledWhileServed : public EndToEnd, public testing::WithParamInterface<double> {
protected:
  void SetUp() override {
    EndToEnd::SetUp();
    m_store = m_home + "/hub.db";
    m_oldNodes = generate(kOldNodes, 1);
    m_newNodes = generate(kNewNodes, 2);
    ASSERT_EQ(monhub({"init", m_store}).status, 0);
    const Result import = monhub({"import", m_store, m_oldNodes});
    ASSERT_EQ(import.status, 0) << import.err;
    addUser(m_store, "alice", kPassword);
    m_url = serveHub(m_server, m_store);
    const Result login = moncli({"login", "--hub", m_url, "--user", "alice", "--password-stdin"},
                                {}, kPassword + std::string("\n"));
    ASSERT_EQ(login.status, 0) << login.err;
  }

  void TearDown() override {
    m_server.reset();
    EndToEnd::TearDown();
  }

  std::string generate(int nodes, int seed) {
    const std::string path = m_home + "/nodes-" + std::to_string(seed) + ".csv";
    const Result made = runProgram(
        {PYTHON, GEN_NODES, std::to_string(nodes), "--seed", std::to_string(seed), "-o", path},
        environment());
    EXPECT_EQ(made.status, 0) << made.err;
    return path;
  }

  // monhub import of the store from path, its output dropped.
  std::unique_ptr<Background> startImport(const std::string &path) {
    BackgroundOptions outputDropped;
    outputDropped.captureOutput = false;
    outputDropped.endSignal = SIGKILL;
    return std::make_unique<Background>(
        std::vector<std::string>{MONHUB_BIN, "import", m_store, path}, environment(),
        outputDropped);
  }

  Result servedListing() { return moncli({"--hub", m_url, "--output", "csv", "listnodes"}); }

  std::string m_store, m_oldNodes, m_newNodes, m_url;
  std::unique_ptr<Background> m_server;
};

TEST_P(ImportKilledWhileServed, ClientsSeeOneWholeTableAndTheImportCanBeRunAgain) {
  const Result before = servedListing();
  ASSERT_EQ(before.status, 0) << before.err;
  const std::string oldTable = before.out;

  // Clients that list the nodes for as long as the import runs.
  std::atomic<bool> importOver{false};
  std::vector<Result> listings[kClients];
  std::vector<std::thread> clients;
  for (std::vector<Result> &mine : listings)
    clients.emplace_back([&] {
      while (!importOver)
        mine.push_back(servedListing());
    });

  const std::string fifo = m_home + "/nodes.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::unique_ptr<Background> importer = startImport(fifo);
  ASSERT_GT(importer->pid(), 0);
  const int writer = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  const std::string csv = readFile(m_newNodes);
  const std::size_t share = static_cast<std::size_t>(static_cast<double>(csv.size()) * GetParam());
  ASSERT_EQ(write(writer, csv.data(), share), static_cast<ssize_t>(share));
  if (share == csv.size()) {
    close(writer); // the import is at its end: checking or committing
  } else {
    // Killed while it writes: its journal is there.
    struct stat journal {};
    for (int i = 0; i < 500 && stat((m_store + "-journal").c_str(), &journal) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GT(journal.st_size, 0) << "the import never wrote to the store";
    // It waits for the rest of its input, its transaction open, while the
    // clients list on.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  const int status = importer->stop(SIGKILL);
  if (share < csv.size()) {
    EXPECT_GT(status, 128) << "the import ended before its input did";
    close(writer);
  }
  importOver = true;
  for (std::thread &client : clients)
    client.join();

  // Either table whole, or a failure the client was told about.
  const Result after = servedListing();
  ASSERT_EQ(after.status, 0) << after.err;
  const std::string fresh = m_home + "/fresh.db";
  ASSERT_EQ(monhub({"init", fresh}).status, 0);
  ASSERT_EQ(monhub({"import", fresh, m_newNodes}).status, 0);
  const Result embeddedNew = moncli({"--output", "csv", "listnodes"}, {{"MONCLI_DB", fresh}});
  ASSERT_EQ(embeddedNew.status, 0) << embeddedNew.err;
  const std::string &newTable = embeddedNew.out;
  ASSERT_NE(newTable, oldTable);
  EXPECT_TRUE(after.out == oldTable || after.out == newTable);
  std::size_t runs = 0, served = 0;
  for (const std::vector<Result> &mine : listings)
    for (const Result &listing : mine) {
      ++runs;
      if (listing.status == 0) {
        ++served;
        EXPECT_TRUE(listing.out == oldTable || listing.out == newTable)
            << "a listing of " << listing.out.size() << " bytes is neither table";
      } else {
        // Held past its wait by the import: told so, not handed a table.
        EXPECT_EQ(listing.status, 8) << listing.err;
        EXPECT_EQ(listing.err.compare(0, 6, "099E: "), 0) << listing.err;
        EXPECT_NE(listing.err.find("503"), std::string::npos) << listing.err;
      }
    }
  RecordProperty("listings", std::to_string(runs));
  RecordProperty("served", std::to_string(served));
  std::printf("%zu listings during the import, %zu served, the rest told the hub was busy\n", runs,
              served);

  const Result check = runProgram({SQLITE3, m_store, "PRAGMA integrity_check;"}, environment());
  EXPECT_EQ(check.out, "ok\n") << check.err;

  const Result rerun = monhub({"import", m_store, m_newNodes});
  ASSERT_EQ(rerun.status, 0) << rerun.err;
  const Result final = servedListing();
  ASSERT_EQ(final.status, 0) << final.err;
  EXPECT_EQ(final.out, newTable);
}

INSTANTIATE_TEST_SUITE_P(Points, ImportKilledWhileServed, testing::Values(0.25, 0.75, 1.0),
                         [](const testing::TestParamInfo<double> &pinfo) {
                           return "after_" + std::to_string(static_cast<int>(pinfo.param * 100)) +
                                  "_percent_of_its_input";
                         });

} // namespace
