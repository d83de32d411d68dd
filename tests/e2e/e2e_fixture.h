// What the end-to-end tests share: the programs, hub stores made with
// monhub from the sample data, and a home directory of the test's own.
#ifndef TESTS_E2E_E2E_FIXTURE_H
#define TESTS_E2E_E2E_FIXTURE_H

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"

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

  // The rows listnodes shows for the sample data, as CSV lines (CRLF ends),
  // sorted (the hub returns them in an order of its own).
  static std::string expectedSampleCsv();
  // The lines of text, sorted.
  static std::string sortedLines(const std::string &text);

  std::string m_home;
};

#endif
