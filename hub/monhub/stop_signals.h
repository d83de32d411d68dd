/*
 * SIGINT and SIGTERM as a request to stop, for a command that must end its
 * work cleanly (an import rolls its transaction back) rather than die in
 * the middle of it.  While a StopSignals lives, the signals only set a
 * flag, and interrupt a read that waits (no SA_RESTART), so that a command
 * waiting for input sees the flag at once.
 */
#ifndef MONHUB_STOP_SIGNALS_H
#define MONHUB_STOP_SIGNALS_H

#include <csignal>

namespace monhub {

class StopSignals {
public:
  StopSignals();
  // Puts the handlers that were there before back.
  ~StopSignals();
  StopSignals(const StopSignals &) = delete;
  StopSignals &operator=(const StopSignals &) = delete;

  // The signal that asked to stop, or 0.
  static int received();
  // Whether one did (for FileInputBuffer::StopCheck).
  static bool stopRequested() { return received() != 0; }

private:
  struct sigaction previousInterrupt_ {};
  struct sigaction previousTerminate_ {};
};

} // namespace monhub

#endif
