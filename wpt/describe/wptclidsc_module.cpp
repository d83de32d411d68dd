/*
 * Module contents: registers the module "describesystem" and its one command
 * with the support library.  Static data, handed over by address.
 */
#include "wptclidsc.h"

const CNT1_Entry describesystemEntryList[] = {
    {"describesystem", describesystem},
};

const CNT1_Contents describesystemModuleContents = {
    "describesystem",
    describesystemEntryList,
    sizeof describesystemEntryList / sizeof describesystemEntryList[0],
};

void cnt1entd(void) { (void)bfhcnmnt(&describesystemModuleContents, nullptr); }
