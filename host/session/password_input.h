/*
 * Reading the password of a login: from the terminal without echo, or, for
 * scripts, the first line of standard input.  The echo comes back however
 * the read ends, also when the user interrupts it.
 */
#ifndef MONCLI_PASSWORD_INPUT_H
#define MONCLI_PASSWORD_INPUT_H

#include <string>

namespace moncli {

constexpr std::size_t kMaxPasswordBytes = 1024;

// fromStandardInput: read standard input even when it is a terminal.
// Otherwise a terminal on standard input is asked with the prompt, and
// standard input is read when it is no terminal.  False, with problem set,
// when no password could be read or it is empty or too long.
bool readPassword(bool fromStandardInput, std::string &password, std::string &problem);

} // namespace moncli

#endif
