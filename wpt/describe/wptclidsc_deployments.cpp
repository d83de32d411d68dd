// The deployment results of describesystem -d (see wptclidsc_deployments.h).
#include "wptclidsc_deployments.h"

#include <errno.h>
#include <stdlib.h>

#include "cli_host.h"
#include "wptclidsc_messages.h"
#include "wptcliutil.h"

namespace dsc {
namespace {

// Columns of the response, in the order of the deployment query's SELECT
// list.
enum { kTransaction, kReturnValue, kMessageId, kMessageParameters, kColumns };

// Lines of the resource file, with their inserts.
const char kHeadingLine[] = "020U";   // command code
const char kResultLine[] = "021U";    // transaction, return value
const char kNoResultsLine[] = "022U"; // command code

const char *text(const char *cell) { return cell != nullptr ? cell : ""; }

// True for a return value that reads as the number 0; a value the hub
// should not hold counts as a failure.
bool succeeded(const char *returnValue) {
  char *end = nullptr;
  errno = 0;
  const long value = strtol(returnValue, &end, 10);
  return end != returnValue && *end == '\0' && errno == 0 && value == 0;
}

} // namespace

DeploymentResults::~DeploymentResults() {
  if (m_rows > 0 && m_cells != nullptr)
    deleteValuesArray(m_cells, m_rows * kColumns);
}

bool DeploymentResults::read(const char *soapResponse) {
  const int status = parseSoapResponseIntoArray(soapResponse, &m_rows, kColumns, &m_cells);
  return status == 0 || status == CLI_STATUS_ROW_LIMIT;
}

void DeploymentResults::show(const char *commandCode) {
  if (m_rows <= 0 || m_cells == nullptr) {
    displayOneParamMessage(commandCode, kNoResultsLine, kResourceFile, true);
    return;
  }
  displayOneParamMessage(commandCode, kHeadingLine, kResourceFile, true);
  for (int row = 0; row < m_rows; ++row) {
    char **cell = m_cells + row * kColumns;
    const char *returnValue = text(cell[kReturnValue]);
    displayTwoParamMessage(text(cell[kTransaction]), returnValue, kResultLine, kResourceFile, true);
    const char *messageId = text(cell[kMessageId]);
    if (*messageId == '\0')
      continue;
    // The parameter list is split in place: the cell is ours and goes with
    // the table.
    if (succeeded(returnValue))
      displayDeploymentWarningMessage(messageId, cell[kMessageParameters], kDeploymentMessageFile);
    else
      displayDeploymentErrorMessage(messageId, cell[kMessageParameters]);
  }
}

} // namespace dsc
