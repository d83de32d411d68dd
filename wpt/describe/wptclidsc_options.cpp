// The command line of describesystem (see wptclidsc_options.h).
#include "wptclidsc_options.h"

#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "wptclidsc_messages.h"
#include "wptclimessages.h"
#include "wptcliutil.h"

namespace dsc {
namespace {

// The lookup takes its option names as writable strings.
char kManagedSystemShort[] = "-m";
char kManagedSystemLong[] = "--managed-system";
char kCommandCodeShort[] = "-d";
char kCommandCodeLong[] = "--deploy-command";
char *kManagedSystemNames[] = {kManagedSystemShort, kManagedSystemLong};
char *kCommandCodeNames[] = {kCommandCodeShort, kCommandCodeLong};
const int kNamesPerOption = 2;

// A command code goes into the deployment query unquoted; a number of up to
// 18 digits always reads as one on the hub.
const size_t kMaxCommandCodeDigits = 18;

bool isOptionName(const char *entry) {
  for (char *const *names : {kManagedSystemNames, kCommandCodeNames})
    for (int n = 0; n < kNamesPerOption; ++n)
      if (strcasecmp(entry, names[n]) == 0)
        return true;
  return false;
}

bool isCommandCode(const std::string &text) {
  return !text.empty() && text.size() <= kMaxCommandCodeDigits &&
         text.find_first_not_of("0123456789") == std::string::npos;
}

// The message with the argument as insert; an argument too long for the
// request buffer is left out rather than cut.
void leave(wpt::RequestText &reference, const char *message, const char *insert) {
  const wpt::RequestText withInsert = wpt::messageReference(message, insert);
  reference = withInsert.overflowed() ? wpt::messageReference(message) : withInsert;
}

// The lookup hands back every value up to the next dash entry and knows no
// other option, so an argument it would pass over in silence (a misspelt
// option, a second value) is found here: every entry after the command must
// be an option name or the one value right after it.
bool checkEntries(int argc, char **argv, wpt::RequestText &reference) {
  for (int i = 2; i < argc; ++i) {
    if (isOptionName(argv[i])) {
      if (i + 1 >= argc || argv[i + 1][0] == '-') {
        leave(reference, kOptionWithoutValueMessage, argv[i]);
        return false;
      }
      ++i;
    } else {
      leave(reference, kUnexpectedArgumentMessage, argv[i]);
      return false;
    }
  }
  return true;
}

// The first value of the option, through the utility's lookup; false when
// the option is not on the line.
bool optionValue(int argc, char **argv, char **names, std::string &value) {
  char **values = nullptr;
  int count = 0;
  getCmdLineArgs(argc, argv, names, kNamesPerOption, &values, &count);
  if (count > 0)
    value = values[0];
  free(values);
  return count > 0;
}

} // namespace

bool readOptions(int argc, char **argv, DescribeOptions &options, wpt::RequestText &reference) {
  if (!checkEntries(argc, argv, reference))
    return false;
  if (!optionValue(argc, argv, kManagedSystemNames, options.managedSystem) ||
      options.managedSystem.empty()) {
    reference.add(kNoManagedSystemReference);
    return false;
  }
  if (options.managedSystem.size() >= sizeof(AgentInfo::managedSystemName)) {
    reference.add(kNameTooLongReference);
    return false;
  }
  if (optionValue(argc, argv, kCommandCodeNames, options.commandCode) &&
      !isCommandCode(options.commandCode)) {
    leave(reference, kBadCommandCodeMessage, options.commandCode.c_str());
    return false;
  }
  return true;
}

} // namespace dsc
