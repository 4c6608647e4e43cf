// Process-wide settings of the checker, written by main before the mapping
// phase and only read afterwards.
#pragma once

extern int number_of_read_sets;  // read files given; read set s is the s-th file
extern int number_of_starters;   // records counted in the file to check
extern bool quality;             // every read-file name marks FASTQ: qualities are used
extern bool silent;              // -s; switched on by main for the mapping phase
extern bool verbose;             // -v; nothing reads it
extern bool standard_fasta;      // -f: FASTA-shaped results
