/*
 * Module contents of the command plug-in, as the support library sees them.
 */
#ifndef WPT_CLI_WPTCLIMODULE_H
#define WPT_CLI_WPTCLIMODULE_H

#include "bfh.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One entry per command: "listnodes" bound to listnodes. */
extern const CNT1_Entry CNT1_entryList[];
/* The module "listnodes" and its entry list. */
extern const CNT1_Contents CNT1_moduleContents;
/* The address of the support library's bfhcnt1h. */
extern const void *const CNT1_ContentsHeader;

/* Hands the module contents to the support library. */
void cnt1entd(void);

#ifdef __cplusplus
}
#endif

#endif
