/*
 * The status of one exchange with the hub, as the host hands it to the
 * command's next step.  Any nonzero value means the command got no rowset.
 */
#ifndef MONCLI_EXCHANGE_STATUS_H
#define MONCLI_EXCHANGE_STATUS_H

namespace moncli {

enum ExchangeStatus {
  kExchangeOk = 0,          // HTTP 200 with a SOAP envelope
  kExchangeUnreachable = 1, // no answer: connection, TLS, timeout, or the store did not open
  kExchangeTooLarge = 3,    // the answer passed the size bound
  kExchangeUnreadable = 4,  // an answer that is not a SOAP envelope
  kExchangeRefused = 8,     // not sent: the request is not well formed XML character data
  // 400 to 599: the hub answered with a fault and this HTTP status.
};

} // namespace moncli

#endif
