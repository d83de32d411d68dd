// A library that exports the same module-contents names as the plug-in,
// standing before it in the program's lookup order.
#include "bfh.h"

extern "C" {
static int decoyCommand(int, char **, char **, const char *, int, int *, char *, char *) {
  return 0;
}
extern const CNT1_Entry CNT1_entryList[] = {{"decoy", decoyCommand}};
extern const CNT1_Contents CNT1_moduleContents = {"decoy", CNT1_entryList, 1};
}
