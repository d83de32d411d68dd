/*
 * The hub a run talks to: the embedded hub (the hub engine in process, on a
 * local database) or a remote monhub over HTTP.  Both exchange the same SOAP
 * texts.
 */
#ifndef MONCLI_HUB_CONNECTION_H
#define MONCLI_HUB_CONNECTION_H

#include <memory>
#include <string>
#include <string_view>

#include "settings.h"

namespace moncli {

struct Exchange {
  int status = 0;      // exchange_status.h
  std::string answer;  // the SOAP answer; empty when none came
  std::string problem; // why the exchange failed, for the user
};

class HubConnection {
public:
  virtual ~HubConnection() = default;

  // True when the user may query this hub: a session that the hub accepts,
  // or, embedded, a database the user can read.  problem says why not.
  virtual bool isAuthorised(std::string &problem) = 0;

  // Sends the statement as a query and returns the answer.  The statement
  // must be XML character data; otherwise nothing is sent (kExchangeRefused).
  virtual Exchange query(std::string_view statement) = 0;

  // "the embedded hub (PATH)" or "the hub at URL", for messages.
  virtual std::string description() const = 0;

  // After a command ran: 0, or the exit status (moncli_exit_codes.h) of a
  // run that found the hub unusable, with problem saying why and what to
  // do (the host shows it in place of the command's message).
  virtual int unusable(std::string &problem) const {
    (void)problem;
    return 0;
  }
};

// For both kinds of hub: the checked query envelope of statement; false,
// with exchange set to kExchangeRefused, when it may not be sent.
bool buildCheckedEnvelope(std::string_view statement, std::string &envelope, Exchange &exchange);
// The exchange for an answer with its HTTP status: the answer itself for a
// 200 SOAP envelope (and, for a rowset the hub cut, a note for the user,
// problem_report.h), else a nonzero status and the reason.
Exchange exchangeOf(long httpStatus, std::string answer, const std::string &hubDescription);
// For a rowset that the hub cut at its limits (truncated="true"): what to
// tell the user, with the rows it sent and the settings that cut it; ""
// for any other answer.
std::string cutRowsetNote(const std::string &answer, const std::string &hubDescription);

std::unique_ptr<HubConnection> makeEmbeddedHub(const Settings &settings);
std::unique_ptr<HubConnection> makeRemoteHub(const Settings &settings);

// The hub of this run, for the host services (null before main sets it).
HubConnection *activeHub();
void setActiveHub(HubConnection *hub);

} // namespace moncli

#endif
