// The global options (see global_options.h and settings.h).
#include "global_options.h"

#include <cstring>
#include <optional>
#include <sys/stat.h>

#include "row_filter.h"
#include "watch_loop.h"

#ifndef MONCLI_INSTALL_PLUGIN_DIR
#define MONCLI_INSTALL_PLUGIN_DIR "lib/moncli/plugins"
#endif
#ifndef MONCLI_INSTALL_RESOURCE_DIR
#define MONCLI_INSTALL_RESOURCE_DIR "share/moncli"
#endif

namespace moncli {
namespace {

bool isDirectory(const std::string &path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The installed plug-in directory when there is one, else the build tree's
// lib/ beside bin/, which the plug-ins share with the libraries they use.
PluginDirectory defaultPluginDirectory(const std::string &exeDir) {
  const std::string installed = exeDir + "/../" MONCLI_INSTALL_PLUGIN_DIR;
  if (isDirectory(installed))
    return {installed, false};
  return {exeDir + "/../lib", true};
}

// How an option takes its value.  A Value option wins over its variable; a
// List option adds to a search path, and the variable's list (':' between)
// counts as well.
// An OptionalValue takes "--name=VALUE", or the next word when that begins
// with a digit (no command does), and is given "" otherwise.
enum class OptionKind { Flag, Value, List, OptionalValue };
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
};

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
     "the remote hub; without it the embedded hub",
     [](GlobalOptions &o, const std::string &v, const std::string &, std::string &) {
       o.settings.hubUrl = v;
       return true;
     }},
    {"--db", nullptr, "MONCLI_DB", OptionKind::Value, "PATH",
     "$XDG_DATA_HOME/moncli/hub.db or ~/.local/share/moncli/hub.db", "the embedded hub's database",
     [](GlobalOptions &o, const std::string &v, const std::string &, std::string &) {
       o.settings.databasePath = v;
       return true;
     }},
    {"--output", nullptr, nullptr, OptionKind::Value, "FORMAT", "table", outputFormatNames(),
     [](GlobalOptions &o, const std::string &v, const std::string &, std::string &problem) {
       const std::optional<OutputFormat> format = outputFormatNamed(v);
       if (!format) {
         problem = "--output: \"" + v + "\" is none of " + outputFormatNames();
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
     }},
    {"--watch", nullptr, nullptr, OptionKind::OptionalValue, "[S]", "2",
     "run the command again every S seconds until Ctrl-C; on a terminal in place",
     [](GlobalOptions &o, const std::string &v, const std::string &source, std::string &problem) {
       o.output.watchIntervalMs = kDefaultWatchIntervalMs;
       return v.empty() || applySeconds(o.output.watchIntervalMs, v, source, problem);
     }},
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
    {"--help", "-h", nullptr, OptionKind::Flag, nullptr, nullptr, "this text",
     [](GlobalOptions &o, const std::string &, const std::string &, std::string &) {
       o.help = true;
       return true;
     }},
    {"--version", nullptr, nullptr, OptionKind::Flag, nullptr, nullptr, "moncli's version",
     [](GlobalOptions &o, const std::string &, const std::string &, std::string &) {
       o.version = true;
       return true;
     }},
};
constexpr std::size_t kOptionCount = sizeof kGlobalOptions / sizeof kGlobalOptions[0];

const GlobalOption *optionNamed(const std::string &word) {
  for (const GlobalOption &option : kGlobalOptions)
    if (word == option.name || (option.shortName && word == option.shortName))
      return &option;
  return nullptr;
}

// Applies what the command line gave an option with a variable, and the
// variable's value where it counts.
bool applyWithVariable(const GlobalOption &option, const std::vector<std::string> &given,
                       GlobalOptions &options, std::string &problem) {
  const std::optional<std::string> fromVariable = environmentValue(option.variable);
  auto applyGiven = [&]() {
    for (const std::string &value : given)
      if (!option.apply(options, value, option.name, problem))
        return false;
    return true;
  };
  auto applyVariable = [&]() {
    if (!fromVariable)
      return true;
    if (option.kind != OptionKind::List)
      return option.apply(options, *fromVariable, option.variable, problem);
    for (const std::string &value : splitPath(*fromVariable))
      if (!option.apply(options, value, option.variable, problem))
        return false;
    return true;
  };
  if (option.kind != OptionKind::List)
    return given.empty() ? applyVariable() : applyGiven();
  if (option.listOrder == ListOrder::VariableFirst)
    return applyVariable() && applyGiven();
  return applyGiven() && applyVariable();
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
  constexpr std::size_t kTextColumn = 25;
  constexpr std::size_t kWidth = 79;
  std::string out = left;
  out += left.size() + 1 < kTextColumn ? std::string(kTextColumn - left.size(), ' ')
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

} // namespace

std::string globalOptionsUsage() {
  std::string usage = "Global options (before the command):\n";
  for (const GlobalOption &option : kGlobalOptions)
    usage += usageLine(option);
  return usage;
}

std::vector<GlobalOptionNames> globalOptionNames() {
  std::vector<GlobalOptionNames> names;
  for (const GlobalOption &option : kGlobalOptions)
    names.push_back({option.name, option.variable});
  return names;
}

bool parseGlobalOptions(int argc, char **argv, GlobalOptions &options, std::string &problem) {
  // The command line's values of the options with a variable, applied once
  // the command line is read, since the variable counts only without them.
  std::vector<std::vector<std::string>> given(kOptionCount);
  int i = 1;
  for (; i < argc; ++i) {
    std::string word = argv[i];
    if (word.size() < 2 || word[0] != '-')
      break;
    if (word == "--") {
      ++i;
      break;
    }
    std::optional<std::string> inlineValue;
    const std::size_t equals = word.find('=');
    if (word.compare(0, 2, "--") == 0 && equals != std::string::npos) {
      inlineValue = word.substr(equals + 1);
      word.resize(equals);
    }
    const GlobalOption *option = optionNamed(word);
    if (option == nullptr) {
      problem = "unknown option " + word + " (see moncli --help)";
      return false;
    }
    std::string value;
    if (option->kind == OptionKind::Flag) {
      if (inlineValue) {
        problem = word + " takes no value";
        return false;
      }
    } else if (inlineValue) {
      value = *inlineValue;
    } else if (option->kind == OptionKind::OptionalValue) {
      if (i + 1 < argc && argv[i + 1][0] >= '0' && argv[i + 1][0] <= '9')
        value = argv[++i];
    } else if (i + 1 >= argc) {
      problem = word + " needs a value";
      return false;
    } else {
      value = argv[++i];
    }
    if (option->variable)
      given[static_cast<std::size_t>(option - kGlobalOptions)].push_back(value);
    else if (!option->apply(options, value, word, problem))
      return false;
  }
  options.commandIndex = i < argc ? i : 0;

  Settings &settings = options.settings;
  settings.databasePath = defaultDatabasePath();
  const std::string exeDir = executableDirectory();
  settings.pluginDirectories.push_back(defaultPluginDirectory(exeDir));
  for (std::size_t n = 0; n < kOptionCount; ++n)
    if (kGlobalOptions[n].variable &&
        !applyWithVariable(kGlobalOptions[n], given[n], options, problem))
      return false;
  settings.resourceDirectories.push_back(exeDir + "/../" MONCLI_INSTALL_RESOURCE_DIR);
  return true;
}

} // namespace moncli
