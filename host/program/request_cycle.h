/*
 * The request cycle: the one dispatcher that drives every plug-in command.
 *
 * One request buffer of WPT_REQUEST_BUFFER_CAPACITY bytes, empty at the
 * start; processed and sendSoapReq 'N' at the start.  Each step calls the
 * entry with the answer and status of the last exchange (empty and 0 at
 * first) and the number of requests sent so far, then:
 *  - processed 'Y': the run ends with the step's result; what is left in the
 *    buffer is the message for the user;
 *  - else sendSoapReq 'Y': the buffer is sent as a query, sendSoapReq goes
 *    back to 'N', the count goes up, and the next step gets the answer;
 *  - else the command asked for nothing more: the run ends with the result.
 * The cycle is broken (and ends at once) when the command leaves the buffer
 * without a terminating NUL, moves the buffer pointer, or has not finished
 * after kMaxSteps steps.
 */
#ifndef MONCLI_REQUEST_CYCLE_H
#define MONCLI_REQUEST_CYCLE_H

#include <string>

#include "bfh.h"
#include "hub_connection.h"

namespace moncli {

constexpr int kMaxSteps = 64;

struct CycleOutcome {
  int result = 0;
  std::string message; // the buffer when the run ended (a message reference, or "")
  int steps = 0;
  int requests = 0;
  std::string broken; // why the cycle was broken; empty when it was not
};

CycleOutcome runRequestCycle(CNT1_CommandEntry entry, int argc, char **argv, HubConnection &hub);

} // namespace moncli

#endif
