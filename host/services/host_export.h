/*
 * The host compiles with hidden visibility; the routines that plug-ins
 * resolve from the executable are marked with MONCLI_EXPORT so that they,
 * and only they, are in its dynamic symbol table.
 */
#ifndef MONCLI_HOST_EXPORT_H
#define MONCLI_HOST_EXPORT_H

#define MONCLI_EXPORT __attribute__((visibility("default")))

#endif
