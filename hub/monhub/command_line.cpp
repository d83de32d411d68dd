/*
 * Parsing of a command's arguments.
 */
#include "command_line.h"

#include <algorithm>
#include <charconv>

namespace monhub {

// Sorts a command's words into positionals and named options, then answers questions about them.
// Parsing fills both containers, and a repeated option keeps its last value. Entries of a
// configuration file may be added afterwards, with their origin, which number puts in front of its
// error message.
CommandLine::CommandLine(const std::vector<std::string> &args,
                         const std::vector<std::string> &options) {
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string &arg = args[i];
    // "-", "-x" and the empty string are positionals, since only a leading "--" marks an option.
    if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
      positionals_.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    std::size_t equals = arg.find('=');
    // For "--max-rows=5", equals is 10, so the 8 characters from index 2 give max-rows and the
    // value starts at 11. Only the first '=' splits, so a value may hold others.
    std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    bool known = std::any_of(options.begin(), options.end(),
                             [&](const std::string &option) { return name == option; });
    if (!known)
      throw UsageError("unknown option --" + name);
    if (equals != std::string::npos) {
      options_[name] = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      // Takes the next word whatever it looks like, even one beginning with "--".
      options_[name] = args[++i];
    } else {
      throw UsageError("option --" + name + " needs a value");
    }
  }
}

void CommandLine::expectPositionals(std::initializer_list<const char *> names) const {
  // With DB and NAME expected and one word given, index 1 picks NAME, the first one missing.
  if (positionals_.size() < names.size())
    throw UsageError(std::string("missing ") + names.begin()[positionals_.size()]);
  if (positionals_.size() > names.size())
    throw UsageError("unexpected argument \"" + positionals_[names.size()] + "\"");
}

std::optional<std::string> CommandLine::option(const std::string &name) const {
  auto found = options_.find(name);
  if (found == options_.end())
    return std::nullopt;
  return found->second;
}

void CommandLine::setFromFile(const std::string &name, const std::string &value,
                              const std::string &where) {
  if (options_.emplace(name, value).second)
    fileOrigins_[name] = where;
}

std::string CommandLine::whereOf(const std::string &name) const {
  auto found = fileOrigins_.find(name);
  return found == fileOrigins_.end() ? "" : found->second + ": ";
}

unsigned long long CommandLine::number(const std::string &name, unsigned long long fallback,
                                       unsigned long long min, unsigned long long max) const {
  auto text = option(name);
  if (!text)
    return fallback;
  unsigned long long value = 0;
  // from_chars takes no sign or leading blank and reports overflow through ec; comparing end
  // refuses trailing text, as in "30s".
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (text->empty() || ec != std::errc() || end != text->data() + text->size() || value < min ||
      value > max)
    throw UsageError(whereOf(name) + "--" + name + " must be a whole number from " +
                     std::to_string(min) + " to " + std::to_string(max));
  return value;
}

} // namespace monhub
