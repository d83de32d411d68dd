/*
 * The describesystem command entry and its request cycle.
 *
 * The first call reads the command line, starts the run with a fresh agent
 * information record and asks for the managed system's facts.  Each later
 * call hands the response to the utility's processor for the query that
 * m_currentQueryType names, and goes on with the next query of the chain:
 *
 *   1 managed system facts  -> (the processor builds) 2 OS agent on its host
 *   2 OS agent node         -> 4 host address of that node
 *   4 host name of the node -> 7 systems that report through the node
 *   7 systems               -> with -d the deployment-status query, else
 *                              the facts are printed and the run ends
 *   deployment results      -> facts and results printed, the run ends
 *
 * A step that fails ends the run with the message reference that the
 * utility (or this command) left in the buffer and the failing routine's
 * status.  Every call that ends the run releases the record and resets the
 * query state (wptclidsc_run.h).
 */
#include <string.h>

#include "cli_host.h"
#include "wptclidsc.h"
#include "wptclidsc_deployments.h"
#include "wptclidsc_facts.h"
#include "wptclidsc_messages.h"
#include "wptclidsc_options.h"
#include "wptclidsc_run.h"
#include "wptclimessages.h"
#include "wptclirefusal.h"
#include "wptclireqbuf.h"
#include "wptclitable.h"
#include "wptcliutil.h"
#include "wpttrace.h"

WPT_TRACE_UNIT("wptclidsc_command.cpp", "1.0");

namespace {

// The run cannot go on: the general failure reference.
int fail(char **pSelectRequest, char *processed) {
  wpt::refuseStep(pSelectRequest, processed);
  return CLI_STATUS_FAILED;
}

// A builder of the utility that has no processed flag refused its query and
// left the general failure reference: the run ends with it.
int refused(char *processed) {
  *processed = 'Y';
  return CLI_STATUS_FAILED;
}

// The options of the run, read again on a later step; the line was checked
// at the first.
bool optionsOfRun(int argc, char **argv, dsc::DescribeOptions &options) {
  wpt::RequestText unused;
  return dsc::readOptions(argc, argv, options, unused);
}

// Ends the run: all was printed.
int done(char *processed) {
  *processed = 'Y';
  return CLI_STATUS_OK;
}

int startCommand(int argc, char **argv, char **pSelectRequest, char *processed, char *sendSoapReq) {
  // A run that the host broke off never reached its end; nothing of it
  // may reach this one.
  dsc::finishRun();
  dsc::DescribeOptions options;
  wpt::RequestText reference;
  if (!dsc::readOptions(argc, argv, options, reference)) {
    reference.commit(pSelectRequest);
    *processed = 'Y';
    return CLI_STATUS_USAGE;
  }
  if (!dsc::startRun(options.managedSystem.c_str()))
    return fail(pSelectRequest, processed);
  return setupGetManagedSystemInfoQuery(pSelectRequest, sendSoapReq, processed);
}

// True when the response holds a rowset the host can read.
bool isReadableRowset(const char *soapResponse) {
  wpt::ParsedTable table(1);
  const int status = table.parse(soapResponse);
  return status == CLI_STATUS_OK || status == CLI_STATUS_ROW_LIMIT;
}

// The facts, then the deployment results of the response when the command
// line asks for them; nothing is printed when those cannot be read.
int showEverything(const AgentInfo &record, const char *soapResponse, const char *commandCode,
                   char **pSelectRequest, char *processed) {
  dsc::DeploymentResults results;
  if (commandCode != nullptr && !results.read(soapResponse))
    return fail(pSelectRequest, processed);
  if (dsc::printFacts(record) != 0)
    return fail(pSelectRequest, processed);
  if (commandCode != nullptr)
    results.show(commandCode);
  return done(processed);
}

// After the systems through the agent: the deployment-status query when
// the command line asks for results, else the facts.
int afterSystems(int argc, char **argv, const AgentInfo &record, char **pSelectRequest,
                 char *processed, char *sendSoapReq) {
  dsc::DescribeOptions options;
  if (!optionsOfRun(argc, argv, options))
    return fail(pSelectRequest, processed);
  if (!options.deploymentResults())
    return showEverything(record, "", nullptr, pSelectRequest, processed);
  createDeployTableQuery(pSelectRequest, options.commandCode.c_str());
  // The builder reports a refusal only by the reference it leaves.
  if (strcmp(*pSelectRequest, wpt::kStepFailedReference) == 0)
    return refused(processed);
  *sendSoapReq = 'Y';
  dsc::markDeploymentQuerySent();
  return CLI_STATUS_OK;
}

int continueRun(int argc, char **argv, char **pSelectRequest, const char *soapResponse,
                char *processed, char *sendSoapReq) {
  const AgentInfo *record = m_currentAgentInfo;
  if (record == nullptr)
    return fail(pSelectRequest, processed);

  if (dsc::deploymentQueryOutstanding()) {
    dsc::DescribeOptions options;
    if (!optionsOfRun(argc, argv, options))
      return fail(pSelectRequest, processed);
    return showEverything(*record, soapResponse, options.commandCode.c_str(), pSelectRequest,
                          processed);
  }

  switch (m_currentQueryType) {
  case GET_MANAGED_SYSTEM_INFO:
    // On success the processor has left the query for the operating-system
    // agent on the system's host.
    return processGetManagedSystemInfoQuery(soapResponse, pSelectRequest, sendSoapReq, processed);
  case GET_MANAGED_OS_INFO: {
    const int found = processGetManagedOSInfoQuery(soapResponse, pSelectRequest, sendSoapReq,
                                                   processed, dsc::kNoOsAgentMessage);
    // A node found in a rowset that the hub cut comes back as the parser's
    // row-limit status; the node is there all the same.
    if (found != CLI_STATUS_OK && found != CLI_STATUS_ROW_LIMIT)
      return found;
    return setupGetNodeHostnameQuery(pSelectRequest, sendSoapReq, processed);
  }
  case GET_NODE_HOSTNAME: {
    const int found = processGetNodeHostnameQuery(soapResponse, pSelectRequest, sendSoapReq,
                                                  processed, dsc::kNoAgentHostMessage);
    if (found != CLI_STATUS_OK)
      return found;
    setupGetSystemsManagedByAgent(pSelectRequest, sendSoapReq, record->nodeId);
    // The builder has no status: a query it could not build is not sent.
    return *sendSoapReq == 'Y' ? static_cast<int>(CLI_STATUS_OK) : refused(processed);
  }
  case GET_SYSTEMS_MANAGED_BY_AGENT: {
    // The processor takes an answer it cannot read for one without
    // systems; the command would then print a list it never got.
    if (!isReadableRowset(soapResponse))
      return fail(pSelectRequest, processed);
    const int listed =
        processGetSystemsManagedByAgent(soapResponse, pSelectRequest, sendSoapReq, processed);
    if (listed != CLI_STATUS_OK)
      return listed;
    return afterSystems(argc, argv, *record, pSelectRequest, processed, sendSoapReq);
  }
  default:
    return fail(pSelectRequest, processed);
  }
}

} // namespace

extern "C" int describesystem(int argc, char **argv, char **pSelectRequest,
                              const char *soapResponse, int statusCode, int *requestCount,
                              char *processed, char *sendSoapReq) {
  WPT_TRACE_ENTRY("describesystem");
  WPT_TRACE_DETAIL("request count = [%d], query state = [%d], status code = [%d]", *requestCount,
                   m_currentQueryType, statusCode);
  int status = CLI_STATUS_OK;
  try {
    if (*requestCount == 0) {
      status = startCommand(argc, argv, pSelectRequest, processed, sendSoapReq);
    } else if (statusCode != 0) {
      WPT_TRACE_ERROR("STATUS CODE RETURNED = %d", statusCode);
      status = fail(pSelectRequest, processed);
    } else {
      status = continueRun(argc, argv, pSelectRequest, soapResponse, processed, sendSoapReq);
    }
  } catch (...) {
    // The utility's strings and arrays throw when memory runs out; the host
    // calls a C entry and must not see that.
    WPT_TRACE_ERROR("the step ended with an exception");
    status = fail(pSelectRequest, processed);
  }

  if (status != CLI_STATUS_OK)
    *processed = 'Y';
  // Nothing more to send: this call ends the run, whichever way.  A run
  // that succeeded leaves no message (the buffer still holds the last
  // query).
  if (*processed == 'Y' || *sendSoapReq != 'Y') {
    *processed = 'Y';
    *sendSoapReq = 'N';
    if (status == CLI_STATUS_OK)
      (*pSelectRequest)[0] = '\0';
    dsc::finishRun();
  }

  WPT_TRACE_DETAIL("processed=[%c]", *processed);
  WPT_TRACE_DETAIL("sendSoapReq=[%c]", *sendSoapReq);
  if (**pSelectRequest != '\0')
    WPT_TRACE_DETAIL("pSelectRequest=[%s]", *pSelectRequest);
  WPT_TRACE_EXIT_VALUE(status);
  return status;
}
