/*
 * Module contents of the command plug-in, as the support library sees them.
 *
 * Adding a command plug-in (CONTRIBUTING.md, "Adding a command plug-in",
 * has the details; wpt/describe/ is built from exactly these steps):
 *
 *  1. Entry list: {"NAME", NAME} in a module file of its own, and a
 *     cnt1entd that hands the module contents to bfhcnmnt.  A plug-in that
 *     links liblistnodes.so names its records after itself (NAMEEntryList,
 *     NAMEModuleContents), never CNT1_entryList or CNT1_moduleContents:
 *     this library is loaded into that plug-in's lookup scope, and the
 *     names below would bind to the plug-in's records.
 *  2. Export list: exports.txt with cnt1entd, the command routine, the
 *     entry list and the module contents; nothing else.
 *  3. CMake: add_command_plugin(NAME EXPORTS exports.txt SOURCES ...), then
 *     target_link_libraries(NAME PUBLIC contracts PRIVATE wpt_cli_support
 *     listnodes ras1 bfh); the folder goes into the top CMakeLists.txt.
 *     wpt_cli_support (the request text, the parsed table, the start and
 *     end of a run, the command-line check against the command's declared
 *     options in wptclicmdline.h, the refusal, the message references) is
 *     static and
 *     hidden: each plug-in has a private copy.  Never compile this
 *     folder's sources into another plug-in.
 *  4. Help and messages: NAME.summary and NAME.usage in
 *     resources/moncli_help.xml.  The usage line is the command's
 *     declaration: moncli refuses (64) any word it does not name, and
 *     hands the command only the words it names.  A command that prints a
 *     table declares it as NAME.table ("FILE KEY KEY ..." of its headings),
 *     so that --sort-by is checked before the first request.  Referenced
 *     messages in
 *     resources/moncli_msg.xml; the command's own texts in
 *     resources/NAMEUsg.xml, listed in resources/CMakeLists.txt, which puts
 *     them in share/moncli where the host finds them by name.
 *     Message ids: 001-059 this utility and listnodes (wptclimessages.h),
 *     060-069 describesystem, 099 the general failure; a new command takes
 *     the next free block of ten (070-079) and names its ids once in a
 *     messages header of its own.
 *  5. A usage error: check the line with wpt::checkCommandLine against
 *     the command's option table, then its values; on a problem leave the
 *     command's own reference in the buffer, 'Y' in processed, and return
 *     CLI_STATUS_USAGE (64, contracts/cli_host.h), which moncli exits with.
 *     Option names must not be those of moncli's global options (they are
 *     moncli's wherever they stand before "--").
 *  6. Tests: a folder tests/wpt/NAME/ with a CMakeLists.txt (picked up by
 *     the glob in tests/wpt/CMakeLists.txt): exports test (check_exports.sh),
 *     end-to-end run, memcheck run.
 *  7. Docs: docs/NAME.md and a section in README.md.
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
