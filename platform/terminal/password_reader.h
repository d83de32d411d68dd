/*
 * Reading a password: from the terminal without echo when standard input is
 * one, otherwise (or when asked to) the first line of standard input, so that
 * scripts can pipe it in.  The echo comes back however the read ends, also
 * when the user interrupts it.
 */
#ifndef TERMINAL_PASSWORD_READER_H
#define TERMINAL_PASSWORD_READER_H

#include <cstddef>
#include <string>

namespace terminal {

constexpr std::size_t kMaxPasswordBytes = 1024;

struct PasswordRequest {
  std::string prompt = "Password: "; // on standard error, for a terminal only
  bool fromStandardInput = false;    // read standard input even when it is a terminal
  bool confirm = false;              // a terminal is asked twice; the entries must match
};

// False, with problem set, when no password could be read, it is empty or
// longer than kMaxPasswordBytes, or the two entries differ.  What was read
// is wiped before it is dropped.
bool readPassword(const PasswordRequest &request, std::string &password, std::string &problem);

} // namespace terminal

#endif
