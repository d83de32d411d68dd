/*
 * Control of the trace facility, for hosts and tests.
 *
 * The facility configures itself from the environment at its first use
 * (RAS1_TRACE, RAS1_TRACE_CONFIG, RAS1_TRACE_FILE; docs/tracing.md); these
 * calls change that configuration while the process runs.  Every change
 * advances the stamp of every unit the facility has seen, so each trace
 * block takes its level from RAS1_Sync again at its routine's next call.
 *
 * All calls are safe from any thread.  None of them fails the caller: a
 * malformed item is reported on standard error (one line naming it),
 * ignored, and counted in the result.
 */
#ifndef PLATFORM_RAS1_RAS1_CONFIG_H
#define PLATFORM_RAS1_RAS1_CONFIG_H

#ifdef __cplusplus
extern "C" {
#endif

/* Replaces the levels with those of settings, in the syntax of RAS1_TRACE
 * ("error; unit:wptclilistnodes.cpp=all; label:displayAgentInfo=flow,detail").
 * NULL or "" switches tracing off.  The environment's levels are not read;
 * the trace file stays where it is.  Returns 0 when every item was applied,
 * else the number of items ignored. */
int RAS1_Configure(const char *settings);

/* Reads RAS1_TRACE_CONFIG, RAS1_TRACE and RAS1_TRACE_FILE again, as at the
 * first use; the trace file is closed and opened anew at the next record
 * (so a rotated log is picked up).  Returns 0, else the number of problems
 * (ignored items, an unreadable settings file). */
int RAS1_Reload(void);

/* Installs a SIGHUP handler that asks for RAS1_Reload.  The handler only
 * sets a flag; the reload happens at the next RAS1_Sync, RAS1_Event or
 * RAS1_Printf, so routines whose level is cached see the new setting once
 * anything in the process next calls the facility.  Returns 0, or -1 with
 * errno set. */
int RAS1_ReloadOnHangup(void);

/* Reports on standard error each unit or label item of the settings in use
 * that has matched no routine so far ("unit:wptclilistnode.cpp=all", a
 * typo), one line per item and each item once.  The facility learns of a
 * unit or label only when one of its routines first asks for its level, so
 * a host calls this when its work is done, for the routines that ran.
 * Returns the number of items reported. */
int RAS1_ReportUnmatched(void);

#ifdef __cplusplus
}
#endif

#endif
