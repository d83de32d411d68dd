/*
 * The hub's tables that the plug-ins' queries read, named once.
 */
#ifndef WPT_CLI_WPTCLIHUB_H
#define WPT_CLI_WPTCLIHUB_H

namespace wpt {

// One row per node the hub knows: NODE, PRODUCT, VERSION, HOSTADDR,
// Q7ONLINE, THRUNODE, RESERVED.
inline constexpr char kNodeStatusTable[] = "Q7SRV.INODESTS";
// One row per deployment result: GTRANSID, RETVAL, RETMSGID, RETMSGPARM by
// TARGETMSN, NODEID, PRODUCT and COMMAND.
inline constexpr char kDeploymentTable[] = "WPT.WPTDPLY";

} // namespace wpt

#endif
