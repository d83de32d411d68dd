// --cacert after a builtin command's name (see tls_option.h).
#include "tls_option.h"

namespace moncli {

bool takeCaCertificateOption(const std::string &word, int &i, int argc, char **argv,
                             std::string &file) {
  static const std::string kOption = "--cacert";
  if (word == kOption && i + 1 < argc) {
    file = argv[++i];
    return true;
  }
  if (word.compare(0, kOption.size() + 1, kOption + "=") == 0) {
    file = word.substr(kOption.size() + 1);
    return true;
  }
  return false;
}

} // namespace moncli
