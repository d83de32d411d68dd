// Fixture of the utility module's tests: the plug-in fixture plus an agent
// information record that lies inside a larger block filled with a guard
// pattern.  Each text field holds a short value whose NUL is followed by the
// pattern, so a comparison with a snapshot of the whole block shows every
// byte a routine wrote, inside a field, past it or past the record.
#ifndef TESTS_CLI_UTIL_UTIL_FIXTURE_H
#define TESTS_CLI_UTIL_UTIL_FIXTURE_H

#include <gmock/gmock.h>

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "plugin_fixture.h"
#include "recording_trace.h"

class UtilTest : public PluginTest {
public:
  // A query state that this library never sets, so that a routine which
  // leaves the state alone is seen to.
  static constexpr int kUntouchedState = 3;
  static constexpr char kStaleRequest[] = "stale text from an earlier step";

protected:
  static constexpr unsigned char kPattern = 0xA5;
  static constexpr size_t kGuardBytes = 256;
  static constexpr size_t kBlockBytes = sizeof(AgentInfo) + kGuardBytes;
  void SetUp() override {
    PluginTest::SetUp();
    block_ = static_cast<unsigned char *>(malloc(kBlockBytes));
    memset(block_, kPattern, kBlockBytes);
    m_currentAgentInfo = reinterpret_cast<AgentInfo *>(block_);
    strcpy(record().managedSystemName, "msys1");
    strcpy(record().nodeId, "node1");
    strcpy(record().hostname, "host1");
    strcpy(record().extraText1, "extra1");
    strcpy(record().version, "01.00");
    strcpy(record().managedSystemList, "old list");
    strcpy(record().productCode, "hw");
    record().online = '?';
    strcpy(record().extraText2, "extra2");
    m_currentQueryType = kUntouchedState;
    processed = '?';
    sendSoapReq = '?';
    snapshot();
  }

  void TearDown() override {
    if (m_currentAgentInfo != reinterpret_cast<AgentInfo *>(block_))
      free(block_);
    PluginTest::TearDown();
  }

  AgentInfo &record() { return *reinterpret_cast<AgentInfo *>(block_); }
  void snapshot() { before_.assign(block_, block_ + kBlockBytes); }

  // A span of the block that a routine is allowed to write.
  struct Span {
    size_t offset, length;
  };
  // The text now in a field, with its NUL.
  template <size_t N> Span text(char (AgentInfo::*field)[N]) {
    const char *p = record().*field;
    return {static_cast<size_t>(p - reinterpret_cast<const char *>(block_)), strnlen(p, N) + 1};
  }
  Span onlineFlag() { return {offsetof(AgentInfo, online), 1}; }

  // Every byte of the block is as at the snapshot except within the spans.
  void expectOnlyWritten(const std::vector<Span> &allowed) {
    std::vector<std::string> stray;
    for (size_t i = 0; i < kBlockBytes; ++i) {
      if (block_[i] == before_[i])
        continue;
      bool inside = false;
      for (const Span &s : allowed)
        inside = inside || (i >= s.offset && i < s.offset + s.length);
      if (!inside && stray.size() < 8)
        stray.push_back(describe(i));
    }
    EXPECT_THAT(stray, testing::IsEmpty()) << "bytes written outside the expected fields";
  }
  void expectRecordUntouched() { expectOnlyWritten({}); }

  // The cell counts that deleteValuesArray was handed, as its records say.
  static std::vector<std::string> releases() {
    std::vector<std::string> out;
    for (const std::string &t : testing_support::RecordingTrace::texts("deleteValuesArray"))
      if (t.rfind("arraySize", 0) == 0)
        out.push_back(t);
    return out;
  }

  // The value of a routine's exit event (-1000 when there is none).
  static int exitValue(const std::string &label) {
    const auto records = testing_support::RecordingTrace::of(label);
    for (auto it = records.rbegin(); it != records.rend(); ++it)
      if (it->kind == testing_support::TraceRecord::ExitValue)
        return it->value;
    return -1000;
  }
  static bool hasFlow(const std::string &label, testing_support::TraceRecord::Kind exitKind) {
    const auto records = testing_support::RecordingTrace::of(label);
    return records.size() >= 2 && records.front().kind == testing_support::TraceRecord::Entry &&
           records.back().kind == exitKind;
  }

  unsigned char *block_ = nullptr;

private:
  std::string describe(size_t i) const {
    struct Field {
      const char *name;
      size_t offset, size;
    };
    static const Field fields[] = {
        {"managedSystemName", offsetof(AgentInfo, managedSystemName), 65},
        {"nodeId", offsetof(AgentInfo, nodeId), 65},
        {"hostname", offsetof(AgentInfo, hostname), 33},
        {"extraText1", offsetof(AgentInfo, extraText1), 3073},
        {"version", offsetof(AgentInfo, version), 13},
        {"managedSystemList", offsetof(AgentInfo, managedSystemList), 6401},
        {"productCode", offsetof(AgentInfo, productCode), 33},
        {"online", offsetof(AgentInfo, online), 1},
        {"extraText2", offsetof(AgentInfo, extraText2), 3073},
    };
    for (const Field &f : fields)
      if (i >= f.offset && i < f.offset + f.size)
        return std::string(f.name) + "+" + std::to_string(i - f.offset);
    return i >= sizeof(AgentInfo) ? "past the record +" + std::to_string(i - sizeof(AgentInfo))
                                  : "padding " + std::to_string(i);
  }

  std::vector<unsigned char> before_;
};

#endif
