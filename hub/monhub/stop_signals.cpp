// The stop flag and its handler.
#include "stop_signals.h"

namespace monhub {

namespace {

volatile std::sig_atomic_t receivedSignal = 0;

extern "C" void noteStopSignal(int signal) {
  if (receivedSignal == 0)
    receivedSignal = signal;
}

} // namespace

StopSignals::StopSignals() {
  receivedSignal = 0;
  struct sigaction action {};
  action.sa_handler = noteStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0; // no SA_RESTART: a waiting read returns EINTR
  sigaction(SIGINT, &action, &previousInterrupt_);
  sigaction(SIGTERM, &action, &previousTerminate_);
}

StopSignals::~StopSignals() {
  sigaction(SIGINT, &previousInterrupt_, nullptr);
  sigaction(SIGTERM, &previousTerminate_, nullptr);
}

int StopSignals::received() { return receivedSignal; }

} // namespace monhub
