/*
 * The facility's own complaints (a malformed setting, a trace file that
 * cannot be opened): one line on standard error each, written with one
 * write(2) so that it neither mixes with the host's output nor depends on
 * the host's stdio state.
 */
#ifndef PLATFORM_RAS1_DIAGNOSTICS_H
#define PLATFORM_RAS1_DIAGNOSTICS_H

#include <string_view>

namespace ras1 {

// Writes "ras1: <message>\n" to standard error.
void reportProblem(std::string_view message);

} // namespace ras1

#endif
