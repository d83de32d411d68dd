// The deployment results of describesystem -d (see wptclidsc_deployments.h).
#include "wptclidsc_deployments.h"

#include <errno.h>
#include <stdlib.h>

#include "cli_host.h"
#include "wptclidsc_messages.h"
#include "wptcliutil.h"

namespace dsc {
namespace {

// Lines of the resource file, with their inserts.
const char kHeadingLine[] = "020U";   // command code
const char kResultLine[] = "021U";    // transaction, return value
const char kNoResultsLine[] = "022U"; // command code

// True for a return value that reads as the number 0; a value the hub
// should not hold counts as a failure.
bool succeeded(const char *returnValue) {
  char *end = nullptr;
  errno = 0;
  const long value = strtol(returnValue, &end, 10);
  return end != returnValue && *end == '\0' && errno == 0 && value == 0;
}

} // namespace

bool DeploymentResults::read(const char *soapResponse) {
  const int status = m_table.parse(soapResponse);
  return status == CLI_STATUS_OK || status == CLI_STATUS_ROW_LIMIT;
}

void DeploymentResults::show(const char *commandCode) {
  if (m_table.rows() == 0) {
    displayOneParamMessage(commandCode, kNoResultsLine, kResourceFile, true);
    return;
  }
  displayOneParamMessage(commandCode, kHeadingLine, kResourceFile, true);
  for (int row = 0; row < m_table.rows(); ++row) {
    const char *returnValue = m_table.cell(row, kReturnValue);
    displayTwoParamMessage(m_table.cell(row, kTransaction), returnValue, kResultLine, kResourceFile,
                           true);
    const char *messageId = m_table.cell(row, kMessageId);
    if (*messageId == '\0')
      continue;
    // The parameter list is split in place: the cell is ours and goes with
    // the table.
    char *parameters = m_table.cellText(row, kMessageParameters);
    if (succeeded(returnValue))
      displayDeploymentWarningMessage(messageId, parameters, kDeploymentMessageFile);
    else
      displayDeploymentErrorMessage(messageId, parameters);
  }
}

} // namespace dsc
