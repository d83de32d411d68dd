// The host service getUserAuthorization: whether the hub of this run accepts
// the user's session.
#include "cli_host.h"
#include "host_export.h"
#include "hub_connection.h"
#include "problem_report.h"

/*
 * Asks the hub of this run; without one, or when the hub cannot be asked,
 * the user is not authorised.  The reason is shown on standard error after
 * the command's own message.
 */
extern "C" MONCLI_EXPORT int getUserAuthorization(void) {
  using namespace moncli;
  HubConnection *hub = activeHub();
  if (hub == nullptr)
    return 0;
  std::string problem;
  if (hub->isAuthorised(problem))
    return 1;
  if (!problem.empty())
    addNote(problem);
  return 0;
}
