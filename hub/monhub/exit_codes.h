/*
 * monhub's exit statuses (docs/hub.md lists them for users).
 */
#ifndef MONHUB_EXIT_CODES_H
#define MONHUB_EXIT_CODES_H

namespace monhub {

enum ExitCode {
  kExitOk = 0,
  kExitFailed = 1,   // the store or the system failed; the message says how
  kExitUsage = 2,    // bad command line, or a configuration monhub refuses
  kExitRejected = 3, // the input was refused: bad records, bad name or password
};

} // namespace monhub

#endif
