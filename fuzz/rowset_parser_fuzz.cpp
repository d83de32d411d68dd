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
 * parser refuses a declaration of another encoding, so those texts are only
 * checked for the first property.
 */
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <libxml/parser.h>
#include <libxml/tree.h>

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

// The name after its last colon: libxml2 keeps what follows the first one
// (or the whole name, when it is no qualified name).
const char *localName(const xmlNode *node) {
  const char *name = reinterpret_cast<const char *>(node->name);
  const char *colon = std::strrchr(name, ':');
  return colon ? colon + 1 : name;
}

bool named(const xmlNode *node, const char *name) {
  return node->type == XML_ELEMENT_NODE && std::strcmp(localName(node), name) == 0;
}

std::string contentOf(const xmlNode *node) {
  xmlChar *content = xmlNodeGetContent(node);
  std::string text = content ? reinterpret_cast<const char *>(content) : "";
  xmlFree(content);
  return text;
}

// The first Fault or Rowset element in document order, or null.
const xmlNode *findAnswer(const xmlNode *node) {
  while (node != nullptr) {
    if (named(node, "Fault") || named(node, "Rowset"))
      return node;
    if (node->type == XML_ELEMENT_NODE && node->children != nullptr) {
      node = node->children;
      continue;
    }
    while (node != nullptr && node->next == nullptr)
      node = node->parent;
    if (node != nullptr)
      node = node->next;
  }
  return nullptr;
}

Reading readWithLibxml2(const std::string &text, int columns) {
  Reading reading;
  xmlParserCtxtPtr context = xmlNewParserCtxt();
  if (context == nullptr)
    fuzzing::setupFailed("libxml2 has no parser context");
  // Namespace errors (an undeclared prefix, a name with two colons) leave a
  // text well formed, as they do for the parser, which ignores prefixes;
  // the encoding is UTF-8 whatever the text declares.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                      XML_PARSE_IGNORE_ENC | XML_PARSE_HUGE;
  xmlDocPtr doc = xmlCtxtReadMemory(context, text.c_str(), static_cast<int>(std::strlen(text.c_str())),
                                    nullptr, "UTF-8", options);
  reading.wellFormed = doc != nullptr && context->wellFormed;
  xmlFreeParserCtxt(context);
  if (!reading.wellFormed) {
    xmlFreeDoc(doc);
    return reading;
  }
  for (const xmlNode *child = doc->children; child != nullptr; child = child->next)
    reading.doctype = reading.doctype || child->type == XML_DTD_NODE;
  reading.doctype = reading.doctype || doc->intSubset != nullptr || doc->extSubset != nullptr;

  const xmlNode *answer = findAnswer(doc->children);
  if (answer == nullptr) {
    reading.status = moncli::kParseNoRowset;
  } else if (named(answer, "Fault")) {
    reading.status = moncli::kParseFault;
    reading.faultReason = "unknown reason";
    for (const xmlNode *child = answer->children; child != nullptr; child = child->next)
      if (named(child, "faultstring")) {
        reading.faultReason = contentOf(child);
        break;
      }
  } else {
    xmlChar *truncated = xmlGetNoNsProp(answer, reinterpret_cast<const xmlChar *>("truncated"));
    reading.status = truncated != nullptr &&
                             std::strcmp(reinterpret_cast<const char *>(truncated), "true") == 0
                         ? moncli::kParseRowLimit
                         : moncli::kParseOk;
    xmlFree(truncated);
    for (const xmlNode *row = answer->children; row != nullptr; row = row->next) {
      if (!named(row, "Row"))
        continue;
      ++reading.rows;
      int column = 0;
      for (const xmlNode *cell = row->children; cell != nullptr && column < columns;
           cell = cell->next)
        if (cell->type == XML_ELEMENT_NODE) {
          reading.cells.push_back(contentOf(cell));
          ++column;
        }
      for (; column < columns; ++column)
        reading.cells.emplace_back();
    }
  }
  xmlFreeDoc(doc);
  return reading;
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

  const Reading reading = readWithLibxml2(text, columns);
  const bool refused = status == moncli::kParseMalformed || status == moncli::kParseDoctypeRefused;
  if (reading.doctype) {
    FUZZ_REQUIRE(status == moncli::kParseDoctypeRefused, kTarget,
                 "a DOCTYPE that was not refused as such: " + problem);
    return 0;
  }
  if (refused && problem.rfind("an encoding other than UTF-8", 0) == 0)
    return 0;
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
