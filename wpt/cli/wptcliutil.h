/*
 * The command plug-in's exported interface: the node listing command, the
 * module globals and the utility module that the deployment commands share.
 *
 * Every routine is called on the host's one thread.  Routines that take
 * pSelectRequest write into the host's request buffer, which holds
 * WPT_REQUEST_BUFFER_CAPACITY bytes; the flags are single characters owned by
 * the host.  Statuses are the CLI_STATUS_* codes of cli_host.h: OK done or a
 * request is ready, NOT_AUTHORISED, NO_OS_AGENT, FAILED a step failed,
 * NOT_FOUND a lookup failed or found nothing; a status other than OK comes
 * with 'Y' in processed and a message reference in the buffer
 * (isManagedSystemOnline excepted, and the row-limit status that
 * processGetManagedOSInfoQuery passes on with the node found).
 *
 * Message references are named by their number here; "099E@S", the general
 * failure reference, is left by every step that cannot go on for a reason
 * of its own: no agent information record (m_currentAgentInfo null), a
 * response that cannot be read, or a text that does not fit the buffer.
 * The host-address patterns of the queries write the NM tags as entities
 * (&lt;NM&gt;...&lt;/NM&gt;), and every quoted value has its quotes doubled
 * and the XML specials escaped.
 */
#ifndef WPT_CLI_WPTCLIUTIL_H
#define WPT_CLI_WPTCLIUTIL_H

#include <stdint.h>

#include "request_buffer.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The agent information record: one target's facts, carried from one query
 * of a deployment command to the next.  Every text field is NUL-terminated
 * within its array.  Allocated with malloc by the command that uses it. */
typedef struct AgentInfo {
  char managedSystemName[65];
  char nodeId[65];
  char hostname[33];
  char extraText1[3073];
  char version[13];
  char managedSystemList[6401];
  char productCode[33];
  char online; /* 'N' after initAgentInfoStruct; else as the hub returned it */
  char extraText2[3073];
} AgentInfo;

/* Values of m_currentQueryType: the module's outstanding query. */
enum {
  GET_MANAGED_SYSTEM_INFO = 1,
  GET_MANAGED_OS_INFO = 2,
  GET_NODE_HOSTNAME = 4,
  GET_AGENT_MANAGED_SYSTEM_INFO = 6,
  GET_SYSTEMS_MANAGED_BY_AGENT = 7
};

extern int32_t m_currentQueryType;
extern AgentInfo *m_currentAgentInfo;

/* Node listing command. */
int listnodes(int argc, char **argv, char **pSelectRequest, const char *soapResponse,
              int statusCode, int *requestCount, char *processed, char *sendSoapReq);
int displayInfo(char **pSelectRequest, const char *soapResponse, char *processed);

/* Query building and result tables. */
void appendProductTypesQuery(const char *productTypes, char **pSelectRequest);
int deleteValuesArray(char **table, int count);
int doesEntityExist(const char *soapResponse);

/* Agent information record. */

/* Empties the record that m_currentAgentInfo points to: every text field
 * zero over its whole width, online 'N'.  Touches neither the pointer nor
 * the query state. */
void initAgentInfoStruct(void);

/* Query builders.  Each replaces the buffer's contents with its query; a
 * query that would not fit, or a missing record, leaves "099E@S" instead,
 * with the query state and sendSoapReq as they were. */

/* Writes
 *   SELECT GTRANSID, RETVAL, RETMSGID, RETMSGPARM FROM WPT.WPTDPLY
 *   WHERE TARGETMSN = '<managedSystemName>' AND NODEID = '<nodeId>'
 *   AND PRODUCT = '<productCode>' AND COMMAND = <commandValue>
 * from the record.  Sets no query state and no flag: the caller sends it and
 * reads its rows.  commandValue must be a decimal integer (an optional minus
 * and up to 18 digits), since it stands without quotes; any other value, like
 * a missing record, leaves "099E@S", which is the caller's only sign of the
 * refusal. */
void createDeployTableQuery(char **pSelectRequest, const char *commandValue);

/* Writes SELECT HOSTADDR FROM Q7SRV.INODESTS WHERE NODE='<nodeId>' narrowed
 * to the operating-system agents (HW, RJ, PV), sets query state
 * GET_NODE_HOSTNAME and 'Y' in sendSoapReq.  CLI_STATUS_OK when the query is
 * ready; CLI_STATUS_NOT_AUTHORISED with "001E@S" when the user is not
 * authorised; CLI_STATUS_FAILED with "099E@S" when it cannot be built.  Both
 * failures store 'Y' in processed. */
int setupGetNodeHostnameQuery(char **pSelectRequest, char *sendSoapReq, char *processed);

/* Writes SELECT PRODUCT, HOSTADDR, Q7ONLINE, VERSION, RESERVED FROM
 * Q7SRV.INODESTS WHERE NODE='<managedSystemName>', sets query state
 * GET_MANAGED_SYSTEM_INFO and 'Y' in sendSoapReq.  Statuses, references and
 * processed as setupGetNodeHostnameQuery. */
int setupGetManagedSystemInfoQuery(char **pSelectRequest, char *sendSoapReq, char *processed);

/* Writes SELECT NODE, Q7ONLINE, VERSION FROM Q7SRV.INODESTS WHERE HOSTADDR
 * LIKE '*<NM><hostname></NM>*' AND PRODUCT = '<productCode>' (the product
 * code upper-cased; the record keeps its own), sets query state
 * GET_AGENT_MANAGED_SYSTEM_INFO and 'Y' in sendSoapReq.  Asks no
 * authorisation.  Without a record, or when the query does not fit, it
 * leaves "099E@S" and sends nothing; it has no status and no processed flag
 * to report that. */
void setupGetAgentManagedSystemInfoQuery(char **pSelectRequest, char *sendSoapReq);

/* Writes SELECT NODE FROM Q7SRV.INODESTS WHERE THRUNODE='<agentNode>', sets
 * query state GET_SYSTEMS_MANAGED_BY_AGENT and 'Y' in sendSoapReq.  Needs no
 * record and asks no authorisation; a query that does not fit leaves
 * "099E@S" and is not sent (sendSoapReq untouched). */
void setupGetSystemsManagedByAgent(char **pSelectRequest, char *sendSoapReq, const char *agentNode);

/* Response processors.  None changes the query state except
 * processGetManagedSystemInfoQuery when it builds its follow-up query. */

/* Finds the text between the first "<NM>" and the first "</NM>" of
 * hostaddr.  When there is one, *pHostname receives a malloc'd copy (the
 * caller frees it) and the record's hostname the name; otherwise (no such
 * text, a name longer than the record's 32 characters, no memory for the
 * copy) *pHostname is left as it was.  CLI_STATUS_OK, also when no name was
 * found; CLI_STATUS_FAILED when there is no record.  Leaves no reference. */
int getHostnameFromHostaddrResponse(const char *hostaddr, char **pHostname);

/* Reads the response to setupGetNodeHostnameQuery into the record's
 * hostname: the NM child of HOSTADDR, or failing that the host address of
 * the first row.  CLI_STATUS_OK when the name is stored; CLI_STATUS_NOT_FOUND
 * when the response could not be read for its child value; CLI_STATUS_FAILED
 * when no name was found.  On failure the buffer holds
 * "<messageId>@S@2@<nodeId>@HP" (or "099E@S" when that does not fit, or
 * without a record) and processed 'Y'.  sendSoapReq is not used. */
int processGetNodeHostnameQuery(const char *soapResponse, char **pSelectRequest, char *sendSoapReq,
                                char *processed, const char *messageId);

/* Reads the response to setupGetManagedSystemInfoQuery: product code, online
 * flag and version (cut to 12 characters) of the first row into the record,
 * then its host name (the NM child of HOSTADDR, else the first row's host
 * address).  From the host name it writes the follow-up
 *   SELECT NODE FROM Q7SRV.INODESTS WHERE HOSTADDR LIKE
 *   '*<NM><hostname></NM>*'
 * narrowed to the operating-system agents, sets query state
 * GET_MANAGED_OS_INFO and 'Y' in sendSoapReq: CLI_STATUS_OK.  Otherwise
 * 'Y' in processed, the query state kept, and CLI_STATUS_NOT_FOUND with
 * "005E@S@2@<managedSystemName>@HP" when the response could not be read,
 * had no rows or a product code the record cannot hold; CLI_STATUS_FAILED
 * with "099E@S" when the host name is missing or the follow-up does not
 * fit.  Facts stored before a failure stay. */
int processGetManagedSystemInfoQuery(const char *soapResponse, char **pSelectRequest,
                                     char *sendSoapReq, char *processed);

/* Reads the response to the follow-up of processGetManagedSystemInfoQuery:
 * the first row's node into the record's nodeId.  Returns the parser's
 * status (CLI_STATUS_OK, or CLI_STATUS_ROW_LIMIT when the hub cut the
 * rowset) when the node is stored, and leaves the buffer and processed
 * alone; CLI_STATUS_NO_OS_AGENT with "<messageId>@S" when there is no agent
 * (or its node does not fit the record); CLI_STATUS_FAILED with "099E@S"
 * when the response could not be read.  Failures store 'Y' in processed.
 * sendSoapReq is not used. */
int processGetManagedOSInfoQuery(const char *soapResponse, char **pSelectRequest, char *sendSoapReq,
                                 char *processed, const char *messageId);

/* Answers in *pOnline whether the first row's cell at onlineColumn (from 0,
 * of columnCount) begins with 'Y' (1) or not (0).  CLI_STATUS_OK when
 * answered; CLI_STATUS_FAILED, with *pOnline 0, when the response has no
 * rows or could not be read, or when the columns named do not describe a
 * cell of the row (then no cell is read).  Writes no query, no query state,
 * no reference, no flag, and does not touch the record. */
int isManagedSystemOnline(const char *soapResponse, int *pOnline, int columnCount,
                          int onlineColumn);

/* Reads the response to setupGetAgentManagedSystemInfoQuery: the first
 * row's node, online flag and version (cut to 12 characters) into the
 * record's managedSystemName, online and version.  CLI_STATUS_OK when
 * stored; CLI_STATUS_NOT_FOUND with "013E@S@2@<productCode>@HP" (the code as
 * the record holds it) and 'Y' in processed when no agent was returned, the
 * response could not be read or the node does not fit the record.
 * sendSoapReq is not used. */
int processGetAgentManagedSystemInfoQuery(const char *soapResponse, char **pSelectRequest,
                                          char *sendSoapReq, char *processed);

/* Reads the response to setupGetSystemsManagedByAgent into the record's
 * managedSystemList: the managed-system name, then ", " and each node
 * returned, in order, whole names only, stopping before the first that does
 * not fit the 6400 characters.  The list restarts from the managed-system
 * name on every call, whatever the response.  Always CLI_STATUS_OK; the
 * buffer and the flags are not used, except that without a record the
 * command ends with "099E@S", 'Y' in processed and CLI_STATUS_FAILED. */
int processGetSystemsManagedByAgent(const char *soapResponse, char **pSelectRequest,
                                    char *sendSoapReq, char *processed);

/* Console messages, deployment results and prompts. */
void displayOneParamMessage(const char *insert, const char *messageKey, const char *messageFile,
                            bool flag);
void displayTwoParamMessage(const char *insert1, const char *insert2, const char *messageKey,
                            const char *messageFile, bool flag);
void displayThreeParamMessage(const char *insert1, const char *insert2, const char *insert3,
                              const char *messageKey, const char *messageFile, bool flag);
void displayUnindentedMessage(const char *messageKey, const char *resourceFile);
void displayDeploymentErrorMessage(const char *messageKey, char *parameterList);
void displayDeploymentWarningMessage(const char *messageKey, char *parameterList,
                                     const char *messageFile);
bool confirmCommandExection(const char *messageKey, const char *messageFile);
char getRemoveOrUninstallReq(const char *insert, const char *messageFile, const char *messageKey);

/* Option lookup on plain strings. */
void getCmdLineArgs(int argc, char **argv, char **optionNames, int nameCount, char ***values,
                    int *valueCount);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
/* Routines with C++ parameters, exported under their plain names all the
 * same. */
#include "wpt/wptarryi.h"
#include "wpt_string.h"

extern "C" {

/* Option lookup into an array of strings: appends the option's values,
 * upper-cased when upperCase is set. */
void getCmdLineArgsArray(int argc, char **argv, const WPT::Array<WPT::String> &optionNames,
                         WPT::Array<WPT::String> &values, bool upperCase);

/* Property validation: 0 when every property text of group names one of the
 * knownCount known names, else 1. */
int validateProperties(const WPT::String &group, const WPT::String *knownNames, int knownCount,
                       const WPT::String *properties, int propertyCount);

/* String encryption: CLI_STATUS_OK with the result in output, or
 * CLI_STATUS_FAILED with "099E@S" in the request buffer and output
 * unchanged.  input and output may be the same string. */
int encryptString(const WPT::String &input, WPT::String &output, char **pSelectRequest);
int decryptString(const WPT::String &input, WPT::String &output, char **pSelectRequest);
}
#endif

#endif
