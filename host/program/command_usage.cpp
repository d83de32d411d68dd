// A command's declared arguments (see command_usage.h).
#include "command_usage.h"

#include <strings.h>

#include "did_you_mean.h"
#include "problem_report.h"

namespace moncli {

using textmatch::didYouMean;

namespace {

// Reads a usage line into a declaration and checks a command's words against it. The line is first
// cut into words that remember whether a bracket closed after them, since that tells an option's
// value from an argument that merely follows. The check then walks the given words once, looks
// options up in the declaration and appends the normalized words to the caller's list. It stops at
// the first problem, so after a failure that list may be partly filled.
struct UsageWord {
  std::string text;
  bool closesGroup = false; // a ']' or '}' follows it before the next word
};

// The words of a usage line without the brackets that group them.
std::vector<UsageWord> usageWords(const std::string &usage) {
  std::vector<UsageWord> words;
  std::string word;
  auto flush = [&]() {
    if (!word.empty())
      words.push_back({word, false});
    word.clear();
  };
  for (char c : usage) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '[' || c == '{' || c == '(') {
      flush();
    } else if (c == ']' || c == '}' || c == ')') {
      flush();
      // The mark goes on the last word before the bracket: "[--hub URL]" marks URL and leaves
      // --hub open to a value, while "[--all]" marks --all itself.
      if (!words.empty())
        words.back().closesGroup = true;
    } else {
      word += c;
    }
  }
  flush();
  return words;
}

std::vector<std::string> alternatives(const std::string &word) {
  std::vector<std::string> names;
  std::size_t from = 0;
  for (;;) {
    const std::size_t bar = word.find('|', from);
    // At the last name bar is npos, and the huge length that results is cut by substr to the rest
    // of the word.
    names.push_back(word.substr(from, bar - from));
    if (bar == std::string::npos)
      return names;
    from = bar + 1;
  }
}

// A lone "-" is an argument, not an option.
bool isOptionWord(const std::string &word) { return word.size() > 1 && word[0] == '-'; }

// The declared option that name names, and *spelling its name as declared.
const DeclaredOption *declared(const CommandUsage &usage, const std::string &name,
                               std::string *spelling = nullptr) {
  // The pointer returned points into usage.options, so it is good only as long as usage is.
  for (const DeclaredOption &option : usage.options)
    for (const std::string &known : option.names)
      if (strcasecmp(name.c_str(), known.c_str()) == 0) { // as the commands match them
        if (spelling != nullptr)
          *spelling = known;
        return &option;
      }
  return nullptr;
}

std::vector<std::string> optionNames(const CommandUsage &usage,
                                     const std::vector<std::string> &otherOptions) {
  std::vector<std::string> names;
  for (const DeclaredOption &option : usage.options)
    names.insert(names.end(), option.names.begin(), option.names.end());
  names.insert(names.end(), otherOptions.begin(), otherOptions.end());
  return names;
}

} // namespace

CommandUsage parseCommandUsage(const std::string &usage) {
  std::vector<UsageWord> words = usageWords(usage);
  // Parsing starts at word 2 for "moncli login ..." and at word 1 for "login ...". An empty usage
  // leaves the declaration empty, and the check then refuses any word.
  std::size_t i = !words.empty() && words[0].text == "moncli" ? 1 : 0;
  ++i; // the command's name
  CommandUsage declaration;
  for (; i < words.size(); ++i) {
    if (words[i].text == "|" || words[i].text == "...")
      continue; // between alternatives, or after a place that repeats
    if (isOptionWord(words[i].text)) {
      DeclaredOption option;
      option.names = alternatives(words[i].text);
      // In "-m|--managed-system NAME" the next word is the value and is skipped, so that it is not
      // counted as an argument too. In "[--all] FILE" the closed bracket keeps FILE an argument.
      option.takesValue = !words[i].closesGroup && i + 1 < words.size() &&
                          !isOptionWord(words[i + 1].text) && words[i + 1].text != "|";
      if (option.takesValue)
        ++i;
      declaration.options.push_back(option);
    } else {
      ++declaration.arguments;
      const std::string &text = words[i].text;
      // Each place overwrites the flag, so the last one decides. "FILE..." counts as one place and
      // sets it.
      declaration.moreArguments = text.size() > 3 && text.compare(text.size() - 3, 3, "...") == 0;
    }
  }
  return declaration;
}

bool checkCommandWords(const std::string &command, const CommandUsage &usage,
                       const std::vector<std::string> &words,
                       const std::vector<std::string> &otherOptions,
                       std::vector<std::string> &checked, std::string &problem) {
  std::size_t arguments = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string &word = words[i];
    if (isOptionWord(word)) {
      // Only names with two dashes are split at '='; a word like "-m=x" is looked up whole.
      // Without '=' the position is npos and name is the entire word.
      const std::size_t equals = word.compare(0, 2, "--") == 0 ? word.find('=') : std::string::npos;
      const std::string name = word.substr(0, equals);
      std::string spelling;
      const DeclaredOption *option = declared(usage, name, &spelling);
      if (option == nullptr) {
        problem = command + ": unknown option " + printable(name) +
                  didYouMean(name, optionNames(usage, otherOptions)) + " (see moncli " + command +
                  " --help)";
        return false;
      }
      checked.push_back(spelling);
      if (!option->takesValue) {
        if (equals != std::string::npos) {
          problem = command + ": " + name + " takes no value";
          return false;
        }
        continue;
      }
      if (equals != std::string::npos) {
        // "--name=" passes an empty value on, which counts as a value given.
        checked.push_back(word.substr(equals + 1));
      } else if (i + 1 < words.size() && declared(usage, words[i + 1]) == nullptr) {
        checked.push_back(words[++i]);
      } else {
        problem = command + ": " + name + " needs a value";
        return false;
      }
      continue;
    }
    // With "FILE..." there is one place, so the second word meets the limit (1 >= 1) but
    // moreArguments lifts it. Only too many arguments are refused here; too few pass.
    if (arguments >= usage.arguments && !(usage.moreArguments && usage.arguments > 0)) {
      problem =
          command + ": unexpected argument \"" + printable(word) + "\" (" +
          (usage.arguments == 0 && usage.options.empty() ? command + " takes no arguments"
                                                         : "see moncli " + command + " --help") +
          ")";
      return false;
    }
    ++arguments;
    checked.push_back(word);
  }
  return true;
}

} // namespace moncli
