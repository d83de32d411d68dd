/*
 * --watch [SECONDS]: a command run again and again, SECONDS apart (2 by
 * default), until the user interrupts it.
 *
 * On a terminal each run redraws the screen from its top: a title line
 * ("Every 2 s: moncli listnodes   2026-12-25 06:50:00"), a blank line, and
 * as much of the run's output as the screen has rows for (the rest is
 * dropped, so that the screen does not scroll), written at once from the
 * output buffer so that the screen does not flicker.  Elsewhere the runs follow one another: in the
 * text table under the same title line, a blank line between runs; in the
 * formats for programs as each run prints them (a JSON array, the CSV
 * heading line, the JSON lines), a YAML run as a document of its own
 * ("---").
 *
 * A run that fails shows its messages as any run does, and watching goes
 * on.  SIGINT (Ctrl-C) ends the watch with status 130: between runs at
 * once, during a run by the signal's own action, so that a slow hub does
 * not hold the user.  The plug-ins and the catalogues are loaded once for
 * all runs; each run opens and closes its own hub connection.
 */
#ifndef MONCLI_WATCH_LOOP_H
#define MONCLI_WATCH_LOOP_H

#include <functional>
#include <string>

#include "output_options.h"
#include "output_stream.h"

namespace moncli {

constexpr long kDefaultWatchIntervalMs = 2000;
constexpr int kExitInterrupted = 130; // 128 + SIGINT, as a shell shows it

struct WatchSettings {
  std::string commandLine; // for the title: "moncli listnodes"
  long intervalMs = kDefaultWatchIntervalMs;
  OutputFormat format = OutputFormat::Table;
  bool terminal = false; // standard output is a terminal
  int maxRuns = 0;       // 0: until interrupted (tests give a number)
};

// Runs runOnce (which returns the run's exit status) as above.  Returns
// kExitInterrupted when interrupted, the last run's status after maxRuns,
// or that status when the output could not be written (the caller reports
// that as for any run).
int watchCommand(OutputStream &out, const WatchSettings &settings,
                 const std::function<int()> &runOnce);

} // namespace moncli

#endif
