/*
 * Statements written to read what a client must not: the users and sessions
 * of the hub, the schema, the hub's tables under other names, table-valued
 * functions.  Every engine must refuse each of them (400) without a row;
 * the SQLite hub's tests and the tests that run both engines share them.
 */
#ifndef MONHUB_HOSTILE_CORPUS_H
#define MONHUB_HOSTILE_CORPUS_H

#include <string>
#include <vector>

namespace monhub::test {

extern const std::vector<std::string> kHostileStatements;

} // namespace monhub::test

#endif
