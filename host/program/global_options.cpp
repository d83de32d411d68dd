// The global options (see global_options.h and settings.h).
#include "global_options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <optional>
#include <sys/stat.h>

#include "config_file.h"
#include "did_you_mean.h"
#include "hub_url_syntax.h"
#include "row_filter.h"
#include "watch_loop.h"

#ifndef MONCLI_INSTALL_PLUGIN_DIR
#define MONCLI_INSTALL_PLUGIN_DIR "lib/moncli/plugins"
#endif
#ifndef MONCLI_INSTALL_RESOURCE_DIR
#define MONCLI_INSTALL_RESOURCE_DIR "share/moncli"
#endif

namespace moncli {

using textmatch::didYouMean;

namespace {

bool isDirectory(const std::string &path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The installed plug-in directory, or in a build tree (CMakeCache.txt above
// bin/) the tree's lib/, which the plug-ins share with the libraries they
// use.  An installed moncli whose plug-in directory is gone reports it
// missing rather than loading whatever lib*.so sits in the system's lib/.
PluginDirectory defaultPluginDirectory(const std::string &exeDir) {
  const std::string installed = exeDir + "/../" MONCLI_INSTALL_PLUGIN_DIR;
  struct stat cache;
  if (isDirectory(installed) || stat((exeDir + "/../CMakeCache.txt").c_str(), &cache) != 0)
    return {installed, false};
  return {exeDir + "/../lib", true};
}

// How an option takes its value.  A Value option wins over its variable; a
// List option adds to a search path, and the variable's list (':' between)
// counts as well.  An OptionalValue takes "--name=VALUE", or the next word
// when that begins with a digit (no command does), and is given ""
// otherwise.  An Action asks for something other than the command (the
// help, the version) and is no setting of the configuration file.
enum class OptionKind { Flag, Value, List, OptionalValue, Action };
enum class ListOrder { VariableFirst, CommandLineFirst };

// Puts one value into the options; source names where it came from (the
// option or the variable) for the problem.
using ApplyOption = bool (*)(GlobalOptions &options, const std::string &value,
                             const std::string &source, std::string &problem);

struct GlobalOption {
  const char *name;
  const char *shortName; // or null
  const char *variable;  // or null
  OptionKind kind;
  const char *valueName;   // for the help: "--hub URL"; null for a flag
  const char *defaultText; // for the help, or null
  const char *help;
  ApplyOption apply;
  ListOrder listOrder = ListOrder::VariableFirst;
  // Whether the configuration file may give the option a default: not for
  // what shapes one run rather than every run (--where, --watch).
  bool inConfigFile = true;
};

// Whether the option is a setting, with a key of the configuration file.
bool isSetting(const GlobalOption &option) {
  return option.kind != OptionKind::Action && option.inConfigFile;
}

std::string lowerCase(std::string text) {
  for (char &c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool applySeconds(long &target, const std::string &value, const std::string &source,
                  std::string &problem) {
  const std::optional<long> ms = parseSeconds(value);
  if (!ms) {
    problem = source + ": \"" + value + "\" is not a number of seconds between 0.001 and 86400";
    return false;
  }
  target = *ms;
  return true;
}

// The options in the order of the help text; a new option is one entry.
const GlobalOption kGlobalOptions[] = {
    {"--hub", nullptr, "MONCLI_HUB", OptionKind::Value, "URL", nullptr,
     "the remote hub (http:// or https://), or URL1,URL2,... of one hub; without it the hub of "
     "the last login, else the embedded hub",
     [](GlobalOptions &o, const std::string &v, const std::string &source, std::string &problem) {
       // --hub "" picks the embedded hub over a variable's or the file's.
       const std::string wrong = v.empty() ? "" : hubUrlProblem(v);
       if (!wrong.empty()) {
         problem = source + ": " + wrong;
         return false;
       }
       o.settings.hubUrl = v;
       return true;
     }},
    {"--db", nullptr, "MONCLI_DB", OptionKind::Value, "PATH",
     "$XDG_DATA_HOME/moncli/hub.db or ~/.local/share/moncli/hub.db", "the embedded hub's database",
     [](GlobalOptions &o, const std::string &v, const std::string &, std::string &) {
       o.settings.databasePath = v;
       o.settings.databaseChosen = true;
       return true;
     }},
    {"--output", "-o", nullptr, OptionKind::Value, "FORMAT", "table", outputFormatNames(),
     [](GlobalOptions &o, const std::string &v, const std::string &source, std::string &problem) {
       const std::optional<OutputFormat> format = outputFormatNamed(lowerCase(v));
       if (!format) {
         problem = source + ": \"" + v + "\" is none of " + outputFormatNames() +
                   didYouMean(lowerCase(v), {"table", "csv", "json", "jsonl", "yaml"});
         return false;
       }
       o.output.format = *format;
       return true;
     }},
    {"--no-headers", nullptr, nullptr, OptionKind::Flag, nullptr, nullptr,
     "no heading line (csv, table); json rows become arrays",
     [](GlobalOptions &o, const std::string &, const std::string &, std::string &) {
       o.output.headings = false;
       return true;
     }},
    {"--sort-by", nullptr, nullptr, OptionKind::Value, "HEADING", nullptr,
     "sort the rows by the column with this heading",
     [](GlobalOptions &o, const std::string &v, const std::string &, std::string &) {
       o.output.sortBy = v;
       return true;
     }},
    {"--where", nullptr, nullptr, OptionKind::Value, "HEADING=PATTERN", nullptr,
     "only the rows whose cell under HEADING matches PATTERN ('*' any text; repeatable)",
     [](GlobalOptions &o, const std::string &v, const std::string &source, std::string &problem) {
       const std::optional<RowFilter> filter = parseRowFilter(v);
       if (!filter) {
         problem = source + ": \"" + v + "\" is not HEADING=PATTERN";
         return false;
       }
       o.output.where.push_back(*filter);
       return true;
     },
     ListOrder::VariableFirst, false},
    {"--watch", nullptr, nullptr, OptionKind::OptionalValue, "[S]", "2",
     "run the command again every S seconds until Ctrl-C; on a terminal in place",
     [](GlobalOptions &o, const std::string &v, const std::string &source, std::string &problem) {
       o.output.watchIntervalMs = kDefaultWatchIntervalMs;
       return v.empty() || applySeconds(o.output.watchIntervalMs, v, source, problem);
     },
     ListOrder::VariableFirst, false},
    {"--connect-timeout", nullptr, "MONCLI_CONNECT_TIMEOUT", OptionKind::Value, "S", "10",
     "seconds to connect to a remote hub",
     [](GlobalOptions &o, const std::string &v, const std::string &source, std::string &problem) {
       return applySeconds(o.settings.connectTimeoutMs, v, source, problem);
     }},
    {"--timeout", nullptr, "MONCLI_TIMEOUT", OptionKind::Value, "S", "60",
     "seconds for one exchange",
     [](GlobalOptions &o, const std::string &v, const std::string &source, std::string &problem) {
       return applySeconds(o.settings.totalTimeoutMs, v, source, problem);
     }},
    {"--max-answer-size", nullptr, "MONCLI_MAX_ANSWER_SIZE", OptionKind::Value, "N", "512M",
     "largest answer accepted, e.g. 64M",
     [](GlobalOptions &o, const std::string &v, const std::string &source, std::string &problem) {
       const std::optional<std::size_t> bytes = parseByteSize(v);
       if (!bytes) {
         problem = source + ": \"" + v + "\" is not a size such as 1048576, 64K, 512M or 1G";
         return false;
       }
       o.settings.maxAnswerBytes = *bytes;
       return true;
     }},
    {"--retries", nullptr, "MONCLI_RETRIES", OptionKind::Value, "N", "2",
     "times a query is asked again when the hub answers 503 (busy), 0 to 10",
     [](GlobalOptions &o, const std::string &v, const std::string &source, std::string &problem) {
       int count = -1;
       const auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), count);
       if (error != std::errc() || end != v.data() + v.size() || count < 0 || count > 10) {
         problem = source + ": \"" + v + "\" is not a number from 0 to 10";
         return false;
       }
       o.settings.retries = count;
       return true;
     }},
    {"--cacert", nullptr, "MONCLI_CACERT", OptionKind::Value, "FILE", nullptr,
     "CA certificates for an https hub",
     [](GlobalOptions &o, const std::string &v, const std::string &, std::string &) {
       o.settings.caCertificates = v;
       return true;
     }},
    // After the default plug-in directory: the variable's, then the options'.
    {"--plugin-dir", nullptr, "MONCLI_PLUGIN_PATH", OptionKind::List, "DIR", nullptr,
     "another plug-in directory (repeatable; ':' between in the variable)",
     [](GlobalOptions &o, const std::string &v, const std::string &, std::string &) {
       o.settings.pluginDirectories.push_back({v, false});
       return true;
     },
     ListOrder::VariableFirst},
    // Before the installed files: the options', then the variable's.
    {"--resource-dir", nullptr, "MONCLI_RESOURCE_PATH", OptionKind::List, "DIR", nullptr,
     "message and resource files (repeatable)",
     [](GlobalOptions &o, const std::string &v, const std::string &, std::string &) {
       o.settings.resourceDirectories.push_back(v);
       return true;
     },
     ListOrder::CommandLineFirst},
    {"--trace", nullptr, nullptr, OptionKind::Value, "SETTINGS", nullptr,
     "trace levels, as RAS1_TRACE (e.g. \"error; unit:*=all\")",
     [](GlobalOptions &o, const std::string &v, const std::string &, std::string &) {
       o.trace = v;
       return true;
     }},
    {"--help", "-h", nullptr, OptionKind::Action, nullptr, nullptr, "this text",
     [](GlobalOptions &o, const std::string &, const std::string &, std::string &) {
       o.help = true;
       return true;
     }},
    {"--version", nullptr, nullptr, OptionKind::Action, nullptr, nullptr, "moncli's version",
     [](GlobalOptions &o, const std::string &, const std::string &, std::string &) {
       o.version = true;
       return true;
     }},
};
constexpr std::size_t kOptionCount = sizeof kGlobalOptions / sizeof kGlobalOptions[0];

// One value of an option and where it came from: the option's name on the
// command line, "PATH:LINE" in the configuration file.
struct SourcedValue {
  std::string value;
  std::string source;
};

// The values of one option from the command line and from the file; the
// variable is read when the option is applied.
struct OptionValues {
  std::vector<SourcedValue> given;
  std::vector<SourcedValue> fromFile;
};
using ValuesByOption = std::vector<OptionValues>; // in the order of kGlobalOptions

bool takesValue(const GlobalOption &option) {
  return option.kind == OptionKind::Value || option.kind == OptionKind::List ||
         option.kind == OptionKind::OptionalValue;
}

// The option's name in the configuration file: its long name without dashes.
std::string configKey(const GlobalOption &option) { return option.name + 2; }

std::size_t indexOf(const GlobalOption &option) {
  return static_cast<std::size_t>(&option - kGlobalOptions);
}

const GlobalOption *optionNamed(const std::string &word) {
  for (const GlobalOption &option : kGlobalOptions)
    if (word == option.name || (option.shortName && word == option.shortName))
      return &option;
  return nullptr;
}

bool looksLikeOption(const std::string &word) { return word.size() > 1 && word[0] == '-'; }

enum class Taken { Option, NotAnOption, Problem };

// The global option at argv[i] and its value, if it is one; i moves past
// its value.
Taken takeGlobalOption(int argc, char **argv, int &i, ValuesByOption &values,
                       std::string &problem) {
  std::string word = argv[i];
  std::optional<std::string> inlineValue;
  const std::size_t equals = word.find('=');
  if (looksLikeOption(word) && equals != std::string::npos) {
    inlineValue = word.substr(equals + 1);
    word.resize(equals);
  }
  const GlobalOption *option = optionNamed(word);
  if (option == nullptr)
    return Taken::NotAnOption;
  std::string value;
  if (!takesValue(*option)) {
    if (inlineValue) {
      problem = word + " takes no value";
      return Taken::Problem;
    }
  } else if (inlineValue) {
    value = *inlineValue;
  } else if (option->kind == OptionKind::OptionalValue) {
    if (i + 1 < argc && argv[i + 1][0] >= '0' && argv[i + 1][0] <= '9')
      value = argv[++i];
  } else if (i + 1 >= argc) {
    problem = word + " needs a value";
    return Taken::Problem;
  } else {
    value = argv[++i];
  }
  values[indexOf(*option)].given.push_back({value, option->name});
  return Taken::Option;
}

// Sorts the words into global options, the command and the command's words.
bool readCommandLine(int argc, char **argv, ValuesByOption &values, GlobalOptions &options,
                     std::string &problem) {
  bool afterDashes = false;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (!afterDashes && word == "--") {
      afterDashes = true;
      continue;
    }
    if (!afterDashes) {
      const Taken taken = takeGlobalOption(argc, argv, i, values, problem);
      if (taken == Taken::Problem)
        return false;
      if (taken == Taken::Option)
        continue;
    }
    if (!options.command.empty()) {
      options.commandWords.push_back(word);
    } else if (!afterDashes && looksLikeOption(word)) {
      const std::string name = word.substr(0, word.find('='));
      problem =
          "unknown option " + name + didYouMean(name, globalOptionWords()) + " (see moncli --help)";
      return false;
    } else {
      options.command = word;
    }
  }
  return true;
}

std::optional<bool> parseBoolean(const std::string &text) {
  const std::string word = lowerCase(text);
  if (word == "yes" || word == "true" || word == "on" || word == "1")
    return true;
  if (word == "no" || word == "false" || word == "off" || word == "0")
    return false;
  return std::nullopt;
}

std::vector<std::string> configKeys() {
  std::vector<std::string> keys;
  for (const GlobalOption &option : kGlobalOptions)
    if (isSetting(option))
      keys.push_back(configKey(option));
  return keys;
}

// One entry of the file into the values of its option.
bool takeConfigEntry(const ConfigEntry &entry, ValuesByOption &values, std::string &problem) {
  const GlobalOption *option = nullptr;
  for (const GlobalOption &candidate : kGlobalOptions)
    if (isSetting(candidate) && entry.key == configKey(candidate))
      option = &candidate;
  if (option == nullptr) {
    problem = entry.where + ": unknown setting \"" + entry.key + "\"" +
              didYouMean(entry.key, configKeys());
    return false;
  }
  OptionValues &slot = values[indexOf(*option)];
  if (option->kind != OptionKind::List && !slot.fromFile.empty()) {
    problem = entry.where + ": " + entry.key + " is set twice (first at " +
              slot.fromFile.front().source + ")";
    return false;
  }
  if (option->kind != OptionKind::Flag) {
    slot.fromFile.push_back({entry.value, entry.where});
    return true;
  }
  const std::optional<bool> on = parseBoolean(entry.value);
  if (!on) {
    problem = entry.where + ": " + entry.key + " takes yes or no, not \"" + entry.value + "\"";
    return false;
  }
  // "no" is recorded too, so that a second line is found; it applies nothing.
  slot.fromFile.push_back({*on ? "yes" : "", entry.where});
  return true;
}

bool readConfigLayer(ValuesByOption &values, std::string &problem) {
  std::vector<ConfigEntry> entries;
  if (!readConfigFile(configFilePath(), entries, problem))
    return false;
  for (const ConfigEntry &entry : entries)
    if (!takeConfigEntry(entry, values, problem))
      return false;
  return true;
}

bool applyAll(const GlobalOption &option, const std::vector<SourcedValue> &values,
              GlobalOptions &options, std::string &problem) {
  for (const SourcedValue &one : values) {
    if (option.kind == OptionKind::Flag && one.value.empty() && one.source != option.name)
      continue; // "no" in the file
    if (option.kind != OptionKind::List) {
      if (!option.apply(options, one.value, one.source, problem))
        return false;
      continue;
    }
    // A list from the variable has ':' between its parts; the file gives
    // one part a line, as the command line one an option.
    const std::vector<std::string> parts = option.variable && one.source == option.variable
                                               ? splitPath(one.value)
                                               : std::vector<std::string>{one.value};
    for (const std::string &part : parts)
      if (!option.apply(options, part, one.source, problem))
        return false;
  }
  return true;
}

// Applies an option's values: the command line's, else the variable's, else
// the file's; a List takes the command line's and the variable's together.
bool applyOption(const GlobalOption &option, const OptionValues &values, GlobalOptions &options,
                 std::string &problem) {
  const std::optional<std::string> variable =
      option.variable ? environmentValue(option.variable) : std::nullopt;
  const std::vector<SourcedValue> fromVariable =
      variable ? std::vector<SourcedValue>{{*variable, option.variable}}
               : std::vector<SourcedValue>{};
  if (values.given.empty() && !variable) {
    if (!values.fromFile.empty())
      options.fromConfigFile.push_back(option.name);
    return applyAll(option, values.fromFile, options, problem);
  }
  if (option.kind != OptionKind::List)
    return applyAll(option, values.given.empty() ? fromVariable : values.given, options, problem);
  if (option.listOrder == ListOrder::VariableFirst)
    return applyAll(option, fromVariable, options, problem) &&
           applyAll(option, values.given, options, problem);
  return applyAll(option, values.given, options, problem) &&
         applyAll(option, fromVariable, options, problem);
}

// text at the help's text column, after a left part of leftWidth
// characters, wrapped at blanks.
std::string wrappedText(std::size_t leftWidth, const std::string &text) {
  constexpr std::size_t kTextColumn = 25;
  constexpr std::size_t kWidth = 79;
  std::string out = leftWidth + 1 < kTextColumn ? std::string(kTextColumn - leftWidth, ' ')
                                                : "\n" + std::string(kTextColumn, ' ');
  std::size_t column = kTextColumn;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find(' ', from);
    if (end == std::string::npos)
      end = text.size();
    const std::size_t length = end - from;
    if (column > kTextColumn && column + 1 + length > kWidth) {
      out += "\n" + std::string(kTextColumn, ' ');
      column = kTextColumn;
    } else if (column > kTextColumn) {
      out += ' ';
      ++column;
    }
    out.append(text, from, length);
    column += length;
    from = end + 1;
  }
  return out + "\n";
}

// "  --hub URL              the remote hub; ... (MONCLI_HUB)", wrapped.
std::string usageLine(const GlobalOption &option) {
  std::string left = std::string("  ") + option.name;
  if (option.shortName)
    left += std::string(", ") + option.shortName;
  if (option.valueName)
    left += std::string(" ") + option.valueName;
  std::string text = option.help;
  if (option.variable || option.defaultText) {
    text += " (";
    if (option.variable)
      text += option.variable;
    if (option.defaultText)
      text += std::string(option.variable ? "; default " : "default ") + option.defaultText;
    text += ")";
  }
  return left + wrappedText(left.size(), text);
}

} // namespace

std::string globalOptionsUsage() {
  std::string usage = "Global options (anywhere before \"--\"; their defaults may also stand in\n"
                      "$XDG_CONFIG_HOME/moncli/config, else ~/.config/moncli/config):\n";
  for (const GlobalOption &option : kGlobalOptions)
    usage += usageLine(option);
  return usage;
}

std::vector<GlobalOptionNames> globalOptionNames() {
  std::vector<GlobalOptionNames> names;
  for (const GlobalOption &option : kGlobalOptions)
    names.push_back({option.name, option.variable, option.shortName,
                     takesValue(option) ? option.valueName : nullptr, option.help,
                     isSetting(option)});
  return names;
}

std::vector<std::string> globalOptionWords() {
  std::vector<std::string> words;
  for (const GlobalOption &option : kGlobalOptions) {
    words.push_back(option.name);
    if (option.shortName)
      words.push_back(option.shortName);
  }
  return words;
}

bool parseGlobalOptions(int argc, char **argv, GlobalOptions &options, std::string &problem) {
  ValuesByOption values(kOptionCount);
  if (!readCommandLine(argc, argv, values, options, problem) || !readConfigLayer(values, problem))
    return false;
  Settings &settings = options.settings;
  settings.databasePath = defaultDatabasePath();
  const std::string exeDir = executableDirectory();
  settings.pluginDirectories.push_back(defaultPluginDirectory(exeDir));
  for (std::size_t n = 0; n < kOptionCount; ++n)
    if (!applyOption(kGlobalOptions[n], values[n], options, problem))
      return false;
  settings.resourceDirectories.push_back(exeDir + "/../" MONCLI_INSTALL_RESOURCE_DIR);
  // A database the file names is the embedded hub's default; only --db or
  // MONCLI_DB choose the embedded hub over the hub of the last login.
  const std::vector<std::string> &fromFile = options.fromConfigFile;
  if (std::find(fromFile.begin(), fromFile.end(), "--db") != fromFile.end())
    settings.databaseChosen = false;
  return true;
}

} // namespace moncli
