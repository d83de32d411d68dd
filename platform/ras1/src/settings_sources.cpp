/*
 * Reading of trace settings from the settings file and the environment.
 */
#include "settings_sources.h"

#include <errno.h>
#include <string.h>

#include <fstream>

namespace ras1 {

// Gathers trace settings from several texts into one TraceSettings and turns whatever was ignored
// into messages instead of failing. settingsFromEnvironment sends the file's lines and then the
// RAS1_TRACE text through applySettingText into the same object, so an item in the variable
// replaces the file's item of the same scope and name, or its default level.
void applySettingText(std::string_view text, std::string_view origin, TraceSettings *settings,
                      std::vector<std::string> *messages) {
  std::vector<SettingProblem> problems;
  settings->apply(text, &problems);
  for (const SettingProblem &problem : problems) {
    messages->push_back("ignoring trace setting \"" + problem.item + "\" in " +
                        std::string(origin) + ": " + problem.reason);
  }
}

TraceSettings settingsFromEnvironment(const std::function<const char *(const char *)> &lookup,
                                      std::vector<std::string> *messages) {
  TraceSettings settings;
  if (const char *path = lookup("RAS1_TRACE_CONFIG"); path != nullptr && path[0] != '\0') {
    std::ifstream file(path);
    if (!file) {
      messages->push_back("cannot read trace settings file \"" + std::string(path) +
                          "\": " + strerror(errno));
    }
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
      // Without a '#', find gives npos and substr keeps the whole line. "flow # note" passes on
      // "flow ", whose blank is trimmed by apply.
      const std::string_view content = std::string_view(line).substr(0, line.find('#'));
      applySettingText(content, std::string(path) + ":" + std::to_string(number), &settings,
                       messages);
    }
  }
  if (const char *text = lookup("RAS1_TRACE"); text != nullptr)
    applySettingText(text, "RAS1_TRACE", &settings, messages);
  return settings;
}

} // namespace ras1
