// Feeds arbitrary bytes (plain or gzip) to the checker's sequence readers:
// the file to check through the core reader, compared with the line reader it
// replaced (the same count, records, comments, message and status), and the
// read files' block reader and parser, in small blocks.
// They may stop the run on damaged input, but must never crash, read or write
// outside their buffers, or return a length that disagrees with the text.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "file_to_check.h"
#include "fuzz_util.h"
#include "read_batch.h"
#include "reference_file_to_check.h"
#include "starter_index.h"

namespace {

[[noreturn]] void fail(const char *what) { invariant_failed("sequence_reader_fuzz", what); }

// What a reading gave, and the message and status it ended with, if any.
struct outcome {
  std::string text, message;
  int status = -1;
};

template <class Step>
outcome reading(Step step) {
  outcome result;
  char *data = nullptr;
  size_t size = 0;
  FILE *messages = open_memstream(&data, &size);
  if (!messages) abort();
  FILE *saved = stderr;
  stderr = messages;
  try {
    step(result.text);
  } catch (const fatal_stop &stop) {
    result.status = stop.status;
  }
  stderr = saved;
  fclose(messages);
  result.message.assign(data, size);
  free(data);
  return result;
}

std::string describe(const char *sequence, const char *comment) {
  return std::string(sequence) + "|" + comment + "\n";
}

// The line reader: count, then the records of whole events.
void reference_reading(const std::string &path, bool central, int per_event, std::string &text,
                       reference::text_buffer &sequence, reference::text_buffer &comment,
                       reference::text_buffer &line) {
  using namespace reference;
  input_file *handle = open_input(path.c_str());
  if (!handle) abort();
  handle->source.limit_blocks(64);  // small blocks: lines cross block ends often
  struct closer {
    input_file *handle;
    ~closer() { close_input(handle); }
  } closing{handle};
  const int count = number_of_sequences_in_file(handle, path.c_str(), line);
  text += std::to_string(count) + "\n";
  for (int f = 0; f < count / per_event * per_event; f++) {
    int length = get_next_sequence_and_comments_for_starters(handle, path.c_str(), sequence, comment, central, line);
    if (length <= 0) fatal(1, "file %s: no sequence could be read for record %d, exit\n", path.c_str(), f + 1);
    std::string letters(sequence.text, static_cast<size_t>(length));
    if (central) {
      std::string upper;
      for (char c : letters)
        if (c >= 'A' && c <= 'Z') upper += c;
      letters = upper;
    }
    char *formatted = reference::format_comment(comment.text);
    text += describe(letters.c_str(), formatted);
    free(formatted);
  }
}

void core_reading(const std::string &path, bool central, int per_event, size_t block_bytes, std::string &text) {
  file_to_check file(path.c_str(), block_bytes);
  if (!file.open()) abort();
  const int count = file.read(central);
  text += std::to_string(count) + "\n";
  for (int f = 0; f < count / per_event * per_event; f++) {
    starter *record = file.take(f);
    if (strlen(record->sequence) != static_cast<size_t>(record->length)) fail("sequence length");
    text += describe(record->sequence, record->comment);
    free_starter(record);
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
  static const size_t block_sizes[] = {1, 7, 64, 4096};
  const size_t block_bytes = block_sizes[(data[0] >> 2) % 4];
  const int per_event = 1 << ((data[0] >> 4) % 3);
  const std::string path = write_scratch_file("input", data + 1, size - 1);
  if (mode < 2) {
    // Small initial buffers, so that every growth path of the line reader is taken.
    reference::text_buffer sequence = reference::allocate_text_buffer(4, "temp_fragment");
    reference::text_buffer comment = reference::allocate_text_buffer(4, "temp_fragment2");
    reference::text_buffer line = reference::allocate_text_buffer(4, "line");
    const outcome expected =
        reading([&](std::string &text) { reference_reading(path, mode == 1, per_event, text, sequence, comment, line); });
    const outcome got = reading([&](std::string &text) { core_reading(path, mode == 1, per_event, block_bytes, text); });
    reference::free_text_buffer(sequence);
    reference::free_text_buffer(comment);
    reference::free_text_buffer(line);
    if (got.text != expected.text) fail("records of the file to check");
    if (got.message != expected.message || got.status != expected.status) fail("message of the file to check");
  } else {
    try {
      read_reads(path, mode == 3);
    } catch (const fatal_stop &) {
    }
  }
  return 0;
}
