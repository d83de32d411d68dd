/*
 * Module contents: registers the module "listnodes" and its one command with
 * the support library.  The records are static data, handed over by address
 * and never changed.
 */
#include "wptclimodule.h"

#include "wptcliutil.h"

const CNT1_Entry CNT1_entryList[] = {
    {"listnodes", listnodes},
};

const CNT1_Contents CNT1_moduleContents = {
    "listnodes",
    CNT1_entryList,
    sizeof CNT1_entryList / sizeof CNT1_entryList[0],
};

const void *const CNT1_ContentsHeader = bfhcnt1h;

void cnt1entd(void) { (void)bfhcnmnt(&CNT1_moduleContents, nullptr); }
