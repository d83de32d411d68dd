/*
 * Helpers of the trace facility's tests: a private temporary folder, a
 * capture of standard error, units with static stamps as the contract
 * wants them, and the parsed form of a trace line.
 */
#ifndef TESTS_RAS1_TRACE_TEST_SUPPORT_H
#define TESTS_RAS1_TRACE_TEST_SUPPORT_H

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ras1.h"

namespace ras1_test {

class TempFolder {
public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ras1-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
      abort();
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder &) = delete;
  TempFolder &operator=(const TempFolder &) = delete;

  std::string operator/(const std::string &name) const { return (path_ / name).string(); }
  std::string path() const { return path_.string(); }

private:
  std::filesystem::path path_;
};

// Redirects file descriptor 2 into a temporary file until text() is called.
class StderrCapture {
public:
  StderrCapture() {
    fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    capture_ = tmpfile();
    dup2(fileno(capture_), STDERR_FILENO);
  }
  ~StderrCapture() { restore(); }
  StderrCapture(const StderrCapture &) = delete;
  StderrCapture &operator=(const StderrCapture &) = delete;

  std::string text() {
    restore();
    return text_;
  }

private:
  void restore() {
    if (capture_ == nullptr)
      return;
    fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    rewind(capture_);
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, capture_)) > 0)
      text_.append(chunk, got);
    fclose(capture_);
    capture_ = nullptr;
  }

  int saved_ = -1;
  FILE *capture_ = nullptr;
  std::string text_;
};

inline std::vector<std::string> linesOf(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);)
    lines.push_back(line);
  return lines;
}

inline std::string fileText(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// A source file's unit block and unit stamp.  Instances must have static
// storage, as the contract's units do: the facility remembers the stamp.
struct TestUnit {
  explicit TestUnit(const char *sourceFile, int32_t firstStamp = 1) : stamp(firstStamp) {
    memset(&unit, 0, sizeof unit);
    unit.version = 400;
    unit.kind = 2;
    unit.sourceFile = {sourceFile, static_cast<int64_t>(strlen(sourceFile))};
    unit.component = {"*", 1};
  }

  RAS1_TraceBlock block(const char *label) {
    RAS1_TraceBlock block;
    memset(&block, 0, sizeof block);
    block.unit = &unit;
    block.label = label;
    block.labelLength = static_cast<int32_t>(strlen(label));
    block.unitStamp = &stamp;
    block.flags = RAS1_FLAGS_DEFAULT;
    return block;
  }

  RAS1_UnitBlock unit;
  int32_t stamp;
};

// One trace line taken apart.
struct TraceLine {
  long processId;
  long threadId;
  std::string unit;
  std::string label;
  int line;
  std::string text;
};

// Taken apart by hand: std::regex recurses per character and a record line
// runs to 8 KiB.
inline std::optional<TraceLine> parseTraceLine(const std::string &line) {
  static const std::regex timeFormat(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6} \[)");
  const size_t timeSize = 28; // "2026-12-22 15:25:35.123456 ["
  if (line.size() < timeSize || !std::regex_match(line.substr(0, timeSize), timeFormat))
    return std::nullopt;
  TraceLine parsed;
  size_t used = 0;
  const char *cursor = line.c_str() + timeSize;
  if (sscanf(cursor, "%ld:%ld] %zn", &parsed.processId, &parsed.threadId, &used) != 2 || used == 0)
    return std::nullopt;
  cursor += used;
  const char *unitEnd = strchr(cursor, ' ');
  if (unitEnd == nullptr)
    return std::nullopt;
  parsed.unit.assign(cursor, unitEnd);
  const char *labelStart = unitEnd + 1;
  const char *textStart = strchr(labelStart, ' ');
  if (textStart == nullptr)
    return std::nullopt;
  const std::string labelAndLine(labelStart, textStart);
  const size_t colon = labelAndLine.rfind(':');
  if (colon == std::string::npos || colon + 1 == labelAndLine.size())
    return std::nullopt;
  parsed.label = labelAndLine.substr(0, colon);
  char *numberEnd = nullptr;
  parsed.line = static_cast<int>(strtol(labelAndLine.c_str() + colon + 1, &numberEnd, 10));
  if (*numberEnd != '\0')
    return std::nullopt;
  parsed.text.assign(textStart + 1);
  return parsed;
}

} // namespace ras1_test

#endif
