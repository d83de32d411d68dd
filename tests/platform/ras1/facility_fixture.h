/*
 * The fixture of the tests that use libras1.so: a clean environment, the
 * trace file in a private temporary folder, and readers of that file.
 *
 * The facility's state is one per process, so every test begins with a
 * reload from the environment this fixture sets.
 */
#ifndef TESTS_RAS1_FACILITY_FIXTURE_H
#define TESTS_RAS1_FACILITY_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ras1_config.h"
#include "trace_test_support.h"

namespace ras1_test {

class FacilityTest : public testing::Test {
protected:
  void SetUp() override {
    clearTraceEnvironment();
    setenv("RAS1_TRACE_FILE", tracePath().c_str(), 1);
    ASSERT_EQ(RAS1_Reload(), 0);
  }

  void TearDown() override {
    clearTraceEnvironment();
    RAS1_Reload();
  }

  static void clearTraceEnvironment() {
    for (const char *name : {"RAS1_TRACE", "RAS1_TRACE_CONFIG", "RAS1_TRACE_FILE"})
      unsetenv(name);
  }

  std::string tracePath() const { return folder / "trace.log"; }

  bool traceFileExists() const { return std::filesystem::exists(tracePath()); }

  // Every line of the trace file, each checked against the line format.
  std::vector<TraceLine> traceLines() const {
    std::vector<TraceLine> parsed;
    for (const std::string &line : linesOf(fileText(tracePath()))) {
      const std::optional<TraceLine> one = parseTraceLine(line);
      EXPECT_TRUE(one.has_value()) << "not a trace line: " << line.substr(0, 200);
      if (one)
        parsed.push_back(*one);
    }
    return parsed;
  }

  std::vector<std::string> traceTexts() const {
    std::vector<std::string> texts;
    for (const TraceLine &line : traceLines())
      texts.push_back(line.text);
    return texts;
  }

  TempFolder folder;
};

} // namespace ras1_test

#endif
