/*
 * describesystem: a deployment command plug-in that shows what the hub knows
 * of one managed system (product, version, online state, host, the
 * operating-system agent on that host and the systems that report through
 * it) and, with -d, its deployment results for a command code.
 *
 * It links liblistnodes.so and works through its utility module: the agent
 * information record, the query builders and response processors, the
 * option lookup and the console and deployment result messages.
 */
#ifndef WPT_DESCRIBE_WPTCLIDSC_H
#define WPT_DESCRIBE_WPTCLIDSC_H

#include "bfh.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The command entry: one step of the host's request cycle per call. */
int describesystem(int argc, char **argv, char **pSelectRequest, const char *soapResponse,
                   int statusCode, int *requestCount, char *processed, char *sendSoapReq);

/* The module "describesystem" with its one command.  The names differ from
 * those of liblistnodes.so on purpose: that library is loaded as this one's
 * dependency, into this one's lookup scope, and its own references to its
 * contents would otherwise bind to ours. */
extern const CNT1_Entry describesystemEntryList[];
extern const CNT1_Contents describesystemModuleContents;

/* Hands the module contents to the support library. */
void cnt1entd(void);

#ifdef __cplusplus
}
#endif

#endif
