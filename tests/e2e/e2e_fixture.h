// What the end-to-end tests share: the programs, hub stores made with
// monhub from the sample data, and a home directory of the test's own.
#ifndef TESTS_E2E_E2E_FIXTURE_H
#define TESTS_E2E_E2E_FIXTURE_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"

// The URL of a hub that printed listening ("listening on ADDR:PORT ...").
std::string urlOfListening(const std::string &listening, const std::string &scheme = "http");

class EndToEnd : public testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // moncli with args; the test's home and settings plus extra variables.
  Result moncli(const std::vector<std::string> &args,
                const std::map<std::string, std::string> &extra = {},
                const std::string &input = "");
  Result monhub(const std::vector<std::string> &args, const std::string &input = "");
  std::vector<std::string> environment(const std::map<std::string, std::string> &extra = {});

  // A store of the sample nodes (made once per test).
  std::string sampleStore();
  // A store without nodes.
  std::string emptyStore();
  // Adds user to store with password (a failure fails the test).
  void addUser(const std::string &store, const std::string &user, const std::string &password);
  // monhub serve of store on address, with extra arguments, into hub; the
  // URL it serves (https with a certificate among extra).
  std::string serveHub(std::unique_ptr<Background> &hub, const std::string &store,
                       const std::vector<std::string> &extra = {},
                       const std::string &address = "127.0.0.1:0");

  // The rows listnodes shows for the sample data, as CSV lines (CRLF ends),
  // sorted (the hub returns them in an order of its own).
  static std::string expectedSampleCsv();
  // The lines of text, sorted.
  static std::string sortedLines(const std::string &text);

  std::string m_home;
};

#endif
