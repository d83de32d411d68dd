// Reading commands from their help texts (see completion_model.h).
#include "completion_model.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace completion {
namespace {

bool endsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Only the first character must be an upper-case letter; the rest may be anything but lower case,
// so "HOST:PORT" passes and "File" does not.
bool isPlaceholder(std::string_view word) {
  return !word.empty() && std::isupper(static_cast<unsigned char>(word[0])) &&
         std::none_of(word.begin(), word.end(),
                      [](char c) { return std::islower(static_cast<unsigned char>(c)); });
}

bool isLiteral(std::string_view word) {
  return !word.empty() && std::islower(static_cast<unsigned char>(word[0])) && isPlainWord(word);
}

// Empty parts are dropped, so "a||b" gives "a" and "b". The loop ends because from is set one past
// the end of the text after the last part.
std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  while (from <= text.size()) {
    std::size_t end = text.find(separator, from);
    if (end == std::string_view::npos)
      end = text.size();
    if (end > from)
      parts.emplace_back(text.substr(from, end - from));
    from = end + 1;
  }
  return parts;
}

// The words of a usage line, brackets and "..." dropped: "[--hub URL]" ->
// "--hub", "URL".
std::vector<std::string> usageWords(const std::string &line) {
  // Brackets turn into blanks instead of vanishing, so "[-v][-q]" stays two words. A "..." at the
  // end of a longer word is cut off: "FILE..." becomes "FILE".
  std::string cleaned = line;
  for (char &c : cleaned)
    if (c == '[' || c == ']' || c == '(' || c == ')' || c == '{' || c == '}')
      c = ' ';
  std::vector<std::string> words;
  std::istringstream in(cleaned);
  std::string word;
  while (in >> word)
    if (word != "..." && word != "|")
      words.push_back(word.size() > 3 && endsWith(word, "...") ? word.substr(0, word.size() - 3)
                                                               : word);
  return words;
}

// An option named by "-m|--managed-system"; false when word names none.
bool optionNames(const std::string &word, std::vector<std::string> &names) {
  // One bad part makes the whole word no option. names may then hold the parts before it, so
  // callers use it only after a true result. "--db=FILE" gives the name "--db"; the value after
  // '=' is left to the caller.
  names.clear();
  for (const std::string &part : split(word, '|')) {
    if (part.size() < 2 || part[0] != '-' || part == "--" || !isPlainWord(part))
      return false;
    names.push_back(part.substr(0, part.find('=')));
  }
  return !names.empty();
}

// Reads one usage line from the word after the command's name. For "add|list NAME --hub URL" the
// first word gives two subcommands, NAME sets the arguments to Text, and --hub takes URL as its
// value.
void readUsage(const std::vector<std::string> &words, std::size_t from, Command &command) {
  bool argumentsSeen = false;
  for (std::size_t i = from; i < words.size(); ++i) {
    const std::string &word = words[i];
    Option option;
    if (optionNames(word, option.names)) {
      const std::size_t equals = word.find('=');
      if (equals != std::string::npos) {
        option.value = valueKindNamed(word.substr(equals + 1));
      } else if (i + 1 < words.size() && isPlaceholder(words[i + 1])) {
        // Stepping i past the placeholder keeps the loop from reading an option's value as the
        // command's argument.
        option.value = valueKindNamed(words[++i]);
      }
      addOption(command.options, option);
    } else if (isPlaceholder(word)) {
      // The first placeholder of the first usage line that has one decides; later ones, on this
      // line or another, change nothing.
      if (!argumentsSeen && command.arguments == ValueKind::None)
        command.arguments = valueKindNamed(word);
      argumentsSeen = true;
    } else if (!argumentsSeen && i == from) {
      // A help text may have several usage lines that repeat a subcommand, hence the search before
      // adding.
      for (const std::string &literal : split(word, '|'))
        if (isLiteral(literal) && std::find(command.subcommands.begin(), command.subcommands.end(),
                                            literal) == command.subcommands.end())
          command.subcommands.push_back(literal);
    }
  }
}

// "  --listen HOST:PORT   address to ..." or "  -h, --help   this text".
void readOptionLine(const std::string &line, Command &command) {
  // An option line must be indented and start with a dash; blank lines, flush-left text and prose
  // end here.
  std::size_t at = line.find_first_not_of(' ');
  if (at == 0 || at == std::string::npos || line[at] != '-')
    return;
  Option option;
  std::size_t end = at;
  while (true) {
    end = line.find_first_of(" ,", at);
    const std::string word = line.substr(at, end == std::string::npos ? end : end - at);
    std::vector<std::string> names;
    if (!optionNames(word, names))
      break;
    option.names.insert(option.names.end(), names.begin(), names.end());
    if (const std::size_t equals = word.find('='); equals != std::string::npos)
      option.value = valueKindNamed(word.substr(equals + 1));
    if (end == std::string::npos)
      break;
    // Another name follows only after exactly ", " and a dash. In "  -h, --help   this text" the
    // loop takes "-h", then "--help", and stops at "this"; a dash that follows mere blanks belongs
    // to the help.
    at = line.find_first_not_of(", ", end);
    if (at == std::string::npos || line[at] != '-' || line.compare(end, 2, ", ") != 0)
      break;
  }
  if (option.names.empty())
    return;
  std::size_t next = end == std::string::npos ? end : line.find_first_not_of(' ', end);
  // One blank before an upper-case word marks a value, a wider gap the help. "  --listen HOST:PORT
  // address to" has its value one blank on, and its help starts at "address"; in "  --quiet   NO
  // output" the gap is three, so "NO" stays in the help.
  if (next != std::string::npos && next == end + 1) {
    const std::size_t valueEnd = line.find(' ', next);
    const std::string value =
        line.substr(next, valueEnd == std::string::npos ? valueEnd : valueEnd - next);
    if (isPlaceholder(value)) {
      option.value = valueKindNamed(value);
      next = valueEnd == std::string::npos ? valueEnd : line.find_first_not_of(' ', valueEnd);
    }
  }
  if (next != std::string::npos)
    option.help = line.substr(next);
  addOption(command.options, option);
}

} // namespace

// None is never returned, so an option with a named value always counts as taking one, even when
// its kind is only Text.
ValueKind valueKindNamed(std::string_view name) {
  if (name == "COMMAND")
    return ValueKind::Command;
  if (name == "DIR" || endsWith(name, "DIR"))
    return ValueKind::Directory;
  if (name == "FILE" || name == "PATH" || name == "DB" || name == "CSV" || endsWith(name, "FILE"))
    return ValueKind::File;
  return ValueKind::Text;
}

bool isPlainWord(std::string_view word) {
  // The cast matters: isalnum is undefined for negative values, which bytes above 0x7f have where
  // char is signed.
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == ':' ||
           c == '+' || c == '-' || c == '=';
  });
}

// One shared name is enough to drop the whole option, its other names and its help included; the
// entry added first stays as it was.
void addOption(std::vector<Option> &options, Option option) {
  for (const Option &known : options)
    for (const std::string &name : option.names)
      if (std::find(known.names.begin(), known.names.end(), name) != known.names.end())
        return;
  options.push_back(std::move(option));
}

Command commandFromHelp(const std::string &program, const std::string &name,
                        const std::string &summary, const std::string &help) {
  Command command;
  command.name = name;
  command.summary = summary;
  std::istringstream lines(help);
  std::string line;
  while (std::getline(lines, line)) {
    // usageWords has already turned the brackets into blanks, so the test below can look for
    // "global" and "options" as separate words.
    std::vector<std::string> words = usageWords(line);
    std::size_t from = 0;
    if (!words.empty() && words[0] == "usage:")
      from = 1;
    // "moncli [global options] login ...": the program's own options are not the command's.
    if (from + 2 < words.size() && words[from] == program && words[from + 1] == "global" &&
        words[from + 2] == "options")
      words.erase(words.begin() + static_cast<long>(from) + 1,
                  words.begin() + static_cast<long>(from) + 3);
    // With the global options erased, "usage: moncli login --hub URL" has the program at 1 and the
    // name at 2, and reading starts at 3. Lines that are no usage go to readOptionLine, which
    // passes over all but option lines.
    if (from + 1 < words.size() && words[from] == program && words[from + 1] == name)
      readUsage(words, from + 2, command);
    else if (from == 0 && !words.empty() && words[0] == name && help.rfind(name, 0) == 0)
      readUsage(words, 1, command); // a usage without the program's name
    else
      readOptionLine(line, command);
  }
  return command;
}

} // namespace completion
