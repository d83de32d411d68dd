// Test helper: runs standard input through CRY_Encrypt or CRY_Decrypt and
// writes the result to standard output; the exit status is the library's
// result code (64 for a usage error).  Lets programs in other languages
// drive the library without loading it.
#include <stdio.h>
#include <string.h>

#include <iostream>
#include <iterator>
#include <string>

#include "cry.h"

int main(int argc, char **argv) {
  const bool encrypting = argc == 2 && strcmp(argv[1], "encrypt") == 0;
  if (argc != 2 || (!encrypting && strcmp(argv[1], "decrypt") != 0)) {
    fprintf(stderr, "usage: cry_filter encrypt|decrypt <input >output\n");
    return 64;
  }
  const std::string input((std::istreambuf_iterator<char>(std::cin)),
                          std::istreambuf_iterator<char>());
  char *out = nullptr;
  uint32_t length = 0;
  const int32_t inputLength = static_cast<int32_t>(input.size());
  const int code = encrypting
                       ? CRY_Encrypt(input.data(), inputLength, &out, &length, nullptr, nullptr)
                       : CRY_Decrypt(input.data(), inputLength, &out, &length);
  if (code != 0)
    return code;
  const bool written = fwrite(out, 1, length, stdout) == length && fflush(stdout) == 0;
  CRY_Free(out);
  return written ? 0 : 65;
}
