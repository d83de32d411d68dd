// The request cycle (see request_cycle.h).
#include "request_cycle.h"

#include <cstring>
#include <memory>

#include "problem_report.h"
#include "request_buffer.h"

namespace moncli {

CycleOutcome runRequestCycle(CNT1_CommandEntry entry, int argc, char **argv, HubConnection &hub) {
  CycleOutcome outcome;
  // The trailing () zeroes the buffer, so a command that writes nothing still leaves an empty
  // string.
  std::unique_ptr<char[]> storage(new char[WPT_REQUEST_BUFFER_CAPACITY]());
  char *const buffer = storage.get();
  char *request = buffer;
  char processed = 'N';
  char sendSoapReq = 'N';
  int requestCount = 0;
  int status = 0;
  std::string answer;

  while (outcome.steps < kMaxSteps) {
    ++outcome.steps;
    outcome.result = entry(argc, argv, &request, answer.c_str(), status, &requestCount, &processed,
                           &sendSoapReq);
    // Both checks come before the buffer is read as a C string, for the query or the message.
    if (request != buffer) {
      outcome.broken = "the command replaced the request buffer";
      return outcome;
    }
    if (std::memchr(buffer, '\0', WPT_REQUEST_BUFFER_CAPACITY) == nullptr) {
      outcome.broken = "the command filled the request buffer without terminating it";
      return outcome;
    }
    if (processed == 'Y' || sendSoapReq != 'Y') {
      outcome.message = buffer;
      return outcome;
    }
    sendSoapReq = 'N';
    Exchange exchange = hub.query(buffer);
    ++requestCount;
    outcome.requests = requestCount;
    status = exchange.status;
    answer = std::move(exchange.answer);
    // A failed exchange does not end the cycle: the command gets the status in its next step and
    // decides.
    if (status != 0)
      addNote(exchange.problem);
  }
  outcome.broken = "the command did not finish within " + std::to_string(kMaxSteps) + " steps";
  return outcome;
}

} // namespace moncli
