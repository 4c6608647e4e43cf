/*
 * Compares what a read file's name suggests with what its bytes show, to word warnings and
 * messages. Two tests search the whole name for marks, while the format warning rests on the
 * extension alone. A file named .gz is judged by known signatures first, then by its control
 * bytes.
 */
#include "read_file_names.h"

#include <cstdio>
#include <cstring>

#include "progress_line.h"

// The marks match anywhere in the path, folders included: "txt/reads.fa" passes.
bool fastq_file_name(const char *name) { return strstr(name, "fastq") || strstr(name, "fq") || strstr(name, "txt"); }

bool marked_read_file_name(const char *name) {
  return fastq_file_name(name) || strstr(name, "fa") || strstr(name, "fasta") || strstr(name, "fna");
}

bool has_extension(const char *name) {
  const char *slash = strrchr(name, '/');
  const char *base = slash ? slash + 1 : name;
  // The search starts after the first character, so ".fastq" has no extension; testing base[0]
  // keeps it inside the string when the path ends in '/'.
  return base[0] && strchr(base + 1, '.') != nullptr;
}

// The format the extension of a name says, .gz aside; unknown for others.
static fastx_format named_format(const char *name) {
  if (!has_extension(name)) return fastx_format::unknown;
  std::string base = strrchr(name, '/') ? strrchr(name, '/') + 1 : name;
  if (base.size() > 3 && base.compare(base.size() - 3, 3, ".gz") == 0) base.resize(base.size() - 3);
  const size_t dot = base.rfind('.');
  if (dot == std::string::npos || dot == 0) return fastx_format::unknown;
  const std::string extension = base.substr(dot + 1);
  for (const char *e : {"fa", "fasta", "fna"})
    if (extension == e) return fastx_format::fasta;
  for (const char *e : {"fq", "fastq", "txt"})
    if (extension == e) return fastx_format::fastq;
  return fastx_format::unknown;
}

void warn_of_named_format(const char *name, fastx_format read) {
  const fastx_format named = named_format(name);
  if (read != fastx_format::unknown && named != fastx_format::unknown && named != read)
    write_message(stderr, "warning: %s is named as a %s file but holds %s: read as %s\n", name, format_name(named),
                  format_name(read), format_name(read));
}

const char *not_gzip_look(const char *name, const std::string &first_bytes) {
  const size_t n = strlen(name);
  if (n < 3 || strcmp(name + n - 3, ".gz") != 0) return nullptr;
  const std::string &b = first_bytes;
  if (b.compare(0, 3, "BZh") == 0) return "bzip2 data";
  if (b.compare(0, 4, "\x28\xb5\x2f\xfd") == 0) return "zstd data";
  // The length is given because the signature ends in a zero byte, and the literal is split so
  // that the 7 is not read as part of the hex escape.
  if (b.compare(0, 6, "\xfd" "7zXZ\0", 6) == 0) return "xz data";
  return holds_binary(b) ? "binary data" : "plain text";
}

bool holds_binary(const std::string &bytes) {
  for (char c : bytes) {
    const unsigned char u = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass, so UTF-8 text does not count as binary; as plain char they could be
    // negative and fall below 0x20.
    if (u < 0x20 && c != '\n' && c != '\r' && c != '\t') return true;
  }
  return false;
}

std::string shown_byte(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  char text[16];
  if (u >= 0x20 && u < 0x7f)
    snprintf(text, sizeof text, "'%c'", c);
  else
    snprintf(text, sizeof text, "byte 0x%02x", u);
  return text;
}
