/*
 * The plug-ins' texts (plugin_statements.h), as wpt/cli's builders write
 * them: the node listing, the host and managed-system look-ups, the agents
 * on a host and the deployment status.
 */
#include "plugin_statements.h"

namespace monhub::test {

namespace {

// Builds a table of named test statements, each a pair of texts that ask the same question, one
// for the hub and one for sqlite3. Statements that must be narrowed to certain products pass
// through withOsFilter, which appends this clause; the others are written out in the table itself.
// Where both dialects spell a statement alike, the same text fills both fields. Nothing is kept
// between calls, so each caller gets a vector of its own.
const char kOsFilter[] = " AND (PRODUCT = 'HW' OR PRODUCT = 'RJ' OR PRODUCT = 'PV')";

} // namespace

// The clause begins with AND, so text must already end inside a WHERE condition. Its parentheses
// matter: AND binds tighter than OR, so without them a row of product RJ or PV would match
// whatever the node or host.
std::string withOsFilter(const char *text) { return std::string(text) + kOsFilter; }

std::vector<PluginStatement> samplePluginStatements() {
  const std::string listHub = withOsFilter(
      "SELECT NODE, PRODUCT, VERSION, Q7ONLINE FROM Q7SRV.INODESTS WHERE NODE LIKE '*'");
  const std::string listSqlite = withOsFilter(
      "SELECT NODE, PRODUCT, VERSION, Q7ONLINE FROM Q7SRV.INODESTS WHERE NODE LIKE '%'");
  const std::string hostOf =
      withOsFilter("SELECT HOSTADDR FROM Q7SRV.INODESTS WHERE NODE='lnxdb01:PV'");
  // The filter is what empties this answer: the "managed system facts" case asks for the same node
  // without it and expects a row.
  const std::string hostOfManaged =
      withOsFilter("SELECT HOSTADDR FROM Q7SRV.INODESTS WHERE NODE='orcl:lnxdb01:DB'");
  const std::string hostOfEmpty = withOsFilter("SELECT HOSTADDR FROM Q7SRV.INODESTS WHERE NODE=''");
  // The NM tags on both sides pin the whole host name: lnxdb01 matches, but a host called lnxdb011
  // would not. Only the hub's text has the tags as entities.
  const std::string osOnHostHub = withOsFilter(
      "SELECT NODE FROM Q7SRV.INODESTS WHERE HOSTADDR LIKE '*&lt;NM&gt;lnxdb01&lt;/NM&gt;*'");
  const std::string osOnHostSqlite =
      withOsFilter("SELECT NODE FROM Q7SRV.INODESTS WHERE HOSTADDR LIKE '%<NM>lnxdb01</NM>%'");
  // The WS case below finds rows on dmz01 without the filter, so the empty answer here means that
  // no agent there has one of the three products, not that the host is unknown.
  const std::string noOsHub = withOsFilter(
      "SELECT NODE FROM Q7SRV.INODESTS WHERE HOSTADDR LIKE '*&lt;NM&gt;dmz01&lt;/NM&gt;*'");
  const std::string noOsSqlite =
      withOsFilter("SELECT NODE FROM Q7SRV.INODESTS WHERE HOSTADDR LIKE '%<NM>dmz01</NM>%'");
  // The ampersand is data here, part of the node name, so a hub that failed to decode the entity
  // would find no row.
  const std::string rndHub =
      withOsFilter("SELECT HOSTADDR FROM Q7SRV.INODESTS WHERE NODE='R&amp;D-win07:HW'");
  const std::string rndSqlite =
      withOsFilter("SELECT HOSTADDR FROM Q7SRV.INODESTS WHERE NODE='R&D-win07:HW'");

  // The initialisers are positional: name, hub text, SQLite text, column count, whether rows are
  // expected. The count must follow the SELECT list, so the node listing has 4 for NODE, PRODUCT,
  // VERSION and Q7ONLINE.
  return {
      {"node listing", listHub, listSqlite, 4, true},
      {"host address of an OS agent", hostOf, hostOf, 1, true},
      {"host address of a managed system", hostOfManaged, hostOfManaged, 1, false},
      {"host address of an empty node", hostOfEmpty, hostOfEmpty, 1, false},
      {"host address of a node with an ampersand", rndHub, rndSqlite, 1, true},
      {"managed system facts",
       "SELECT PRODUCT, HOSTADDR, Q7ONLINE, VERSION, RESERVED FROM Q7SRV.INODESTS WHERE "
       "NODE='orcl:lnxdb01:DB'",
       "SELECT PRODUCT, HOSTADDR, Q7ONLINE, VERSION, RESERVED FROM Q7SRV.INODESTS WHERE "
       "NODE='orcl:lnxdb01:DB'",
       5, true},
      {"managed system unknown",
       "SELECT PRODUCT, HOSTADDR, Q7ONLINE, VERSION, RESERVED FROM Q7SRV.INODESTS WHERE "
       "NODE='nosuch:DB'",
       "SELECT PRODUCT, HOSTADDR, Q7ONLINE, VERSION, RESERVED FROM Q7SRV.INODESTS WHERE "
       "NODE='nosuch:DB'",
       5, false},
      {"OS agent on a managed system's host", osOnHostHub, osOnHostSqlite, 1, true},
      {"host without an OS agent", noOsHub, noOsSqlite, 1, false},
      {"agents of a product on a host",
       "SELECT NODE, Q7ONLINE, VERSION FROM Q7SRV.INODESTS WHERE HOSTADDR LIKE "
       "'*&lt;NM&gt;lnxdb01&lt;/NM&gt;*' AND PRODUCT = 'DB'",
       "SELECT NODE, Q7ONLINE, VERSION FROM Q7SRV.INODESTS WHERE HOSTADDR LIKE "
       "'%<NM>lnxdb01</NM>%' AND PRODUCT = 'DB'",
       3, true},
      {"agents of a product on a host without an OS agent",
       "SELECT NODE, Q7ONLINE, VERSION FROM Q7SRV.INODESTS WHERE HOSTADDR LIKE "
       "'*&lt;NM&gt;dmz01&lt;/NM&gt;*' AND PRODUCT = 'WS'",
       "SELECT NODE, Q7ONLINE, VERSION FROM Q7SRV.INODESTS WHERE HOSTADDR LIKE "
       "'%<NM>dmz01</NM>%' AND PRODUCT = 'WS'",
       3, true},
      {"systems through an agent", "SELECT NODE FROM Q7SRV.INODESTS WHERE THRUNODE='lnxdb01:DBA'",
       "SELECT NODE FROM Q7SRV.INODESTS WHERE THRUNODE='lnxdb01:DBA'", 1, true},
      {"systems through an empty agent name", "SELECT NODE FROM Q7SRV.INODESTS WHERE THRUNODE=''",
       "SELECT NODE FROM Q7SRV.INODESTS WHERE THRUNODE=''", 1, true},
      {"deployment status, success",
       "SELECT GTRANSID, RETVAL, RETMSGID, RETMSGPARM FROM WPT.WPTDPLY WHERE TARGETMSN = "
       "'orcl:lnxdb01:DB' AND NODEID = 'lnxdb01:PV' AND PRODUCT = 'DB' AND COMMAND = 5",
       "SELECT GTRANSID, RETVAL, RETMSGID, RETMSGPARM FROM WPT.WPTDPLY WHERE TARGETMSN = "
       "'orcl:lnxdb01:DB' AND NODEID = 'lnxdb01:PV' AND PRODUCT = 'DB' AND COMMAND = 5",
       4, true},
      {"deployment status, failure",
       "SELECT GTRANSID, RETVAL, RETMSGID, RETMSGPARM FROM WPT.WPTDPLY WHERE TARGETMSN = "
       "'QM_PAY:aix02:MQ' AND NODEID = 'aix02:RJ' AND PRODUCT = 'MQ' AND COMMAND = 3",
       "SELECT GTRANSID, RETVAL, RETMSGID, RETMSGPARM FROM WPT.WPTDPLY WHERE TARGETMSN = "
       "'QM_PAY:aix02:MQ' AND NODEID = 'aix02:RJ' AND PRODUCT = 'MQ' AND COMMAND = 3",
       4, true},
  };
}

} // namespace monhub::test
