/*
 * The options of monhub serve that set what it tells its operator: the
 * log's form and who may read /metrics, named in the table of
 * serve_options.cpp.
 */
#ifndef MONHUB_OBSERVABILITY_OPTIONS_H
#define MONHUB_OBSERVABILITY_OPTIONS_H

#include "command_line.h"
#include "hub_service.h"
#include "metrics_token.h"
#include "request_log.h"

namespace monhub {

struct ObservabilitySettings {
  LogFormat logFormat = LogFormat::Text;
  MetricsAccess metrics;
};

// Throws UsageError for a bad value, std::runtime_error for a token file
// it cannot use.
inline ObservabilitySettings observabilitySettingsFrom(const CommandLine &line) {
  ObservabilitySettings settings;
  if (auto format = line.option("log-format")) {
    auto named = logFormatNamed(*format);
    if (!named)
      throw UsageError("--log-format must be text or json, not \"" + *format + "\"");
    settings.logFormat = *named;
  }
  const std::string metrics = line.option("metrics").value_or("off");
  if (metrics != "on" && metrics != "off")
    throw UsageError("--metrics must be on or off, not \"" + metrics + "\"");
  settings.metrics.enabled = metrics == "on";
  if (auto tokenFile = line.option("metrics-token-file")) {
    if (!settings.metrics.enabled)
      throw UsageError("--metrics-token-file needs --metrics on");
    settings.metrics.token = readMetricsToken(*tokenFile);
  }
  return settings;
}

} // namespace monhub

#endif
