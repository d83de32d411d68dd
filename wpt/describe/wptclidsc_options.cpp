// The command line of describesystem (see wptclidsc_options.h).
#include "wptclidsc_options.h"

#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "wptclicmdline.h"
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

// What the command declares; the names are the lookup's own.
const wpt::CommandOption kOptions[] = {
    {kManagedSystemShort, kManagedSystemLong, true},
    {kCommandCodeShort, kCommandCodeLong, true},
};
const wpt::CommandLineMessages kCommandLineMessages = {kUnexpectedArgumentMessage,
                                                       kOptionWithoutValueMessage};

bool isCommandCode(const std::string &text) {
  return !text.empty() && text.size() <= kMaxCommandCodeDigits &&
         text.find_first_not_of("0123456789") == std::string::npos;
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
  // The lookup knows no other option and passes over what it is not asked
  // for (a misspelt option, a second value): the line is checked first.
  if (!wpt::checkCommandLine(argc, argv, kOptions, sizeof kOptions / sizeof kOptions[0],
                             kCommandLineMessages, reference))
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
    reference = wpt::messageReferenceIfItFits(kBadCommandCodeMessage, options.commandCode.c_str());
    return false;
  }
  return true;
}

} // namespace dsc
