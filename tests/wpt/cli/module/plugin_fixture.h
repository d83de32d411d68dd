// Shared fixture of the plug-in tests: a host-sized request buffer, the
// host's flags, the scriptable host and the recording trace, all reset.
#ifndef TESTS_CLI_PLUGIN_FIXTURE_H
#define TESTS_CLI_PLUGIN_FIXTURE_H

#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "fake_host.h"
#include "recording_trace.h"
#include "wptcliutil.h"

class PluginTest : public ::testing::Test {
protected:
  void SetUp() override {
    testing_support::FakeHost::reset();
    testing_support::RecordingTrace::setLevel(RAS1_DETAIL | RAS1_FLOW | RAS1_ERROR);
    memset(buffer, 'x', sizeof buffer);
    strcpy(buffer, "stale text from an earlier step");
    m_currentQueryType = 0;
    m_currentAgentInfo = nullptr;
  }
  void TearDown() override {
    free(m_currentAgentInfo);
    m_currentAgentInfo = nullptr;
    m_currentQueryType = 0;
  }

  testing_support::FakeHost &host() { return testing_support::FakeHost::get(); }
  std::string request() const { return buffer; }

  char buffer[WPT_REQUEST_BUFFER_CAPACITY];
  char *request_ = buffer;
  char processed = 'N';
  char sendSoapReq = 'N';
};

#endif
