/*
 * What monhub serve tells a service manager that waits for it (the
 * notify protocol of libsystemd's sd_notify): that it is ready, once it
 * listens; that it reloads, and is ready again; that it stops.  Without
 * NOTIFY_SOCKET in the environment (a hub started by hand) each call does
 * nothing.  A failure to tell is not the hub's failure: it keeps serving,
 * and the manager's own timeout reports a hub that never said it was
 * ready.
 */
#ifndef MONHUB_SERVICE_NOTIFY_H
#define MONHUB_SERVICE_NOTIFY_H

#include <string>

namespace monhub::service {

// READY=1, with status as the manager's status line.
void notifyReady(const std::string &status);
// RELOADING=1 with the monotonic clock's reading, as newer managers want
// it; notifyReady follows when the reload is done, taken or refused.
void notifyReloading();
// STOPPING=1.
void notifyStopping();

} // namespace monhub::service

#endif
