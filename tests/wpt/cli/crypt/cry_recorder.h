// Stands in front of the cryptographic library in this test executable:
// every CRY_* call of the plug-in comes here first, is recorded, and either
// goes on to the real libcry or is answered as the test scripted.
#ifndef TESTS_CLI_CRYPT_CRY_RECORDER_H
#define TESTS_CLI_CRYPT_CRY_RECORDER_H

#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct CryCall {
  std::string routine; // "CRY_Encrypt" or "CRY_Decrypt"
  std::string input;   // length bytes of the input
  int32_t length;
  bool resultEmptyOnEntry;                               // *output null and *outputLength 0
  std::optional<std::string> keySelection, keyQualifier; // CRY_Encrypt only; nullopt: null
  int result;
  const char *handedOver; // the result pointer after the call
};

struct CryRecorder {
  // Scripts for the next calls; when both are unset the real library answers.
  std::optional<int> failWith;            // returned, with a bogus pointer left behind
  std::optional<std::string> succeedWith; // handed over unterminated, exactly these bytes

  std::vector<CryCall> calls;
  std::vector<const char *> freed; // arguments of CRY_Free, in order

  static CryRecorder &get();
  static void reset();
};

} // namespace testing_support

#endif
