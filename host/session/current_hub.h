/*
 * Which hub a command goes to: the one --hub or MONCLI_HUB names; else,
 * unless --db or MONCLI_DB chose the embedded hub, the hub that the last
 * login made current; else the embedded hub.  A logout of the current hub
 * makes none current.
 */
#ifndef MONCLI_CURRENT_HUB_H
#define MONCLI_CURRENT_HUB_H

#include <string>

#include "settings.h"

namespace moncli {

enum class HubSource {
  Named,    // --hub or MONCLI_HUB
  Login,    // the current hub of the session file
  Embedded, // none: the embedded hub
};

struct ChosenHub {
  std::string hub; // as named, or the current hub's identity; "" for the embedded hub
  HubSource source = HubSource::Embedded;
};

// The hub of this run.  False, with problem set, when the session file that
// says which hub is current is refused or cannot be read.
bool chooseHub(const Settings &settings, ChosenHub &chosen, std::string &problem);

// settings with hubUrl set to the hub of this run (chooseHub).
bool applyCurrentHub(Settings &settings, std::string &problem);

} // namespace moncli

#endif
