/*
 * The store's figures for a scrape (metrics.h): its size, the rows of the
 * hub's tables, the sessions alive and the last imports.  Read through
 * connections of their own, not the engine's (whose rules allow no size
 * function) nor a client's: an SQLite store and its credentials file are
 * opened read-only, a PostgreSQL store as the role monhub serve connects
 * as.
 */
#ifndef MONHUB_STORE_FIGURES_H
#define MONHUB_STORE_FIGURES_H

#include "metrics.h"
#include "store_address.h"

namespace monhub {

StoreFiguresReader storeFiguresReader(const StoreAddress &store);

} // namespace monhub

#endif
