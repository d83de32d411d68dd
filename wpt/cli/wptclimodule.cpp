/*
 * Module contents: registers the module "listnodes" and its one command with
 * the support library.  The records are static data, handed over by address
 * and never changed.
 *
 * The records are reached here through hidden aliases of the exported names,
 * and cnt1entd hands over those: another module loaded beside this one may
 * export the same names, and this module must register its own contents,
 * not whichever definition the dynamic linker finds first.
 */
#include "wptclimodule.h"

#include "wptcliutil.h"

extern "C" {

const CNT1_Entry CNT1_entryList[] = {
    {"listnodes", listnodes},
};

// This module's own names for its records; hidden, so bound here.  The
// alias is a definition, so the array states its size.
__attribute__((visibility("hidden"))) extern const CNT1_Entry
    wptModuleEntries[sizeof CNT1_entryList / sizeof CNT1_entryList[0]]
    __attribute__((alias("CNT1_entryList")));

const CNT1_Contents CNT1_moduleContents = {
    "listnodes",
    wptModuleEntries,
    sizeof CNT1_entryList / sizeof CNT1_entryList[0],
};

__attribute__((visibility("hidden"))) extern const CNT1_Contents wptModuleContents
    __attribute__((alias("CNT1_moduleContents")));
}

const void *const CNT1_ContentsHeader = bfhcnt1h;

void cnt1entd(void) { (void)bfhcnmnt(&wptModuleContents, nullptr); }
