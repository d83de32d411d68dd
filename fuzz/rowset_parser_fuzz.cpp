/*
 * The host's rowset parser (parseSoapResponseIntoArray) on any text, read
 * against libxml2's reading of the same text.
 *
 * Input: one byte that gives the column count (1 to 8), then the answer.
 * Whatever the text, the parser must answer with one of its statuses and
 * hand over a complete table (every cell a string) or nothing at all.
 * Besides, it must agree with libxml2, a reader held to XML 1.0 that shares
 * no code with it, on
 *  - whether the text is well formed (a text with a DOCTYPE must be refused
 *    as such; libxml2 accepts those);
 *  - for a well formed text: fault or rowset or neither, the fault's reason,
 *    the truncated flag, and every cell of the table.
 * libxml2 reads the text as UTF-8 whatever its XML declaration says; the
 * parser refuses a declaration of another encoding (and a text that starts
 * like UTF-16), so those texts are only checked for being refused.
 */
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include "cli_host.h"
#include "fuzz_support.h"
#include "rowset_parser.h"
#include "rowset_status.h"

namespace {

constexpr const char *kTarget = "rowset_parser";

bool isFailureStatus(int status) {
  return status >= moncli::kParseMalformed && status <= moncli::kParseNoMemory &&
         status != moncli::kParseBadArguments;
}

struct Reading {
  bool wellFormed = false;
  bool doctype = false;
  int status = 0; // the parser's status this reading calls for
  std::string faultReason;
  std::vector<std::string> cells; // rows x columns
  int rows = 0;
};

// The name after its last colon, as the parser matches names.
std::string localName(const xmlChar *name) {
  const char *text = reinterpret_cast<const char *>(name);
  const char *colon = std::strrchr(text, ':');
  return colon ? colon + 1 : text;
}

// What libxml2 hands over, read by the rules of rowset_parser.h: the first
// Fault or Rowset element in document order, the rows and cells of a
// rowset, the first faultstring of a fault.
class SaxReading {
public:
  SaxReading(Reading &reading, int columns) : m_reading(reading), m_columns(columns) {}

  void start(const xmlChar *name, const xmlChar **attributes) {
    ++m_depth;
    const std::string local = localName(name);
    switch (m_state) {
    case State::Searching:
      if (local == "Fault") {
        m_state = State::InFault;
        m_answerDepth = m_depth;
        m_reading.status = moncli::kParseFault;
        m_reading.faultReason = "unknown reason";
      } else if (local == "Rowset") {
        m_state = State::InRowset;
        m_answerDepth = m_depth;
        m_reading.status = moncli::kParseOk;
        for (const xmlChar **a = attributes; a != nullptr && a[0] != nullptr; a += 2)
          if (std::strcmp(reinterpret_cast<const char *>(a[0]), "truncated") == 0 &&
              std::strcmp(reinterpret_cast<const char *>(a[1]), "true") == 0)
            m_reading.status = moncli::kParseRowLimit;
      }
      break;
    case State::InFault:
      if (m_depth == m_answerDepth + 1 && !m_reasonFound && local == "faultstring") {
        m_reasonFound = true;
        m_reading.faultReason.clear();
        m_collectDepth = m_depth;
      }
      break;
    case State::InRowset:
      if (m_depth == m_answerDepth + 1 && local == "Row") {
        ++m_reading.rows;
        m_inRow = true;
        m_column = 0;
      } else if (m_depth == m_answerDepth + 2 && m_inRow && m_column < m_columns) {
        ++m_column;
        m_reading.cells.emplace_back();
        m_collectDepth = m_depth;
      }
      break;
    case State::Done:
      break;
    }
  }

  void end() {
    if (m_depth == m_collectDepth)
      m_collectDepth = 0;
    if (m_state == State::InRowset && m_depth == m_answerDepth + 1 && m_inRow) {
      m_inRow = false;
      for (; m_column < m_columns; ++m_column)
        m_reading.cells.emplace_back();
    }
    if ((m_state == State::InFault || m_state == State::InRowset) && m_depth == m_answerDepth)
      m_state = State::Done;
    --m_depth;
  }

  void text(const xmlChar *text, int length) {
    if (m_collectDepth == 0)
      return;
    std::string &into = m_state == State::InFault ? m_reading.faultReason : m_reading.cells.back();
    into.append(reinterpret_cast<const char *>(text), static_cast<std::size_t>(length));
  }

  void doctype() { m_reading.doctype = true; }

private:
  enum class State { Searching, InFault, InRowset, Done };
  Reading &m_reading;
  const int m_columns;
  State m_state = State::Searching;
  int m_depth = 0;
  int m_answerDepth = 0;
  int m_collectDepth = 0;
  bool m_reasonFound = false;
  bool m_inRow = false;
  int m_column = 0;
};

SaxReading &readingOf(void *context) {
  return *static_cast<SaxReading *>(static_cast<xmlParserCtxtPtr>(context)->_private);
}

Reading readWithLibxml2(const std::string &text, int columns) {
  Reading reading;
  reading.status = moncli::kParseNoRowset;
  SaxReading sax(reading, columns);
  // SAX1 handlers of our own: libxml2's parser checks the text by XML 1.0
  // alone, names come whole, and no tree builder adds namespace rules the
  // parser does not have (it ignores prefixes).
  xmlSAXHandler handler{};
  handler.initialized = 1;
  handler.startElement = [](void *c, const xmlChar *name, const xmlChar **attributes) {
    readingOf(c).start(name, attributes);
  };
  handler.endElement = [](void *c, const xmlChar *) { readingOf(c).end(); };
  handler.characters = [](void *c, const xmlChar *t, int n) { readingOf(c).text(t, n); };
  handler.ignorableWhitespace = handler.characters;
  handler.cdataBlock = handler.characters;
  handler.internalSubset = [](void *c, const xmlChar *, const xmlChar *, const xmlChar *) {
    readingOf(c).doctype();
  };
  const int length = static_cast<int>(std::strlen(text.c_str()));
  if (length == 0)
    return reading; // no element: not well formed (libxml2 makes no context for it)
  xmlParserCtxtPtr context = xmlCreateMemoryParserCtxt(text.c_str(), length);
  if (context == nullptr)
    fuzzing::setupFailed("libxml2 has no parser context");
  *context->sax = handler;
  context->_private = &sax;
  // The encoding declaration is ignored: the text is read as UTF-8.
  xmlCtxtUseOptions(context, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                                 XML_PARSE_IGNORE_ENC | XML_PARSE_HUGE);
  xmlParseDocument(context);
  reading.wellFormed = context->wellFormed != 0;
  // libxml2 keeps the entities of a DOCTYPE in a document of its own when
  // the handlers do not take them.
  xmlFreeDoc(context->myDoc);
  context->myDoc = nullptr;
  xmlFreeParserCtxt(context);
  return reading;
}

// A text that libxml2 would take for UTF-16 or EBCDIC by its first bytes.
bool startsInAnotherEncoding(const std::string &text) {
  return text.rfind("\xFE\xFF", 0) == 0 || text.rfind("\xFF\xFE", 0) == 0 ||
         text.rfind("\x4C\x6F\xA7\x94", 0) == 0;
}

void silent(void *, const char *, ...) {}

std::string cellsOf(const std::vector<std::string> &cells) {
  std::string out;
  for (const std::string &cell : cells)
    out += "[" + cell + "]";
  return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  xmlInitParser();
  xmlSetGenericErrorFunc(nullptr, silent);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  const int columns = 1 + (data[0] & 7);
  const std::string text = fuzzing::textOf(data + 1, size - 1);

  int rows = 0;
  char **values = nullptr;
  const int status = parseSoapResponseIntoArray(text.c_str(), &rows, columns, &values);
  const std::string problem = moncli::lastRowsetProblem();
  std::vector<std::string> cells;
  if (status == moncli::kParseOk || status == moncli::kParseRowLimit) {
    FUZZ_REQUIRE(rows >= 0, kTarget, "negative row count " + std::to_string(rows));
    FUZZ_REQUIRE((rows == 0) == (values == nullptr), kTarget,
                 "a table is handed over exactly when there are rows");
    FUZZ_REQUIRE(problem.empty(), kTarget, "a success leaves a problem behind");
    for (int i = 0; i < rows * columns; ++i) {
      FUZZ_REQUIRE(values[i] != nullptr, kTarget, "cell " + std::to_string(i) + " is null");
      cells.emplace_back(values[i]);
      std::free(values[i]);
    }
    std::free(values);
  } else {
    FUZZ_REQUIRE(isFailureStatus(status), kTarget, "unknown status " + std::to_string(status));
    FUZZ_REQUIRE(rows == 0 && values == nullptr, kTarget, "a failed parse handed something over");
    FUZZ_REQUIRE(!problem.empty(), kTarget, "a failure without a reason");
  }
  if (status == moncli::kParseNoMemory)
    return 0;

  const bool refused = status == moncli::kParseMalformed || status == moncli::kParseDoctypeRefused;
  if (refused && (problem.rfind("an encoding other than UTF-8", 0) == 0 ||
                  startsInAnotherEncoding(text.c_str())))
    return 0;
  const Reading reading = readWithLibxml2(text, columns);
  if (reading.doctype) {
    FUZZ_REQUIRE(status == moncli::kParseDoctypeRefused, kTarget,
                 "a DOCTYPE that was not refused as such: " + problem);
    return 0;
  }
  FUZZ_REQUIRE(refused != reading.wellFormed, kTarget,
               reading.wellFormed ? "refused a text that libxml2 reads: " + problem
                                  : "read a text that libxml2 refuses");
  if (refused)
    return 0;
  FUZZ_REQUIRE(status == reading.status, kTarget,
               "status " + std::to_string(status) + ", libxml2's reading calls for " +
                   std::to_string(reading.status));
  if (status == moncli::kParseFault)
    FUZZ_REQUIRE(problem == "fault: " + reading.faultReason, kTarget,
                 "fault reason \"" + problem + "\", libxml2 reads \"" + reading.faultReason + "\"");
  FUZZ_REQUIRE(rows == reading.rows, kTarget,
               std::to_string(rows) + " rows, libxml2 reads " + std::to_string(reading.rows));
  FUZZ_REQUIRE(cells == reading.cells, kTarget,
               "cells " + cellsOf(cells) + ", libxml2 reads " + cellsOf(reading.cells));
  return 0;
}
