/*
 * The places a process's trace settings come from: the file named by
 * RAS1_TRACE_CONFIG (one or more items per line, '#' starts a comment),
 * then the variable RAS1_TRACE, whose items therefore win over the file's.
 */
#ifndef PLATFORM_RAS1_SETTINGS_SOURCES_H
#define PLATFORM_RAS1_SETTINGS_SOURCES_H

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "trace_settings.h"

namespace ras1 {

// Applies one setting text; origin names it in the messages, one per
// ignored item ("RAS1_TRACE", "/etc/moncli/trace.conf:3").
void applySettingText(std::string_view text, std::string_view origin, TraceSettings *settings,
                      std::vector<std::string> *messages);

// Builds the settings from the file and the variable read through lookup
// (nullptr for an unset variable); an unreadable file is one more message.
TraceSettings settingsFromEnvironment(const std::function<const char *(const char *)> &lookup,
                                      std::vector<std::string> *messages);

} // namespace ras1

#endif
