// Reads any bytes with the checker's readers: the first byte picks the file to
// check (record counter, then every record, plain or bubble mode) or a read
// file (FASTA or FASTQ reader). Buffers start tiny so that every record makes
// them grow; every text must come back whole and NUL-terminated.
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_util.h"
#include "sequence_reader.h"

namespace {

const char *const kName = "checker_reader_fuzz";

void check(bool ok, const char *what) {
  if (!ok) invariant_failed(kName, what);
}

// A text buffer released however the reading ends.
struct owned_buffer {
  // The two starting bytes hold one letter and its NUL, so a record of two letters already forces
  // a reader to grow the buffer.
  text_buffer b;
  explicit owned_buffer(const char *variable) : b(allocate_text_buffer(2, variable)) {}
  ~owned_buffer() { free_text_buffer(b); }
};

// Closes the file on every way out, including when a reader throws fatal_stop through the fatal
// exit handler.
struct owned_handle {
  gzFile handle;
  explicit owned_handle(const std::string &path) : handle(gzopen(path.c_str(), "rb")) {}
  ~owned_handle() {
    if (handle) gzclose(handle);
  }
};

void check_text(const text_buffer &b, size_t length, const char *what) {
  // The size is tested first, so text[length] is read only when it lies inside the buffer.
  check(length < b.size && b.text[length] == '\0', what);
}

void read_file_to_check(const std::string &path, bool bubbles) {
  owned_handle h(path);
  if (!h.handle) abort();
  // The record reader below takes no handle or path, so both globals are set before it is called;
  // the name points into path, which the caller keeps alive meanwhile.
  file = h.handle;
  file_to_check_name = path.c_str();
  owned_buffer sequence("sequence"), comment("comment"), line("line");
  const int count = number_of_sequences_in_file(file, file_to_check_name, line.b);
  check(count >= 0, "negative record count");
  if (count == 0) return;
  for (int r = 0; r < count; r++) {
    const int length = get_next_sequence_and_comments_for_starters(sequence.b, comment.b, bubbles, line.b);
    check(length >= 0, "negative sequence length");
    // A length of 0 ends the reading even when fewer than count records were seen.
    if (length == 0) break;
    check_text(sequence.b, static_cast<size_t>(length), "sequence not terminated at its length");
    // The NUL at length, checked just above, bounds strlen; equality then rules out an earlier
    // NUL, as "AC", NUL, "GT" with length 5 would give 2.
    check(strlen(sequence.b.text) == static_cast<size_t>(length), "sequence length");
    check(memchr(sequence.b.text, '\n', static_cast<size_t>(length)) == nullptr, "line feed in a sequence");
    char *c = format_comment(comment.b.text);
    free(c);
  }
}

void read_read_file(const std::string &path, bool fastq) {
  owned_handle h(path);
  if (!h.handle) abort();
  owned_buffer read("read"), quality("quality"), line("line");
  for (;;) {
    const int length = fastq ? get_next_sequence_for_fastq(h.handle, path.c_str(), read.b, quality.b, line.b)
                             : get_next_fasta_sequence(h.handle, path.c_str(), read.b, line.b);
    // Only a negative length ends the reads here: 0 is an empty read and the loop goes on.
    if (length < 0) break;
    check(strlen(read.b.text) == static_cast<size_t>(length), "read length");
    for (int i = 0; i < length; i++) check(!(read.b.text[i] >= 'a' && read.b.text[i] <= 'z'), "lower case in a read");
    // Strictly greater, since a read of 4 letters needs 5 bytes of quality with the NUL; the
    // quality text itself is not examined.
    if (fastq) check(quality.b.size > static_cast<size_t>(length), "quality shorter than the read");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const std::string path = write_scratch_file("input", data + 1, size - 1);
  // A fatal stop is an accepted answer to malformed bytes; only a broken invariant aborts.
  try {
    switch (data[0] % 4) {
      case 0: read_file_to_check(path, false); break;
      case 1: read_file_to_check(path, true); break;
      case 2: read_read_file(path, false); break;
      default: read_read_file(path, true); break;
    }
  } catch (const fatal_stop &) {
  }
  // The handle was closed when read_file_to_check returned or threw, so the global must not keep
  // it for the next input.
  file = nullptr;
  return 0;
}
