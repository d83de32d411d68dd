/*
 * The arguments of one monhub command: positionals and the long options it
 * declares ("--name value" or "--name=value"; "--" ends the options).
 */
#ifndef MONHUB_COMMAND_LINE_H
#define MONHUB_COMMAND_LINE_H

#include <initializer_list>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace monhub {

// A mistake on the command line; main prints it with a pointer to --help.
class UsageError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class CommandLine {
public:
  // args are the words after the command's name; options are the names of
  // the options that take a value.  Throws UsageError.
  CommandLine(const std::vector<std::string> &args, std::initializer_list<const char *> options)
      : CommandLine(args, std::vector<std::string>(options.begin(), options.end())) {}
  CommandLine(const std::vector<std::string> &args, const std::vector<std::string> &options);

  // Throws UsageError unless there are exactly the given positionals.
  void expectPositionals(std::initializer_list<const char *> names) const;

  const std::string &positional(std::size_t index) const { return positionals_.at(index); }
  std::optional<std::string> option(const std::string &name) const;

  // The option as a whole number in [min, max], or fallback when absent.
  unsigned long long number(const std::string &name, unsigned long long fallback,
                            unsigned long long min, unsigned long long max) const;

private:
  std::vector<std::string> positionals_;
  std::map<std::string, std::string> options_;
};

} // namespace monhub

#endif
