// Deployment result messages: a result's message id with the parameters of
// its comma-separated parameter list as inserts.
#include <stdlib.h>
#include <string.h>

#include "cli_host.h"
#include "wptcliutil.h"
#include "wpttrace.h"

WPT_TRACE_UNIT("wptcliutil_deploymsg.cpp", "1.0");

namespace {

const char kDeploymentMessageFile[] = "wpt_ctrl_msg.xml";
// The deployment table keeps at most this many parameters per result; what
// follows them is not shown.
const int kMaxParameters = 5;

// Copies of a result's parameters, released in their order when the holder
// goes.
struct ParameterCopies {
  char *copies[kMaxParameters] = {};
  int count = 0;
  bool complete = true; // false when a copy could not be taken

  ParameterCopies() = default;
  ParameterCopies(const ParameterCopies &) = delete;
  ParameterCopies &operator=(const ParameterCopies &) = delete;
  ~ParameterCopies() {
    for (int i = 0; i < count; ++i)
      free(copies[i]);
  }
  // The insert array for the host: null when there are no parameters.
  char **inserts() { return count > 0 ? copies : nullptr; }
};

// The detail record of each copied parameter, by its number: each has a
// format of its own, so that a reader of the trace (or a trace filter) finds
// the nth parameter by its format.
const char *const kParameterRecords[kMaxParameters] = {
    "param 1 = [%s]", "param 2 = [%s]", "param 3 = [%s]", "param 4 = [%s]", "param 5 = [%s]"};

/*
 * Splits up to five parameters off the list, in place, by the strtok rules:
 * runs of commas are one separator, so no parameter is ever empty.  Nothing
 * after the fifth parameter is split off.  A null list has no parameters.
 * Each copied parameter gets its detail record in the trace of the routine
 * that shows the message.  Stops at the first copy that cannot be taken.
 */
void copyParameters(const wpt::TraceScope &trace, char *list, ParameterCopies &out) {
  if (list == nullptr)
    return;
  char *state = nullptr;
  for (char *parameter = strtok_r(list, ",", &state); parameter != nullptr;
       parameter = out.count < kMaxParameters ? strtok_r(nullptr, ",", &state) : nullptr) {
    char *copy = strdup(parameter);
    if (copy == nullptr) {
      out.complete = false;
      return;
    }
    out.copies[out.count++] = copy;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    WPT_TRACE_SCOPE_DETAIL(trace, kParameterRecords[out.count - 1], copy);
#pragma GCC diagnostic pop
  }
}

} // namespace

/*
 * Shows a deployment result's message from the deployment component's own
 * message file.  The parameter list is split in place and is of no further
 * use to the caller.  When there is no memory for the copies nothing is
 * shown and an error record says so.
 */
extern "C" void displayDeploymentErrorMessage(const char *messageKey, char *parameterList) {
  WPT_TRACE_ENTRY("displayDeploymentErrorMessage");
  {
    ParameterCopies parameters;
    copyParameters(WPT_TRACE_SCOPE, parameterList, parameters);
    if (parameters.complete)
      displayCliXmlMsg(messageKey, parameters.inserts(), kDeploymentMessageFile, parameters.count,
                       0);
    else
      WPT_TRACE_ERROR("no memory for the parameters of message [%s]", messageKey);
  }
  WPT_TRACE_EXIT();
}

/*
 * Shows a deployment result's message from the caller's message file; the
 * list is treated as by displayDeploymentErrorMessage.
 */
extern "C" void displayDeploymentWarningMessage(const char *messageKey, char *parameterList,
                                                const char *messageFile) {
  WPT_TRACE_ENTRY("displayDeploymentWarningMessage");
  {
    ParameterCopies parameters;
    copyParameters(WPT_TRACE_SCOPE, parameterList, parameters);
    if (parameters.complete)
      displayMsg(messageKey, parameters.inserts(), messageFile, 0, parameters.count, 1);
    else
      WPT_TRACE_ERROR("no memory for the parameters of message [%s]", messageKey);
  }
  WPT_TRACE_EXIT();
}
