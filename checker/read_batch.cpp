#include "read_batch.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Room for `bytes` more bytes after `used`, growing by doubling.
char *room(std::vector<char> &buffer, size_t used, size_t bytes) {
  if (buffer.size() < used + bytes) buffer.resize(std::max(buffer.size() * 2, used + bytes));
  return buffer.data() + used;
}

void upper_case(char *text, size_t length) {
  for (size_t i = 0; i < length; i++)
    if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 'a' + 'A');
}

// Ends the batch with the formatted message.
void fail(read_batch &batch, const char *format, ...) __attribute__((format(printf, 2, 3)));
void fail(read_batch &batch, const char *format, ...) {
  char message[4096];
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof message, format, args);
  va_end(args);
  batch.failed = true;
  batch.failure = {1, message};
}

}  // namespace

void read_batch::clear() {
  text_used = qualities_used = 0;
  reads.clear();
  accepted.clear();
  last = failed = false;
}

void parse_read_block(const record_block &block, const char *name, bool quality, int k, fastx_block_parser &parser,
                      read_batch &batch) {
  batch.clear();
  batch.records = 0;
  parser.start(block);
  const bool fastq = block.format == fastx_format::fastq;
  quality = quality && fastq;
  fastx_record r;
  for (;;) {
    const bool more = parser.next(r);
    // Lines that belong to no record are lost reads, not something to skip.
    if (fastq && parser.stray_lines())
      return fail(batch, "error while reading %s: lines after record %lld belong to no record, exit\n", name,
                  more ? r.number - 1 : block.first_record + block.records);
    if (!more) {
      // The byte source's damage, after the whole records before it.
      if (block.failed) fail(batch, "error while reading %s: %s, exit\n", name, block.failure.c_str());
      return;
    }
    if (r.nul) return fail(batch, "error while reading %s: NUL byte in a line, exit\n", name);
    if (fastq) {
      // A record without its separator or its quality is a truncated file.
      if (!r.separator || (r.quality_lines == 0 && r.length > 0)) {
        if (r.number == block.first_record + block.records && block.file_end)
          return fail(batch, "error while reading %s: last record cut short, exit\n", name);
        return fail(batch, "error while reading %s: record %lld cut short, exit\n", name, r.number);
      }
      // Quality lines that do not add up to the read: a line was short.
      if (quality && (r.quality_length < r.length || (r.quality_lines > 1 && r.quality_length != r.length)))
        return fail(batch, "read %lld of %s has a quality line shorter than its sequence, exit\n", r.number, name);
    }
    batch.records++;
    if (r.length < static_cast<size_t>(k) || r.length > 0x7fffffff) continue;
    const size_t n = r.length;
    char *letters = room(batch.text, batch.text_used, 2 * n + 2);
    memcpy(letters, r.letters, n);
    upper_case(letters, n);
    letters[n] = '\0';
    letters[2 * n + 1] = '\0';
    batch.reads.push_back({batch.text_used, batch.qualities_used, static_cast<int>(n)});
    batch.text_used += 2 * n + 2;
    if (quality && n > 0) {
      memcpy(room(batch.qualities, batch.qualities_used, 2 * n), r.quality, n);
      batch.qualities_used += 2 * n;
    }
  }
}
