/*
 * Gives each test a temporary home directory and runs moncli and monhub with an environment that
 * points into it. SetUp() must come first, since environment(), the store builders and the
 * configuration paths all start from m_home; TearDown() removes the tree. Stores are made by
 * monhub's own commands, and serveHub() starts a hub on one and returns its URL. The expected
 * listing is worked out from the sample CSV without either program, and both sides are sorted so
 * that row order does not matter.
 */
#include "e2e_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <ftw.h>
#include <unistd.h>

namespace {

// One line of a CSV file, quotes honoured.
std::vector<std::string> csvFields(const std::string &line) {
  // Starting with one empty field keeps back() valid. An empty line gives one empty field, and
  // a,"b,c", gives a, then b,c, then an empty one.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // A doubled quote must be tested before a single one, which would end the quoting: "a""b" is
    // read as a"b.
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      fields.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else if (c != '\r') {
      // getline leaves the carriage return of a CRLF line in place; kept, it would spoil the last
      // field and the match of the last column name.
      fields.back() += c;
    }
  }
  return fields;
}

std::string csvField(const std::string &text) {
  // Quotes are added only where a comma, quote or line break requires them: a,b becomes "a,b", and
  // plain text stays as it is.
  if (text.find_first_of(",\"\r\n") == std::string::npos)
    return text;
  std::string out = "\"";
  for (char c : text)
    out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

} // namespace

void EndToEnd::SetUp() {
  // mkdtemp writes the final name over the X's, so this has to be a writable array.
  char pattern[] = "/tmp/moncli-e2e-XXXXXX";
  m_home = mkdtemp(pattern);
}

void EndToEnd::TearDown() {
  // FTW_DEPTH visits the contents before their directory, which remove() could not delete while it
  // is filled. FTW_PHYS removes symbolic links themselves and does not follow them out of the
  // tree.
  nftw(
      m_home.c_str(),
      [](const char *path, const struct stat *, int, struct FTW *) { return ::remove(path); }, 16,
      FTW_DEPTH | FTW_PHYS);
}

std::vector<std::string> EndToEnd::environment(const std::map<std::string, std::string> &extra) {
  std::map<std::string, std::string> vars = {{"HOME", m_home},
                                             {"XDG_CONFIG_HOME", m_home + "/config"},
                                             {"XDG_DATA_HOME", m_home + "/data"}};
  // Applied after the defaults, so a test can override even HOME.
  for (const auto &[name, value] : extra)
    vars[name] = value;
  return testEnvironment(vars);
}

Result EndToEnd::moncli(const std::vector<std::string> &args,
                        const std::map<std::string, std::string> &extra, const std::string &input) {
  std::vector<std::string> argv{MONCLI_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProgram(argv, environment(extra), input);
}

Result EndToEnd::monhub(const std::vector<std::string> &args, const std::string &input) {
  std::vector<std::string> argv{MONHUB_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProgram(argv, environment(), input);
}

std::string EndToEnd::emptyStore() {
  const std::string path = m_home + "/empty.db";
  const Result init = monhub({"init", path});
  EXPECT_EQ(init.status, 0) << init.err;
  return path;
}

std::string urlOfListening(const std::string &listening, const std::string &scheme) {
  const std::string prefix = "listening on ";
  EXPECT_EQ(listening.compare(0, prefix.size(), prefix), 0) << listening;
  const std::string rest = listening.substr(prefix.size());
  return scheme + "://" + rest.substr(0, rest.find(' '));
}

void EndToEnd::addUser(const std::string &store, const std::string &user,
                       const std::string &password) {
  const Result added = monhub({"user", "add", store, user}, password + "\n");
  EXPECT_EQ(added.status, 0) << added.err;
}

std::string EndToEnd::serveHub(std::unique_ptr<Background> &hub, const std::string &store,
                               const std::vector<std::string> &extra, const std::string &address) {
  std::vector<std::string> argv{MONHUB_BIN, "serve", store, "--listen", address};
  argv.insert(argv.end(), extra.begin(), extra.end());
  // The caller's pointer owns the running hub, so it must outlive the use of the returned URL.
  hub = std::make_unique<Background>(argv, environment());
  const bool tls = std::find(extra.begin(), extra.end(), "--tls-cert") != extra.end();
  // The address is the one the hub reports, not the one asked for. The scheme is not taken from
  // that line, so it follows from whether --tls-cert was passed.
  return urlOfListening(hub->firstLine(), tls ? "https" : "http");
}

std::string EndToEnd::sampleStore() {
  const std::string path = m_home + "/sample.db";
  const Result init = monhub({"init", path});
  EXPECT_EQ(init.status, 0) << init.err;
  const Result import = monhub({"import", path, SAMPLE_NODES});
  EXPECT_EQ(import.status, 0) << import.err;
  return path;
}

std::string EndToEnd::expectedSampleCsv() {
  std::ifstream in(SAMPLE_NODES);
  std::string line;
  std::getline(in, line);
  const std::vector<std::string> names = csvFields(line);
  auto column = [&](const char *name) {
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == name)
        return i;
    // A missing column is recorded as a failure, and index 0 lets the function run to its end.
    ADD_FAILURE() << "no column " << name << " in " << SAMPLE_NODES;
    return std::size_t{0};
  };
  const std::size_t node = column("NODE"), product = column("PRODUCT"), version = column("VERSION"),
                    online = column("Q7ONLINE");
  std::vector<std::string> rows;
  while (std::getline(in, line)) {
    if (line.empty())
      continue;
    const std::vector<std::string> f = csvFields(line);
    const std::string &code = f[product];
    // Only these three products are expected in the listing; a row of product DB, for example, is
    // left out.
    if (code != "HW" && code != "RJ" && code != "PV")
      continue;
    rows.push_back(csvField(f[node]) + "," + csvField(code) + "," + csvField(f[version]) + "," +
                   csvField(f[online]) + "\r\n");
  }
  // The same byte order as in sortedLines(), with the line ends included, so the two results can
  // be compared directly.
  std::sort(rows.begin(), rows.end());
  std::string csv;
  for (const std::string &row : rows)
    csv += row;
  return csv;
}

std::string EndToEnd::sortedLines(const std::string &text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    // Each piece keeps its line feed, so "b\na\n" becomes "a\nb\n" and a wrong line end still
    // shows up in a comparison.
    lines.push_back(text.substr(start, end == std::string::npos ? end : end - start + 1));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const std::string &line : lines)
    out += line;
  return out;
}
