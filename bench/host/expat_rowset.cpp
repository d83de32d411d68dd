// The expat rival of the host's rowset parser (see expat_rowset.h).
#include "expat_rowset.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <expat.h>

namespace {

// Turns a SOAP answer into a malloc'd table of cell strings by letting expat's callbacks fill one
// State. The start handler tracks element depth to find the first Rowset, its Row children and
// their cells; the character handler gathers a cell's text, and the end handler stores it and pads
// short rows. The entry function feeds the text in blocks, then either hands the flat, row-by-row
// cell array to the caller or frees everything and returns an error code.
const char *localName(const char *name) {
  const char *colon = std::strrchr(name, ':');
  return colon ? colon + 1 : name;
}

struct State {
  XML_Parser parser;
  int columns;
  int depth = 0;
  int rowsetDepth = -1; // depth of the first Rowset while inside it
  bool rowsetSeen = false;
  bool inRow = false;
  int cellDepth = -1; // depth of the open cell
  int column = 0;
  bool refused = false;
  std::string text;
  // Row after row, columns entries each; a null entry marks a failed allocation and is checked for
  // only after parsing.
  std::vector<char *> cells;
};

char *copy(const std::string &text) {
  char *cell = static_cast<char *>(std::malloc(text.size() + 1));
  if (cell)
    std::memcpy(cell, text.c_str(), text.size() + 1);
  return cell;
}

void XMLCALL start(void *user, const XML_Char *name, const XML_Char **) {
  State &s = *static_cast<State *>(user);
  ++s.depth;
  if (s.rowsetDepth < 0) {
    if (!s.rowsetSeen && std::strcmp(localName(name), "Rowset") == 0) {
      s.rowsetDepth = s.depth;
      // Stays true after this Rowset closes, so a later one is ignored.
      s.rowsetSeen = true;
    }
    return;
  }
  if (s.depth == s.rowsetDepth + 1 && std::strcmp(localName(name), "Row") == 0) {
    s.inRow = true;
    s.column = 0;
  } else if (s.inRow && s.depth == s.rowsetDepth + 2) {
    s.cellDepth = s.depth;
    s.text.clear();
  }
}

void XMLCALL end(void *user, const XML_Char *) {
  State &s = *static_cast<State *>(user);
  if (s.cellDepth == s.depth) {
    // Cells beyond the requested columns are dropped, though still counted.
    if (s.column < s.columns)
      s.cells.push_back(copy(s.text));
    ++s.column;
    s.cellDepth = -1;
  } else if (s.inRow && s.depth == s.rowsetDepth + 1) {
    // With 4 columns and 2 cells closed, two empty strings are added, so each closed Row yields
    // exactly 4 entries.
    for (; s.column < s.columns; ++s.column)
      s.cells.push_back(copy(""));
    s.inRow = false;
  } else if (s.depth == s.rowsetDepth) {
    s.rowsetDepth = -1;
  }
  --s.depth;
}

void XMLCALL characters(void *user, const XML_Char *text, int length) {
  State &s = *static_cast<State *>(user);
  // Expat may deliver one cell's text in several pieces, hence the append.
  if (s.cellDepth >= 0)
    s.text.append(text, static_cast<std::size_t>(length));
}

void XMLCALL doctype(void *user, const XML_Char *, const XML_Char *, const XML_Char *, int) {
  State &s = *static_cast<State *>(user);
  s.refused = true;
  XML_StopParser(s.parser, XML_FALSE);
}

} // namespace

int expatRowsetIntoArray(const char *soapResponse, int *rowCount, int columnCount, char ***values) {
  if (soapResponse == nullptr || rowCount == nullptr || values == nullptr || columnCount < 1)
    return 14;
  State state;
  state.columns = columnCount;
  state.parser = XML_ParserCreate(nullptr);
  XML_SetUserData(state.parser, &state);
  XML_SetElementHandler(state.parser, start, end);
  XML_SetCharacterDataHandler(state.parser, characters);
  XML_SetStartDoctypeDeclHandler(state.parser, doctype);
  const std::size_t length = std::strlen(soapResponse);
  const std::size_t block = 1 << 20;
  bool ok = true;
  // The offset == 0 case gives expat an empty string once as final input, which it rejects, so the
  // result is 10.
  for (std::size_t offset = 0; ok && (offset < length || offset == 0); offset += block) {
    const std::size_t n = length - offset < block ? length - offset : block;
    ok = XML_Parse(state.parser, soapResponse + offset, static_cast<int>(n),
                   offset + n >= length) == XML_STATUS_OK;
    if (n == 0)
      break;
  }
  XML_ParserFree(state.parser);
  bool cellsOk = true;
  for (char *cell : state.cells)
    cellsOk = cellsOk && cell != nullptr;
  const std::size_t rows = state.cells.size() / static_cast<std::size_t>(columnCount);
  if (!ok || state.refused || !state.rowsetSeen || !cellsOk || rows > INT_MAX) {
    for (char *cell : state.cells)
      std::free(cell);
    // Refusal is tested first because stopping the parser also makes XML_Parse fail.
    return state.refused ? 11 : !ok ? 10 : !state.rowsetSeen ? 13 : 16;
  }
  if (rows > 0) {
    char **table = static_cast<char **>(std::malloc(state.cells.size() * sizeof(char *)));
    if (table == nullptr) {
      for (char *cell : state.cells)
        std::free(cell);
      return 16;
    }
    // Ownership of the strings moves to the caller with the table; with no rows, *values is left
    // untouched.
    std::memcpy(table, state.cells.data(), state.cells.size() * sizeof(char *));
    *values = table;
  }
  *rowCount = static_cast<int>(rows);
  return 0;
}
