/*
 * moncli --version: moncli's version, the commit it was built from and that
 * commit's date, and, when the run has a hub (--hub, MONCLI_HUB or the
 * current hub), the version that hub reports at GET /version.
 *
 *   moncli 1.0.0 (commit e3d1f09, 2026-12-25T06:30:12Z)
 *   hub http://127.0.0.1:1920: monhub 1.0.0
 *
 * With --output json one object on one line:
 *   {"moncli":{"version":..,"commit":..,"date":..},"hub":{"url":..,"version":..}}
 * where "hub" is left out without a hub, and its "version" is null when the
 * hub gave none.
 */
#ifndef MONCLI_VERSION_REPORT_H
#define MONCLI_VERSION_REPORT_H

#include <optional>
#include <string>

#include "output_options.h"
#include "settings.h"

namespace moncli {

// Prints the report; the exit status: 0, or kExitFailed when the hub's
// version could not be had (moncli's own is printed all the same), or
// kExitUsage for a hub URL that is no http(s) URL.
int reportVersion(const Settings &settings, OutputFormat format);

// The version in a GET /version answer; nothing when the answer holds none
// or one that is no plain version text (1 to 64 letters, digits and
// ". + - _ ~").
std::optional<std::string> versionInAnswer(const std::string &answer);

} // namespace moncli

#endif
