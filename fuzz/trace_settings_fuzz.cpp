/*
 * The trace facility's configuration reader: a setting text as RAS1_TRACE
 * gives it, and the same text as the settings file that RAS1_TRACE_CONFIG
 * names.
 *
 * Besides not failing, a setting must mean the same when it is given twice
 * (a later item replaces an earlier one of the same scope), every ignored
 * item must be one the text holds, and every level must be one that the
 * syntax can express.
 */
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "settings_sources.h"
#include "trace_settings.h"

namespace {

constexpr const char *kTarget = "trace_settings";

std::string g_settingsFile;

std::string_view trimmed(std::string_view text) {
  const char *const blanks = " \t\r\n\f\v";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos)
    return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Units and labels to ask the settings about: fixed ones, and the names the
// text's items give (between the scope's colon and the '=').
std::vector<std::string> probesOf(std::string_view text) {
  std::vector<std::string> probes = {"", "wptclilistnodes.cpp", "wpt/cli/wptclilistnodes.cpp",
                                     "listnodes", "displayAgentInfo"};
  while (!text.empty() && probes.size() < 10) {
    const std::size_t end = text.find_first_of(";\n");
    const std::string_view item = text.substr(0, end);
    const std::size_t colon = item.find(':');
    const std::size_t equals = item.find('=');
    if (colon != std::string_view::npos && equals != std::string_view::npos && colon < equals) {
      const std::string name(trimmed(item.substr(colon + 1, equals - colon - 1)));
      probes.push_back(name);
      probes.push_back("some/dir/" + name);
    }
    if (end == std::string_view::npos)
      break;
    text.remove_prefix(end + 1);
  }
  return probes;
}

void checkLevels(const ras1::TraceSettings &settings, const std::vector<std::string> &probes) {
  for (const std::string &unit : probes)
    for (const std::string &label : probes) {
      const int level = settings.levelFor(unit, label);
      FUZZ_REQUIRE(level >= 0, kTarget, "a negative level for " + unit + " / " + label);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  g_settingsFile = fuzzing::makeScratchDirectory("fuzz-trace") + "/trace.conf";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text = fuzzing::textOf(data, size);
  const std::vector<std::string> probes = probesOf(text);

  ras1::TraceSettings once;
  std::vector<ras1::SettingProblem> problems;
  once.apply(text, &problems);
  for (const ras1::SettingProblem &problem : problems) {
    FUZZ_REQUIRE(!problem.item.empty() && !problem.reason.empty(), kTarget,
                 "an ignored item without its text or reason");
    FUZZ_REQUIRE(text.find(problem.item) != std::string::npos, kTarget,
                 "an ignored item that the text does not hold: " + problem.item);
  }
  checkLevels(once, probes);

  ras1::TraceSettings twice = once;
  std::vector<ras1::SettingProblem> moreProblems;
  twice.apply(text, &moreProblems);
  FUZZ_REQUIRE(moreProblems.size() == problems.size(), kTarget,
               "the same text is judged differently the second time");
  for (const std::string &unit : probes)
    for (const std::string &label : probes)
      FUZZ_REQUIRE(once.levelFor(unit, label) == twice.levelFor(unit, label), kTarget,
                   "giving a setting twice changes the level of " + unit + " / " + label);

  // The same text as a settings file, the variable unset.
  fuzzing::writeFileOrDie(g_settingsFile, text);
  std::vector<std::string> messages;
  const ras1::TraceSettings fromFile = ras1::settingsFromEnvironment(
      [](const char *name) -> const char * {
        return std::string_view(name) == "RAS1_TRACE_CONFIG" ? g_settingsFile.c_str() : nullptr;
      },
      &messages);
  for (const std::string &message : messages)
    FUZZ_REQUIRE(message.find(g_settingsFile) != std::string::npos, kTarget,
                 "a message that does not name the file: " + message);
  checkLevels(fromFile, probes);
  return 0;
}
