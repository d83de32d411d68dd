/*
 * The rowset parser built on expat instead of pugixml, for the comparison
 * in rowset_parser_bench.cpp only: same table, same rules (first Rowset,
 * its Row elements, cells by position, missing cells empty, DOCTYPE
 * refused), fed to expat in blocks as a stream.
 */
#ifndef BENCH_HOST_EXPAT_ROWSET_H
#define BENCH_HOST_EXPAT_ROWSET_H

// Same contract as parseSoapResponseIntoArray; 0 or a nonzero failure.
int expatRowsetIntoArray(const char *soapResponse, int *rowCount, int columnCount, char ***values);

#endif
