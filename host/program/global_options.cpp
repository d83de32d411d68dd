// The global options (see global_options.h and settings.h).
#include "global_options.h"

#include <cstring>
#include <optional>
#include <sys/stat.h>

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

struct Pending {
  std::optional<std::string> hub, db, connectTimeout, timeout, maxAnswer, cacert;
  std::vector<std::string> pluginDirs, resourceDirs;
};

bool applyNumbers(const Pending &pending, Settings &settings, std::string &problem) {
  struct Seconds {
    const char *option;
    const char *variable;
    const std::optional<std::string> &value;
    long &target;
  };
  const Seconds seconds[] = {
      {"--connect-timeout", "MONCLI_CONNECT_TIMEOUT", pending.connectTimeout,
       settings.connectTimeoutMs},
      {"--timeout", "MONCLI_TIMEOUT", pending.timeout, settings.totalTimeoutMs},
  };
  for (const Seconds &item : seconds) {
    const std::optional<std::string> text =
        item.value ? item.value : environmentValue(item.variable);
    if (!text)
      continue;
    const std::optional<long> ms = parseSeconds(*text);
    if (!ms) {
      problem = std::string(item.value ? item.option : item.variable) + ": \"" + *text +
                "\" is not a number of seconds between 0.001 and 86400";
      return false;
    }
    item.target = *ms;
  }
  const std::optional<std::string> size =
      pending.maxAnswer ? pending.maxAnswer : environmentValue("MONCLI_MAX_ANSWER_SIZE");
  if (size) {
    const std::optional<std::size_t> bytes = parseByteSize(*size);
    if (!bytes) {
      problem = std::string(pending.maxAnswer ? "--max-answer-size" : "MONCLI_MAX_ANSWER_SIZE") +
                ": \"" + *size + "\" is not a size such as 1048576, 64K, 512M or 1G";
      return false;
    }
    settings.maxAnswerBytes = *bytes;
  }
  return true;
}

} // namespace

const char *globalOptionsUsage() {
  return "Global options (before the command):\n"
         "  --hub URL              the remote hub (MONCLI_HUB); without it the embedded hub\n"
         "  --db PATH              the embedded hub's database (MONCLI_DB; default\n"
         "                         $XDG_DATA_HOME/moncli/hub.db or ~/.local/share/moncli/hub.db)\n"
         "  --output FORMAT        table (default), csv or json\n"
         "  --no-headers           no heading line (csv, table); json rows become arrays\n"
         "  --sort-by HEADING      sort the rows by the column with this heading\n"
         "  --connect-timeout S    seconds to connect to a remote hub (MONCLI_CONNECT_TIMEOUT, "
         "10)\n"
         "  --timeout S            seconds for one exchange (MONCLI_TIMEOUT, 60)\n"
         "  --max-answer-size N    largest answer accepted, e.g. 64M (MONCLI_MAX_ANSWER_SIZE, "
         "512M)\n"
         "  --cacert FILE          CA certificates for an https hub (MONCLI_CACERT)\n"
         "  --plugin-dir DIR       another plug-in directory (MONCLI_PLUGIN_PATH, ':' between)\n"
         "  --resource-dir DIR     message and resource files (MONCLI_RESOURCE_PATH)\n"
         "  --trace SETTINGS       trace levels, as RAS1_TRACE (e.g. \"error; unit:*=all\")\n"
         "  --help, --version\n";
}

bool parseGlobalOptions(int argc, char **argv, GlobalOptions &options, std::string &problem) {
  Pending pending;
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
    auto value = [&](std::string &out) {
      if (inlineValue) {
        out = *inlineValue;
        return true;
      }
      if (i + 1 >= argc) {
        problem = word + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    auto flag = [&]() {
      if (inlineValue) {
        problem = word + " takes no value";
        return false;
      }
      return true;
    };
    std::string text;
    if (word == "--help" || word == "-h") {
      if (!flag())
        return false;
      options.help = true;
    } else if (word == "--version") {
      if (!flag())
        return false;
      options.version = true;
    } else if (word == "--no-headers") {
      if (!flag())
        return false;
      options.output.headings = false;
    } else if (word == "--output") {
      if (!value(text))
        return false;
      const std::optional<OutputFormat> format = outputFormatNamed(text);
      if (!format) {
        problem = "--output: \"" + text + "\" is none of table, csv, json";
        return false;
      }
      options.output.format = *format;
    } else if (word == "--sort-by") {
      if (!value(options.output.sortBy))
        return false;
    } else if (word == "--trace") {
      if (!value(options.trace))
        return false;
    } else {
      struct Valued {
        const char *name;
        std::optional<std::string> *single;
        std::vector<std::string> *list;
      };
      const Valued valued[] = {{"--hub", &pending.hub, nullptr},
                               {"--db", &pending.db, nullptr},
                               {"--connect-timeout", &pending.connectTimeout, nullptr},
                               {"--timeout", &pending.timeout, nullptr},
                               {"--max-answer-size", &pending.maxAnswer, nullptr},
                               {"--cacert", &pending.cacert, nullptr},
                               {"--plugin-dir", nullptr, &pending.pluginDirs},
                               {"--resource-dir", nullptr, &pending.resourceDirs}};
      const Valued *match = nullptr;
      for (const Valued &item : valued)
        if (word == item.name)
          match = &item;
      if (match == nullptr) {
        problem = "unknown option " + word + " (see moncli --help)";
        return false;
      }
      if (!value(text))
        return false;
      if (match->single)
        *match->single = text;
      else
        match->list->push_back(text);
    }
  }
  options.commandIndex = i < argc ? i : 0;

  Settings &settings = options.settings;
  settings.hubUrl = pending.hub ? *pending.hub : environmentValue("MONCLI_HUB").value_or("");
  settings.databasePath =
      pending.db ? *pending.db : environmentValue("MONCLI_DB").value_or(defaultDatabasePath());
  settings.caCertificates =
      pending.cacert ? *pending.cacert : environmentValue("MONCLI_CACERT").value_or("");
  if (!applyNumbers(pending, settings, problem))
    return false;

  const std::string exeDir = executableDirectory();
  settings.pluginDirectories.push_back(defaultPluginDirectory(exeDir));
  for (const std::string &dir : splitPath(environmentValue("MONCLI_PLUGIN_PATH").value_or("")))
    settings.pluginDirectories.push_back({dir, false});
  for (const std::string &dir : pending.pluginDirs)
    settings.pluginDirectories.push_back({dir, false});
  settings.resourceDirectories = pending.resourceDirs;
  for (const std::string &dir : splitPath(environmentValue("MONCLI_RESOURCE_PATH").value_or("")))
    settings.resourceDirectories.push_back(dir);
  settings.resourceDirectories.push_back(exeDir + "/../" MONCLI_INSTALL_RESOURCE_DIR);
  return true;
}

} // namespace moncli
