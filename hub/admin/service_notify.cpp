// The notify protocol through libsystemd (see service_notify.h).
#include "service_notify.h"

#include <ctime>

#include <systemd/sd-daemon.h>

namespace monhub::service {
namespace {

// 0 keeps NOTIFY_SOCKET in the environment, for the messages after the
// first.
void tell(const std::string &message) { sd_notify(0, message.c_str()); }

std::string monotonicMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::to_string(static_cast<unsigned long long>(now.tv_sec) * 1'000'000ULL +
                        static_cast<unsigned long long>(now.tv_nsec) / 1'000ULL);
}

// A status line is one line of the protocol's text.
std::string oneLine(std::string text) {
  for (char &c : text)
    if (c == '\n' || c == '\r')
      c = ' ';
  return text;
}

} // namespace

void notifyReady(const std::string &status) { tell("READY=1\nSTATUS=" + oneLine(status)); }

void notifyReloading() { tell("RELOADING=1\nMONOTONIC_USEC=" + monotonicMicroseconds()); }

void notifyStopping() { tell("STOPPING=1"); }

} // namespace monhub::service
