// Feeds arbitrary bytes (plain or gzip) to the checker's sequence readers:
// the record counter and reader of the file to check, and the read files'
// block reader and parser, in small blocks.
// They may stop the run on damaged input, but must never crash, read or write
// outside their buffers, or return a length that disagrees with the text.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_util.h"
#include "read_batch.h"
#include "sequence_reader.h"

namespace {

[[noreturn]] void fail(const char *what) { invariant_failed("sequence_reader_fuzz", what); }

// The input as a file in memory, opened by its descriptor's path.
input_file *open_bytes(const uint8_t *data, size_t size, int &fd) {
  fd = memfd_create("reader_input", 0);
  if (fd < 0 || write(fd, data, size) != static_cast<ssize_t>(size)) abort();
  input_file *handle = open_input(("/proc/self/fd/" + std::to_string(fd)).c_str());
  if (!handle) abort();
  handle->source.limit_blocks(64);  // small blocks: lines cross block ends often
  return handle;
}

void read_file_to_check(input_file *handle, bool central_position_mode, text_buffer &sequence, text_buffer &comment,
                        text_buffer &line) {
  int count = number_of_sequences_in_file(handle, "to_check", line);
  for (int f = 0; f < count; f++) {
    int length =
        get_next_sequence_and_comments_for_starters(handle, "to_check", sequence, comment, central_position_mode, line);
    if (length <= 0) break;
    if (strlen(sequence.text) != static_cast<size_t>(length)) fail("sequence length");
    if (memchr(sequence.text, '\n', static_cast<size_t>(length))) fail("line feed in a sequence");
    free(format_comment(comment.text));
  }
}

void read_reads(const std::string &path, bool quality) {
  fastx_block_reader reader(path.c_str(), fastx_rule::per_file, 64);
  if (!reader.open(false)) abort();
  fastx_block_parser parser(fastx_rule::per_file);
  record_block block;
  read_batch batch;
  long long records = 0;
  while (reader.next(block)) {
    if (block.first_record != records) fail("records before a block");
    parse_read_block(block, "reads", quality, 0, parser, batch);
    if (batch.failed) break;
    if (batch.records != block.records) fail("records of a block");
    records += block.records;
    for (const batch_read &r : batch.reads) {
      const char *letters = batch.letters(r, false);
      if (strlen(letters) != static_cast<size_t>(r.length)) fail("read length");
      for (int i = 0; i < r.length; i++)
        if (letters[i] >= 'a' && letters[i] <= 'z') fail("read not upper-cased");
    }
    if (block.file_end) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0] % 4;
  int fd = -1;
  input_file *handle = open_bytes(data + 1, size - 1, fd);
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  // Small initial buffers, so that every growth path is taken.
  text_buffer sequence = allocate_text_buffer(4, "temp_fragment");
  text_buffer comment = allocate_text_buffer(4, "temp_fragment2");
  text_buffer line = allocate_text_buffer(4, "line");
  text_buffer quality = allocate_text_buffer(4, "quality");
  try {
    if (mode < 2) {
      read_file_to_check(handle, mode == 1, sequence, comment, line);
    } else {
      read_reads(path, mode == 3);
    }
  } catch (const fatal_stop &) {
  }
  close_input(handle);
  close(fd);
  free_text_buffer(sequence);
  free_text_buffer(comment);
  free_text_buffer(line);
  free_text_buffer(quality);
  return 0;
}
