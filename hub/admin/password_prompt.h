/*
 * Reading a password for monhub's user commands: from the terminal with
 * echo off when standard input is one, otherwise as one line of standard
 * input, so that scripts can pipe it in.
 */
#ifndef MONHUB_PASSWORD_PROMPT_H
#define MONHUB_PASSWORD_PROMPT_H

#include <optional>
#include <string>

namespace monhub {

constexpr std::size_t kMaxPasswordBytes = 1024;

// Reads a password; on a terminal the prompt goes to standard error and,
// with confirm, the password is asked twice.  Returns nothing, with error
// set, at end of input, for an empty or overlong password or when the two
// entries differ.
std::optional<std::string> readPassword(const std::string &prompt, bool confirm,
                                        std::string &error);

} // namespace monhub

#endif
