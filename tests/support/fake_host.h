// A scriptable command host for tests.  Every service records its arguments,
// with copies of the strings and tables it was handed, and answers what the
// test scripted.  The parser hands out malloc'd values tables, as the real
// host does, so the code under test releases them for real.
#ifndef TESTS_SUPPORT_FAKE_HOST_H
#define TESTS_SUPPORT_FAKE_HOST_H

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

using Cell = std::optional<std::string>; // nullopt: a null cell
using Row = std::vector<Cell>;

struct ParseScript {
  int status = 0;
  std::vector<Row> rows; // handed over only when status is 0 or 5
};

struct ChildScript {
  int status = 0;
  std::optional<std::string> value;
};

struct ParseCall {
  std::string response;
  int columnCount;
  int rowCountOnEntry;
  bool tableNullOnEntry;
};

struct ChildCall {
  std::string parent, child, response;
  bool valueNullOnEntry;
};

struct OutputCall {
  std::vector<std::string> keys; // columnCount keys
  int columnCount, keyRows;
  char headerFlag;
  std::string resourceFile;
  std::vector<std::vector<Cell>> rows;
  int valueFlag, rowCount;
};

struct VOutputCall {
  std::vector<Cell> keys;
  std::string resourceFile;
  int keyCount, valueCount;
  std::vector<Cell> values;
  char rawFlag;
};

struct DisplayMsgCall {
  std::string key;
  bool insertsNull;
  std::vector<std::string> inserts;
  std::string file;
  int style, insertCount;
  char flag;
};

struct CliXmlMsgCall {
  std::string key;
  bool insertsNull;
  std::vector<std::string> inserts;
  std::string file;
  int insertCount, style;
};

struct FakeHost {
  // Scripts.
  int authorised = 1;
  std::deque<ParseScript> parseScripts; // consumed in order; empty: status 0, no rows
  std::deque<ChildScript> childScripts; // consumed in order; empty: status 0, no value
  int outputResult = 0;

  // Recordings.
  int authorisationCalls = 0;
  std::vector<ParseCall> parseCalls;
  std::vector<ChildCall> childCalls;
  std::vector<OutputCall> outputCalls;
  std::vector<VOutputCall> vOutputCalls;
  std::vector<DisplayMsgCall> displayMsgCalls;
  std::vector<CliXmlMsgCall> cliXmlMsgCalls;

  static FakeHost &get();
  // Forgets every script and recording.
  static void reset();
};

} // namespace testing_support

#endif
