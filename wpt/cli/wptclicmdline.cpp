// The check of a command line (see wptclicmdline.h).
#include "wptclicmdline.h"

#include <strings.h>

#include "wptclimessages.h"

namespace wpt {
namespace {

bool names(const char *name, const char *entry) {
  // An option may lack its short or long form, and strcasecmp must not be given a null pointer.
  return name != nullptr && strcasecmp(name, entry) == 0;
}

} // namespace

const CommandOption *declaredOption(const char *entry, const CommandOption *options,
                                    size_t optionCount) {
  // The first matching row wins, so a name declared twice takes its takesValue from the earlier
  // row.
  for (size_t n = 0; n < optionCount; ++n)
    if (names(options[n].shortName, entry) || names(options[n].longName, entry))
      return &options[n];
  return nullptr;
}

bool checkCommandLine(int argc, char **argv, const CommandOption *options, size_t optionCount,
                      const CommandLineMessages &messages, RequestText &reference) {
  for (int i = 2; i < argc; ++i) {
    const CommandOption *option = declaredOption(argv[i], options, optionCount);
    if (option == nullptr) {
      reference = messageReferenceIfItFits(messages.unexpectedArgument, argv[i]);
      return false;
    }
    if (!option->takesValue)
      continue;
    // A value such as "-5" is refused here too, because only its first character is looked at.
    if (i + 1 >= argc || argv[i + 1][0] == '-') {
      reference = messageReferenceIfItFits(messages.optionWithoutValue, argv[i]);
      return false;
    }
    // Steps over the value so that it is not looked up as an option: with "-m" at 2 and "host1" at
    // 3, the next entry checked is 4.
    ++i;
  }
  return true;
}

} // namespace wpt
