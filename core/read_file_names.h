// What the name of a read file says about its content, and the warnings
// when the content says otherwise. Read files are read by their content:
// names only draw warnings.
#pragma once

#include <string>

#include "fastx_reader.h"

// True when a read-file name marks FASTQ: it contains "fastq", "fq" or "txt".
bool fastq_file_name(const char *name);
// True when it marks FASTA or FASTQ ("fa", "fasta", "fna" or the above).
bool marked_read_file_name(const char *name);
// True when the last part of the path has an extension (a '.' after its
// first character): pipes (/dev/fd/63), /dev/stdin and FIFOs usually have none.
bool has_extension(const char *name);

// "warning: %s is named as a FASTA file but holds FASTQ: read as FASTQ\n"
// on standard error when the extension of a name (.fa, .fasta, .fna; .fq,
// .fastq, .txt; a .gz after it aside) says the other format.
void warn_of_named_format(const char *name, fastx_format read);

// For a file named .gz whose bytes are not gzip: what its first bytes look
// like ("bzip2 data", "zstd data", "xz data", "plain text", "binary data");
// null when the name does not end in .gz.
const char *not_gzip_look(const char *name, const std::string &first_bytes);

// True when the bytes hold a control byte other than tab, CR and LF: no text.
bool holds_binary(const std::string &bytes);

// A byte as a message shows it: 'h', or byte 0x00 when it is not printable.
std::string shown_byte(char c);
