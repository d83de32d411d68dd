/*
 * The token a metrics collector sends for /metrics (serve's
 * --metrics-token-file): a secret of its own, never a session's, read from
 * a file only its owner may read or write.
 */
#ifndef MONHUB_METRICS_TOKEN_H
#define MONHUB_METRICS_TOKEN_H

#include <cstddef>
#include <string>

namespace monhub {

// Fewer characters than this would be guessed.
constexpr std::size_t kLeastMetricsTokenLength = 16;

// The token in the file at path: its first line, without the line break;
// printable ASCII without blanks, at least kLeastMetricsTokenLength long.
// Throws std::runtime_error naming the file and what is wrong: it cannot
// be opened, is not a regular file of the user's own or can be read or
// written by others, or holds no usable token.
std::string readMetricsToken(const std::string &path);

} // namespace monhub

#endif
