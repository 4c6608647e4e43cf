#include "file_to_check.h"

#include <cstdlib>
#include <cstring>

#include "fatal.h"
#include "starter_index.h"

namespace {

bool lower_letter(char c) { return c >= 'a' && c <= 'z'; }

char *copy_text(const char *text, size_t length, const char *variable) {
  char *copy = static_cast<char *>(xmalloc(length + 1, variable));
  memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

// Copy of the trailing run of lower-case letters of text.
char *strdup_last_lower(const char *text, size_t length) {
  size_t start = length;
  while (start > 0 && lower_letter(text[start - 1])) start--;
  return copy_text(text + start, length - start, "temp");
}

// Bubble paths: the upper-case letters are mapped on, the lower-case flanks
// are kept apart for the results.
void split_central_path(starter *record, const char *text, size_t length) {
  size_t lead = 0;
  while (lead < length && lower_letter(text[lead])) lead++;
  record->left_extension = copy_text(text, lead, "temp");
  size_t upper = 0;
  for (size_t i = 0; i < length; i++) upper += text[i] >= 'A' && text[i] <= 'Z';
  record->sequence = static_cast<char *>(xmalloc(upper + 1, "temp"));
  size_t n = 0;
  for (size_t i = 0; i < length; i++)
    if (text[i] >= 'A' && text[i] <= 'Z') record->sequence[n++] = text[i];
  record->sequence[n] = '\0';
  record->right_extension = strdup_last_lower(text, length);
}

// A fragment record of the text of a record, without per-read-set results.
starter *new_fragment(const fastx_record &text, bool central_position_mode) {
  starter *record = static_cast<starter *>(xmalloc(sizeof(starter), "all_starters[fragment_id]"));
  if (central_position_mode) {
    split_central_path(record, text.letters, text.length);
  } else {
    record->sequence = copy_text(text.letters, text.length, "all_starters[fragment_id]->sequence");
    for (size_t i = 0; i < text.length; i++)
      if (lower_letter(record->sequence[i])) record->sequence[i] = static_cast<char>(record->sequence[i] - 'a' + 'A');
    record->left_extension = nullptr;
    record->right_extension = nullptr;
  }
  record->length = static_cast<int>(strlen(record->sequence));
  record->comment = format_comment(text.header, text.header_length);
  record->read_coherent = nullptr;
  record->read_coherent_positions = record->sum_quality_per_position = nullptr;
  record->number_mapped_reads = record->quality_figures = record->central_reads = nullptr;
  return record;
}

// The lines 1, 5, 9, ... of a FASTQ file that begin with '@', among the
// lines of a block; `lines`: the lines of the file before it, moved past it.
int fastq_header_lines(const char *text, size_t length, long long &lines) {
  int count = 0;
  for (const char *at = text, *end = text + length; at < end;) {
    if (lines++ % 4 == 0 && *at == '@') count++;
    const char *line_feed = static_cast<const char *>(memchr(at, '\n', static_cast<size_t>(end - at)));
    at = line_feed ? line_feed + 1 : end;
  }
  return count;
}

}  // namespace

file_to_check::file_to_check(const char *path, size_t block_bytes)
    : path_(path), block_bytes_(block_bytes), source_(new byte_source) {}

file_to_check::~file_to_check() { drop_rest(); }

void file_to_check::drop_rest() {
  for (starter *record : records_)
    if (record) free_starter(record);
  std::vector<starter *>().swap(records_);
}

bool file_to_check::open() { return source_->open(path_.c_str()); }

int file_to_check::read(bool central_position_mode) {
  const char *name = path_.c_str();
  if (!source_->rewind()) fatal(1, "error while reading %s: cannot rewind, exit\n", name);
  fastx_block_reader reader(name, fastx_rule::file_to_check, block_bytes_);
  // A gzip file is inflated on a thread of its own, in the byte source's
  // blocks, while this one parses.
  reader.adopt(std::move(source_), std::string(), true);
  fastx_block_parser parser(fastx_rule::file_to_check);
  record_block block;
  char mark = 0;
  long long lines = 0;
  int count = 0;
  while (reader.next(block)) {
    const char *text = block.text.data();
    const size_t length = block.length;
    if (block.first) {
      const char *line_feed = length ? static_cast<const char *>(memchr(text, '\n', length)) : nullptr;
      if (block.failed && !line_feed) fatal(1, "error while reading %s: %s, exit\n", name, block.failure.c_str());
      mark = length ? text[0] : 0;
      // Results of no sequence would pass for results: the run ends here.
      if (length && mark != '>' && mark != '@')
        fatal(1, "Error, read file starts with line %s, witch is not fastq nor fasta format\n",
              std::string(text, line_feed ? line_feed + 1 : text + length).c_str());
    }
    if (length && memchr(text, '\0', length)) fatal(1, "error while reading %s: NUL byte in a line, exit\n", name);
    if (block.failed) fatal(1, "error while reading %s: %s, exit\n", name, block.failure.c_str());
    count += mark == '@' ? fastq_header_lines(text, length, lines) : static_cast<int>(block.records);
    if (!stopped_) take_records(block, parser, central_position_mode);
    if (block.file_end) break;
  }
  stopped_ = true;
  return count;
}

// The records of a block that can be given, up to the first that cannot.
void file_to_check::take_records(const record_block &block, fastx_block_parser &parser,
                                 bool central_position_mode) {
  parser.start(block);
  fastx_record record;
  while (parser.next(record)) {
    if (parser.stray_lines()) break;  // met before this record
    if (record.length == 0 || (record.mark == '@' && !record.separator)) {
      empty_sequence_ = stopped_ = true;
      return;
    }
    records_.push_back(new_fragment(record, central_position_mode));
  }
  if (parser.stray_lines()) {
    stray_line_ = parser.first_stray_line();
    stopped_ = true;
  }
}

starter *file_to_check::take(int f) {
  const size_t i = static_cast<size_t>(f);
  if (i < records_.size()) {
    starter *record = records_[i];
    records_[i] = nullptr;
    return record;
  }
  if (empty_sequence_) fatal(1, "file %s: no sequence could be read for record %d, exit\n", name(), f + 1);
  fatal(1, "could not determine if the file is fasta or fastq in line %s, exit\n", stray_line_.c_str());
}

char *format_comment(const char *header, size_t length) {
  if (length && header[0] == '>') {
    header++;
    length--;
  }
  if (length && header[length - 1] == '\n') length--;
  return copy_text(header, length, "comment");
}
