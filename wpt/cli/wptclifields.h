/*
 * Bounded writes into the fixed-width text fields of the agent information
 * record.
 *
 * Every field holds its characters and the terminating NUL within its array.
 * Identifiers (host, node, managed-system and product names) go in whole or
 * not at all: a cut name would name another system in the next query.  Text
 * that only describes a system, such as a version, may be cut.
 */
#ifndef WPT_CLI_WPTCLIFIELDS_H
#define WPT_CLI_WPTCLIFIELDS_H

#include <stddef.h>
#include <string.h>

namespace wpt {

// The characters a field of N bytes holds besides its NUL.
template <size_t N> constexpr size_t fieldCapacity(const char (&)[N]) { return N - 1; }

// Copies value into field when it fits whole; otherwise the field keeps its
// contents and the answer is false.
template <size_t N> bool copyWhole(char (&field)[N], const char *value) {
  const size_t length = strnlen(value, N);
  if (length >= N)
    return false;
  memcpy(field, value, length + 1);
  return true;
}

// Copies value into field, cut to the characters the field holds.
template <size_t N> void copyCut(char (&field)[N], const char *value) {
  const size_t length = strnlen(value, N - 1);
  memcpy(field, value, length);
  field[length] = '\0';
}

// Appends separator and value to the text in field when both fit whole;
// otherwise the field keeps its contents and the answer is false.
template <size_t N> bool appendWhole(char (&field)[N], const char *separator, const char *value) {
  const size_t used = strnlen(field, N);
  if (used >= N)
    return false;
  const size_t separatorLength = strlen(separator);
  const size_t valueLength = strnlen(value, N);
  if (separatorLength + valueLength >= N - used)
    return false;
  memcpy(field + used, separator, separatorLength);
  memcpy(field + used + separatorLength, value, valueLength + 1);
  return true;
}

} // namespace wpt

#endif
