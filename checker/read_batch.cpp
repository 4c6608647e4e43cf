#include "read_batch.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "fatal.h"

namespace {

// A batch ends after this many letters or reads: small enough that the
// batches in flight stay small, large enough that handing them over costs
// nothing next to mapping them.
constexpr size_t batch_letters = 1 << 18;
constexpr size_t batch_reads = 1 << 12;

// Room for `bytes` more bytes after `used`, growing by doubling.
char *room(std::vector<char> &buffer, size_t used, size_t bytes) {
  if (buffer.size() < used + bytes) buffer.resize(std::max(buffer.size() * 2, used + bytes));
  return buffer.data() + used;
}

// The reader's fatal conditions, thrown back to fill().
[[noreturn]] void throw_read_failure(int status, const char *message) { throw read_failure{status, message}; }

}  // namespace

void read_batch::clear() {
  text_used = qualities_used = 0;
  reads.clear();
  accepted.clear();
  last = failed = false;
}

void read_set_reader::start() {
  fastq_ = quality_ || fastq_file_name(name_);
  read_ = allocate_text_buffer(read_buffer_size, "read");
  quality_text_ = allocate_text_buffer(quality_buffer_size, "quality");
  line_ = allocate_text_buffer(line_buffer_size, "line");
  // A gzip read file is inflated on a thread of its own, beside the mapping.
  file_ = open_input(name_, true);
  if (!file_) fatal(1, "cannot open reads file %s, exit\n", name_);
}

void read_set_reader::close() {
  if (file_) close_input(file_);
  file_ = nullptr;
  free_text_buffer(read_);
  free_text_buffer(quality_text_);
  free_text_buffer(line_);
}

void read_set_reader::fill(read_batch &batch) {
  batch.clear();
  set_thread_fatal_deferral(throw_read_failure);
  try {
    if (!read_.text) start();
    while (batch.text_used < batch_letters && batch.reads.size() < batch_reads) {
      const int length = fastq_ ? get_next_sequence_for_fastq(file_, name_, read_, quality_text_, line_)
                                : get_next_fasta_sequence(file_, name_, read_, line_);
      if (length < 0) {
        batch.last = true;
        break;
      }
      read_number_++;
      // A quality line shorter than its read leaves letters without quality.
      if (quality_ && static_cast<int>(strcspn(quality_text_.text, "\r\n")) < length)
        fatal(1, "read %lld of %s has a quality line shorter than its sequence, exit\n", read_number_, name_);
      if (length < k_) continue;
      const size_t n = static_cast<size_t>(length);
      char *letters = room(batch.text, batch.text_used, 2 * n + 2);
      memcpy(letters, read_.text, n);
      letters[n] = '\0';
      letters[2 * n + 1] = '\0';
      batch.reads.push_back({batch.text_used, batch.qualities_used, length});
      batch.text_used += 2 * n + 2;
      if (quality_) {
        memcpy(room(batch.qualities, batch.qualities_used, 2 * n), quality_text_.text, n);
        batch.qualities_used += 2 * n;
      }
    }
  } catch (read_failure &failure) {
    batch.failed = true;
    batch.failure = std::move(failure);
  }
  set_thread_fatal_deferral(nullptr);
  if (batch.last || batch.failed) close();
}
