/*
 * The command plug-in's exported interface: the node listing command, the
 * module globals and the utility module that the deployment commands share.
 *
 * Every routine is called on the host's one thread.  Routines that take
 * pSelectRequest write into the host's request buffer, which holds
 * WPT_REQUEST_BUFFER_CAPACITY bytes; the flags are single characters owned by
 * the host.  Statuses: 0 done or a request is ready, 2 not authorised, 6 no
 * operating-system agent, 8 a step failed, 9 a lookup failed or found
 * nothing; a nonzero status comes with 'Y' in processed and a message
 * reference in the buffer (isManagedSystemOnline excepted).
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

/* Agent information record and query builders. */
void initAgentInfoStruct(void);
void createDeployTableQuery(char **pSelectRequest, const char *commandValue);
int setupGetNodeHostnameQuery(char **pSelectRequest, char *sendSoapReq, char *processed);
int setupGetManagedSystemInfoQuery(char **pSelectRequest, char *sendSoapReq, char *processed);
void setupGetAgentManagedSystemInfoQuery(char **pSelectRequest, char *sendSoapReq);
void setupGetSystemsManagedByAgent(char **pSelectRequest, char *sendSoapReq,
                                   const char *agentNode);

/* Response processors. */
int getHostnameFromHostaddrResponse(const char *hostaddr, char **pHostname);
int processGetNodeHostnameQuery(const char *soapResponse, char **pSelectRequest,
                                char *sendSoapReq, char *processed, const char *messageId);
int processGetManagedSystemInfoQuery(const char *soapResponse, char **pSelectRequest,
                                     char *sendSoapReq, char *processed);
int processGetManagedOSInfoQuery(const char *soapResponse, char **pSelectRequest,
                                 char *sendSoapReq, char *processed, const char *messageId);
int isManagedSystemOnline(const char *soapResponse, int *pOnline, int columnCount,
                          int onlineColumn);
int processGetAgentManagedSystemInfoQuery(const char *soapResponse, char **pSelectRequest,
                                          char *sendSoapReq, char *processed);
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
char getRemoveOrUninstallReq(const char *insert, const char *messageFile,
                             const char *messageKey);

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

/* String encryption: 0 with the result in output, or 8 with "099E@S" in the
 * request buffer and output unchanged.  input and output may be the same
 * string. */
int encryptString(const WPT::String &input, WPT::String &output, char **pSelectRequest);
int decryptString(const WPT::String &input, WPT::String &output, char **pSelectRequest);
}
#endif

#endif
