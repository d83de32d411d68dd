/*
 * The deployment results of describesystem -d: the rows of the deployment
 * table for the managed system, its operating-system agent node, its
 * product and one command code, each with its result message.
 */
#ifndef WPT_DESCRIBE_WPTCLIDSC_DEPLOYMENTS_H
#define WPT_DESCRIBE_WPTCLIDSC_DEPLOYMENTS_H

#include "wptclitable.h"

namespace dsc {

// The rows of a response to the deployment-status query, held from reading
// to showing, so that nothing is printed of a run whose results cannot be
// read.
class DeploymentResults {
public:
  // True when the response holds a rowset (also one the hub cut at its row
  // limit: what came is shown).
  bool read(const char *soapResponse);

  // Shows a heading with the command code (or a line saying there are no
  // results), then for each row its transaction and return value and, when
  // the row names one, its result message.  A return value of 0 is a result
  // that did not fail: its message comes from the deployment component's
  // message file through the warning routine; any other value is a failure,
  // shown through the error routine.  The rows' parameter lists are used up.
  void show(const char *commandCode);

private:
  // Columns of the response, in the order of the deployment query's SELECT
  // list.
  enum { kTransaction, kReturnValue, kMessageId, kMessageParameters, kColumns };

  wpt::ParsedTable m_table{kColumns};
};

} // namespace dsc

#endif
