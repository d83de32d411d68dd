/*
 * What the plug-in's response steps are called with: the host's request
 * buffer and flags, and an agent information record, each allocated at
 * exactly its size so that AddressSanitizer sees any write past it.  The
 * plug-in resolves the host services from the fuzz executable, which holds
 * the real host's objects.
 */
#ifndef FUZZ_SUPPORT_PLUGIN_HARNESS_H
#define FUZZ_SUPPORT_PLUGIN_HARNESS_H

#include <string>

#include "wptcliutil.h"

namespace fuzzing {

// Sets up the host's side once: standard output to /dev/null, the message
// and resource files of the build tree.
void initialisePluginHost();

class PluginCall {
public:
  PluginCall();
  ~PluginCall();
  PluginCall(const PluginCall &) = delete;
  PluginCall &operator=(const PluginCall &) = delete;

  char **request() { return &buffer_; }
  const char *requestText() const { return buffer_; }
  char processed = 'N';
  char sendSoapReq = 'N';

  // The text left in the buffer before the call.
  static constexpr const char *kStaleRequest = "stale text of an earlier step";

  // Aborts unless the buffer is terminated within its capacity and, when a
  // record is installed, every field of it within its width.
  void checkBounds(const char *target) const;
  // Aborts unless the buffer holds a message reference that the host reads.
  void requireMessageReference(const char *target, const std::string &context) const;

private:
  char *buffer_;
};

// Installs a new record as m_currentAgentInfo: short values, or, with full
// set, every text field at its width with quotes, ampersands and at signs in
// it.  The record is the plug-in's once installed; releaseAgentInfo frees
// what is still installed.
void installAgentInfo(bool full);
void releaseAgentInfo();

} // namespace fuzzing

#endif
