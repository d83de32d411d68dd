/*
 * The SELECT texts that the plug-ins write, with what they must find in the
 * sample data (resources/sample): the tests that compare engines share them.
 */
#ifndef MONHUB_PLUGIN_STATEMENTS_H
#define MONHUB_PLUGIN_STATEMENTS_H

#include <cstddef>
#include <string>
#include <vector>

namespace monhub::test {

struct PluginStatement {
  std::string name;
  std::string hubText; // as the plug-in writes it: XML character data
  // The same statement in SQLite's own dialect ('%' for the wildcard, the
  // entities decoded), for the sqlite3 program.
  std::string sqliteText;
  std::size_t columns;
  bool expectRows; // guards against a case that compares two empty answers by mistake
};

// text narrowed to the operating-system agents, as the plug-ins place it.
std::string withOsFilter(const char *text);

// Every text of the plug-ins, with values from the sample data.
std::vector<PluginStatement> samplePluginStatements();

} // namespace monhub::test

#endif
