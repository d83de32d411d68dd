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
  std::size_t positionalCount() const { return positionals_.size(); }
  std::optional<std::string> option(const std::string &name) const;

  // Gives the option name the value of a configuration file's entry unless
  // the command line gave one; where ("FILE:LINE") then leads every
  // message about the value.
  void setFromFile(const std::string &name, const std::string &value, const std::string &where);
  // Appends a positional taken from a configuration file.
  void addPositionalFromFile(const std::string &value) { positionals_.push_back(value); }
  // "FILE:LINE: " for an option whose value came from a file, else "".
  std::string whereOf(const std::string &name) const;

  // The option as a whole number in [min, max], or fallback when absent.
  unsigned long long number(const std::string &name, unsigned long long fallback,
                            unsigned long long min, unsigned long long max) const;

private:
  std::vector<std::string> positionals_;
  std::map<std::string, std::string> options_;
  std::map<std::string, std::string> fileOrigins_;
};

} // namespace monhub

#endif
