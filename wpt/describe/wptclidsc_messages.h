/*
 * The message references and files of the describesystem command.
 *
 * References ("NNNE@S", with inserts "@2@insert@HP") name messages of the
 * host's own message file, which the host shows when the command ends.  The
 * command's texts (labels of the facts, the lines of the deployment results)
 * live in its resource file.  Anything else that stops the command (a failed
 * exchange, no memory, output that could not be written) ends it as a step
 * of the utility does, with the general failure reference and
 * CLI_STATUS_FAILED (wptclirefusal.h).  A command line it cannot run ends
 * with its own reference below and CLI_STATUS_USAGE.
 *
 * The command's block of message ids is 060-069 (CONTRIBUTING.md, "Adding
 * a command plug-in").
 */
#ifndef WPT_DESCRIBE_WPTCLIDSC_MESSAGES_H
#define WPT_DESCRIBE_WPTCLIDSC_MESSAGES_H

namespace dsc {

// The command's resource file (labels and result lines).
inline constexpr char kResourceFile[] = "describesystemUsg.xml";
// The deployment component's message file, where the hub's result message
// ids live.
inline constexpr char kDeploymentMessageFile[] = "wpt_ctrl_msg.xml";

// Handed to the utility as the caller's message numbers: no operating-system
// agent on the managed system's host (left as "060E@S"), and no host name
// for the agent node (left with the node as insert).
inline constexpr char kNoOsAgentMessage[] = "060E";
inline constexpr char kNoAgentHostMessage[] = "061E";

// Command-line problems, found before anything is asked of the hub.
inline constexpr char kNoManagedSystemReference[] = "062E@S";
inline constexpr char kBadCommandCodeMessage[] = "063E"; // insert: the value given
inline constexpr char kNameTooLongReference[] = "064E@S";
inline constexpr char kUnexpectedArgumentMessage[] = "065E"; // insert: the argument
inline constexpr char kOptionWithoutValueMessage[] = "066E"; // insert: the option

} // namespace dsc

#endif
