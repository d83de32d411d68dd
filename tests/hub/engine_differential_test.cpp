/*
 * The engine against the sqlite3 program: every SELECT text that the
 * plug-ins write, as it arrives inside the envelope, gives the rows that
 * sqlite3 gives for the equivalent statement in SQLite's own dialect ('%'
 * for the wildcard, the entities decoded) on the same store.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "hub_test_support.h"
#include "plugin_statements.h"

namespace monhub::test {
namespace {

// Runs each statement twice, once through the engine and once through the sqlite3 program on the
// same database file, and compares the results. Both paths end in this type: viaEngine fills it
// from the SOAP reply, viaSqliteProgram from the program's output. expectSameRows opens one engine
// for a list of statements and compares the two tables for each. The rows must be sorted first,
// since the statements promise no order; the column names stay in the order they were selected.
struct Table {
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows; // sorted: neither side orders
};

Table sorted(Table table) {
  std::sort(table.rows.begin(), table.rows.end());
  return table;
}

// The ascii mode ends a record with 0x1E and separates its cells with 0x1F, so commas, quotes and
// line breaks in cells need no unquoting. The file is attached again under the schema names that
// the statements put before their tables.
Table viaSqliteProgram(const std::string &db, const std::string &statement) {
  ProcessResult run = runProcess({SQLITE3_PROGRAM, "-readonly", "-batch", "-ascii", "-header",
                                  "-cmd", "ATTACH '" + db + "' AS Q7SRV", "-cmd",
                                  "ATTACH '" + db + "' AS WPT", db, statement});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  Table table;
  std::vector<std::vector<std::string>> records;
  std::size_t start = 0;
  while (start < run.out.size()) {
    std::size_t end = run.out.find('\x1e', start);
    if (end == std::string::npos)
      end = run.out.size();
    std::string record = run.out.substr(start, end - start);
    std::vector<std::string> cells;
    std::size_t at = 0;
    // A cell is added before the check for a further separator, so an empty last cell is kept: "a"
    // followed by 0x1F gives two cells.
    for (;;) {
      std::size_t next = record.find('\x1f', at);
      cells.push_back(record.substr(at, next == std::string::npos ? std::string::npos : next - at));
      if (next == std::string::npos)
        break;
      at = next + 1;
    }
    records.push_back(cells);
    start = end + 1;
  }
  // The first record is the header. A statement without rows prints nothing, not even the header,
  // and so leaves the columns empty.
  if (!records.empty()) {
    table.columns = records.front();
    table.rows.assign(records.begin() + 1, records.end());
  }
  return sorted(table);
}

Table viaEngine(Engine &engine, const std::string &statementXml, std::size_t expectedColumns) {
  Reply reply = engine.query(queryOf(statementXml));
  EXPECT_EQ(reply.httpStatus, 200) << reply.soap;
  ParsedReply parsed = parseReply(reply.soap);
  EXPECT_FALSE(parsed.fault) << parsed.faultString;
  // A truncated reply would hold just part of the rows, and the comparison would then say nothing
  // about the statement.
  EXPECT_FALSE(parsed.truncated);
  EXPECT_EQ(parsed.rowsAttribute, std::to_string(parsed.rows.size()));
  Table table;
  table.columns = parsed.columns;
  table.rows = parsed.rows;
  for (const auto &row : table.rows)
    EXPECT_EQ(row.size(), expectedColumns);
  return sorted(table);
}

void expectSameRows(const std::string &db, const std::vector<PluginStatement> &cases) {
  auto engine = Engine::open(db);
  for (const PluginStatement &c : cases) {
    SCOPED_TRACE(c.name);
    Table hub = viaEngine(*engine, c.hubText, c.columns);
    Table reference = viaSqliteProgram(db, c.sqliteText);
    EXPECT_EQ(hub.rows, reference.rows);
    // Column names can be compared only if there are rows, because the program's side has no
    // header otherwise.
    if (!reference.rows.empty()) {
      EXPECT_EQ(hub.columns, reference.columns);
    }
    // Two empty results would agree even if a statement matched nothing by mistake, so each case
    // also says whether rows must come back.
    EXPECT_EQ(!reference.rows.empty(), c.expectRows);
  }
}

TEST(EngineDifferential, PluginTextsOnTheSampleStore) {
  ScratchDir dir;
  const std::string db = dir.file("sample.db");
  makeStore(db, sampleFile("nodes.csv"), sampleFile("deployments.csv"));
  expectSameRows(db, samplePluginStatements());
}

// Values that test the edges: quotes doubled in the text, markup in cells,
// letters in other cases, wildcard characters of SQLite's dialect that the
// hub takes literally, text beyond ASCII.
const char kTrickyNodes[] =
    "NODE,PRODUCT,VERSION,HOSTADDR,Q7ONLINE,THRUNODE,RESERVED\n"
    "o'neil:lnx9:PV,PV,06.30.00,tcp:10.0.0.9:7341<NM>lnx9</NM>,Y,,\n"
    "case:PV,PV,06.30.00,tcp:10.0.0.10:7341<NM>LNXCASE</NM>,Y,,\n"
    "under:PV,PV,06.30.00,tcp:10.0.0.11:7341<NM>db_host</NM>,Y,,\n"
    "underlike:PV,PV,06.30.00,tcp:10.0.0.12:7341<NM>dbXhost</NM>,N,,\n"
    "pct:PV,PV,06.30.00,tcp:10.0.0.13:7341<NM>a%b</NM>,N,,\n"
    "pctlike:PV,PV,06.30.00,tcp:10.0.0.14:7341<NM>aZZb</NM>,N,,\n"
    "h\xc3\xb4te:HW,HW,06.30.00,tcp:10.0.0.15:7341<NM>h\xc3\xb4te</NM>,Y,,\n"
    "\"markup <&> \"\"quoted\"\"\",RJ,06.30.00,\"tcp:10.0.0.16:7341<NM>mk</NM>\",N,,"
    "\"a,b <c> & d\"\n"
    "sub'a:DB,DB,1,tcp:10.0.0.9:7341<NM>lnx9</NM>,Y,o'neil:lnx9:PV,\n";

// Most cases come as a pair: the hub's text uses '*' and entities, the reference uses '%' and
// plain characters. Where '_' or '%' belongs to the host name, the reference escapes it. Without
// the escape, db_host would also match dbXhost and a%b would match aZZb, two rows that the store
// holds for this purpose.
TEST(EngineDifferential, EdgeValues) {
  ScratchDir dir;
  const std::string db = dir.file("tricky.db");
  makeStore(db, kTrickyNodes);
  // The doubled quote stands for one quote in the name, and with no wildcard the same text can
  // serve both sides.
  const std::string quotedHost =
      withOsFilter("SELECT HOSTADDR FROM Q7SRV.INODESTS WHERE NODE='o''neil:lnx9:PV'");
  const std::string listHub = withOsFilter(
      "SELECT NODE, PRODUCT, VERSION, Q7ONLINE FROM Q7SRV.INODESTS WHERE NODE LIKE '*'");
  const std::string listSqlite = withOsFilter(
      "SELECT NODE, PRODUCT, VERSION, Q7ONLINE FROM Q7SRV.INODESTS WHERE NODE LIKE '%'");
  // The numbers are the expected column counts. In the last case, rtrim takes a set of characters,
  // so 06.30.00 becomes 06.3. Searching the blob counts bytes: in the HW node with the accented
  // name, the colon is the fifth character but the sixth byte, because the accented letter takes
  // two.
  expectSameRows(
      db, {
              {"node listing", listHub, listSqlite, 4, true},
              {"a quote doubled", quotedHost, quotedHost, 1, true},
              {"markup and commas in cells",
               "SELECT PRODUCT, HOSTADDR, Q7ONLINE, VERSION, RESERVED FROM Q7SRV.INODESTS WHERE "
               "NODE='markup &lt;&amp;&gt; \"quoted\"'",
               "SELECT PRODUCT, HOSTADDR, Q7ONLINE, VERSION, RESERVED FROM Q7SRV.INODESTS WHERE "
               "NODE='markup <&> \"quoted\"'",
               5, true},
              {"host name in another case",
               "SELECT NODE, Q7ONLINE, VERSION FROM Q7SRV.INODESTS WHERE HOSTADDR LIKE "
               "'*&lt;NM&gt;lnxcase&lt;/NM&gt;*' AND PRODUCT = 'PV'",
               "SELECT NODE, Q7ONLINE, VERSION FROM Q7SRV.INODESTS WHERE HOSTADDR LIKE "
               "'%<NM>lnxcase</NM>%' AND PRODUCT = 'PV'",
               3, true},
              {"underscore is literal",
               "SELECT NODE, Q7ONLINE, VERSION FROM Q7SRV.INODESTS WHERE HOSTADDR LIKE "
               "'*&lt;NM&gt;db_host&lt;/NM&gt;*' AND PRODUCT = 'PV'",
               "SELECT NODE, Q7ONLINE, VERSION FROM Q7SRV.INODESTS WHERE HOSTADDR LIKE "
               "'%<NM>db\\_host</NM>%' ESCAPE '\\' AND PRODUCT = 'PV'",
               3, true},
              {"percent is literal",
               "SELECT NODE, Q7ONLINE, VERSION FROM Q7SRV.INODESTS WHERE HOSTADDR LIKE "
               "'*&lt;NM&gt;a%b&lt;/NM&gt;*' AND PRODUCT = 'PV'",
               "SELECT NODE, Q7ONLINE, VERSION FROM Q7SRV.INODESTS WHERE HOSTADDR LIKE "
               "'%<NM>a\\%b</NM>%' ESCAPE '\\' AND PRODUCT = 'PV'",
               3, true},
              {"host name beyond ASCII",
               "SELECT NODE FROM Q7SRV.INODESTS WHERE HOSTADDR LIKE "
               "'*&lt;NM&gt;h\xc3\xb4te&lt;/NM&gt;*' AND (PRODUCT = 'HW' OR PRODUCT = 'RJ' OR "
               "PRODUCT = 'PV')",
               "SELECT NODE FROM Q7SRV.INODESTS WHERE HOSTADDR LIKE "
               "'%<NM>h\xc3\xb4te</NM>%' AND (PRODUCT = 'HW' OR PRODUCT = 'RJ' OR PRODUCT = 'PV')",
               1, true},
              {"systems through an agent whose name has a quote",
               "SELECT NODE FROM Q7SRV.INODESTS WHERE THRUNODE='o''neil:lnx9:PV'",
               "SELECT NODE FROM Q7SRV.INODESTS WHERE THRUNODE='o''neil:lnx9:PV'", 1, true},
              // The hub runs these through bounds of its own (bounded_functions.h).
              {"text functions beyond LIKE",
               "SELECT NODE, instr(HOSTADDR, '&lt;NM&gt;') AS I, instr(NODE, '\xc3\xb4') AS U, "
               "instr(CAST(NODE AS BLOB), X'3A') AS X, replace(NODE, ':', '/') AS R, "
               "typeof(replace(1234, 2, 9)) AS Y, rtrim(VERSION, '0.') AS T, "
               "ltrim(NODE, 'h\xc3\xb4') AS L, trim(HOSTADDR, 'ip.') AS B, "
               "NODE GLOB '*[0-9]:?[A-Z]' AS G, NODE GLOB '[^a-m]*' AS N FROM Q7SRV.INODESTS",
               "SELECT NODE, instr(HOSTADDR, '<NM>') AS I, instr(NODE, '\xc3\xb4') AS U, "
               "instr(CAST(NODE AS BLOB), X'3A') AS X, replace(NODE, ':', '/') AS R, "
               "typeof(replace(1234, 2, 9)) AS Y, rtrim(VERSION, '0.') AS T, "
               "ltrim(NODE, 'h\xc3\xb4') AS L, trim(HOSTADDR, 'ip.') AS B, "
               "NODE GLOB '*[0-9]:?[A-Z]' AS G, NODE GLOB '[^a-m]*' AS N FROM Q7SRV.INODESTS",
               11, true},
          });
}

} // namespace
} // namespace monhub::test
