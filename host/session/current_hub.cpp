// Which hub a command goes to (see current_hub.h).
#include "current_hub.h"

#include "session_file.h"

namespace moncli {

bool chooseHub(const Settings &settings, ChosenHub &chosen, std::string &problem) {
  chosen = ChosenHub{};
  if (!settings.hubUrl.empty()) {
    chosen = {settings.hubUrl, HubSource::Named};
    return true;
  }
  // Returns before the session file is read, so a refused or unreadable one cannot stop a run that
  // chose its database.
  if (settings.databaseChosen)
    return true;
  SessionList list;
  switch (readSessions(list, problem)) {
  case SessionFile::Missing:
    return true;
  case SessionFile::Unsafe:
  case SessionFile::Unreadable:
    problem += " (--hub URL or --db PATH name a hub without it)";
    return false;
  case SessionFile::Ok:
    break;
  }
  // With no current hub in the file, chosen keeps the embedded default set at the top.
  if (!list.current.empty())
    chosen = {list.current, HubSource::Login};
  return true;
}

bool applyCurrentHub(Settings &settings, std::string &problem) {
  ChosenHub chosen;
  if (!chooseHub(settings, chosen, problem))
    return false;
  // A failure above leaves settings untouched; once this is set, chooseHub on the same settings
  // reports even a login's hub as Named.
  settings.hubUrl = chosen.hub;
  return true;
}

} // namespace moncli
