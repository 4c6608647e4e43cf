#include "partial_file.h"

#include <sys/stat.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "fatal.h"

namespace {

constexpr size_t kChunk = 1 << 20;

uint32_t add_crc(uint32_t crc, const unsigned char *data, size_t n) {
  while (n > 0) {
    const uInt piece = n > (1u << 30) ? (1u << 30) : static_cast<uInt>(n);
    crc = static_cast<uint32_t>(crc32(crc, data, piece));
    data += piece;
    n -= piece;
  }
  return crc;
}

void put_le(unsigned char *at, uint64_t v, int n) {
  for (int i = 0; i < n; i++) at[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint64_t get_le(const unsigned char *at, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; i++) v |= static_cast<uint64_t>(at[i]) << (8 * i);
  return v;
}

}  // namespace

file_identity identify_file(const char *path) {
  FILE *in = fopen(path, "rb");
  if (!in) fatal(1, "cannot open file %s, exit\n", path);
  std::vector<unsigned char> chunk(kChunk);
  file_identity id;
  size_t n;
  while ((n = fread(chunk.data(), 1, chunk.size(), in)) > 0) {
    id.crc = add_crc(id.crc, chunk.data(), n);
    id.size += n;
  }
  const bool failed = ferror(in);
  fclose(in);
  if (failed) fatal(1, "cannot read file %s, exit\n", path);
  return id;
}

file_identity identify_bytes(const void *data, size_t size) {
  file_identity id;
  id.crc = add_crc(0, static_cast<const unsigned char *>(data), size);
  id.size = size;
  return id;
}

partial_writer::partial_writer(const char *path, const char magic[8], const partial_head &head) : path_(path) {
  if (!out_.open(path)) fatal(1, "cannot open %s for writing partial results, exit\n", path);
  buffer_.reserve(kChunk);
  bytes(magic, 8);
  u32(head.layout);
  bytes(head.program_version, sizeof head.program_version);
  u64(head.input.size);
  u32(head.input.crc);
  u32(head.first_set);
  u32(head.sets);
  u32(head.sets_in_run);
}

void partial_writer::u32(uint32_t v) {
  unsigned char b[4];
  put_le(b, v, 4);
  bytes(b, 4);
}

void partial_writer::u64(uint64_t v) {
  unsigned char b[8];
  put_le(b, v, 8);
  bytes(b, 8);
}

void partial_writer::bytes(const void *data, size_t n) {
  const unsigned char *p = static_cast<const unsigned char *>(data);
  buffer_.insert(buffer_.end(), p, p + n);
  if (buffer_.size() >= kChunk) flush();
}

void partial_writer::flush() {
  crc_ = add_crc(crc_, buffer_.data(), buffer_.size());
  if (fwrite(buffer_.data(), 1, buffer_.size(), out_.stream()) != buffer_.size())
    fatal(1, "cannot write partial results to %s, exit\n", path_);
  buffer_.clear();
}

void partial_writer::finish() {
  flush();
  unsigned char b[4];
  put_le(b, crc_, 4);
  if (fwrite(b, 1, 4, out_.stream()) != 4 || !out_.close() || !out_.commit())
    fatal(1, "cannot write partial results to %s, exit\n", path_);
}

partial_reader::partial_reader(const char *path, const char magic[8], uint32_t layout)
    : path_(path), in_(fopen(path, "rb"), fclose), buffer_(kChunk) {
  if (!in_) fatal(1, "cannot open partial file %s, exit\n", path);
  struct stat st;
  if (fstat(fileno(in_.get()), &st) != 0 || !S_ISREG(st.st_mode))
    fatal(1, "%s is not a partial file of this program, exit\n", path);
  length_ = static_cast<uint64_t>(st.st_size);
  refill();
  if (filled_ < 8 || memcmp(buffer_.data(), magic, 8) != 0)
    fatal(1, "%s is not a partial file of this program, exit\n", path);
  char found[8];
  bytes(found, 8);
  head_.layout = u32();
  if (head_.layout != layout)
    fatal(1, "partial file %s has layout version %u, this program reads version %u, exit\n", path, head_.layout,
          layout);
  bytes(head_.program_version, sizeof head_.program_version);
  if (head_.program_version[sizeof head_.program_version - 1] != '\0') corrupt("program version");
  head_.input.size = u64();
  head_.input.crc = u32();
  head_.first_set = u32();
  head_.sets = u32();
  head_.sets_in_run = u32();
}

bool partial_reader::refill() {
  // The bytes handed out so far are part of the checked sum; the last four
  // of the file are the sum itself, so they are held back until finish().
  const size_t keep = filled_ - at_;
  memmove(buffer_.data(), buffer_.data() + at_, keep);
  at_ = 0;
  filled_ = keep + fread(buffer_.data() + keep, 1, buffer_.size() - keep, in_.get());
  if (ferror(in_.get())) fatal(1, "cannot read partial file %s, exit\n", path_);
  return filled_ > keep;
}

void partial_reader::bytes(void *data, size_t n) {
  unsigned char *to = static_cast<unsigned char *>(data);
  while (n > 0) {
    // At least four bytes (the sum) must stay behind what is handed out.
    if (filled_ - at_ < 4 + 1 && !refill()) fatal(1, "partial file %s is truncated, exit\n", path_);
    if (filled_ - at_ < 4 + 1) continue;
    size_t take = filled_ - at_ - 4;
    if (take > n) take = n;
    memcpy(to, buffer_.data() + at_, take);
    crc_ = add_crc(crc_, buffer_.data() + at_, take);
    at_ += take;
    to += take;
    n -= take;
  }
}

uint8_t partial_reader::u8() {
  uint8_t v;
  bytes(&v, 1);
  return v;
}

uint32_t partial_reader::u32() {
  unsigned char b[4];
  bytes(b, 4);
  return static_cast<uint32_t>(get_le(b, 4));
}

uint64_t partial_reader::u64() {
  unsigned char b[8];
  bytes(b, 8);
  return get_le(b, 8);
}

void partial_reader::expect_length(uint64_t head_bytes, uint64_t records, uint64_t record_bytes) const {
  const uint64_t room = length_ < head_bytes + 4 ? 0 : length_ - head_bytes - 4;
  if (length_ < head_bytes + 4 || (record_bytes != 0 && records > room / record_bytes))
    fatal(1, "partial file %s is truncated, exit\n", path_);
  if (room != records * record_bytes) corrupt("length");
}

void partial_reader::finish() {
  while (filled_ - at_ < 4 && refill()) {
  }
  if (filled_ - at_ < 4) fatal(1, "partial file %s is truncated, exit\n", path_);
  if (filled_ - at_ > 4 || refill()) corrupt("bytes after the checksum");
  if (static_cast<uint32_t>(get_le(buffer_.data() + at_, 4)) != crc_) corrupt("checksum mismatch");
}

void partial_reader::corrupt(const char *what) const {
  fatal(1, "partial file %s is corrupt (%s), exit\n", path_, what);
}

void partial_mismatch(const char *path, const char *what) {
  fatal(1, "partial file %s does not belong to this run: %s differs, exit\n", path, what);
}

void check_partial_head(const partial_reader &partial, const char *program_version, const file_identity &input,
                        const char *input_name) {
  if (strcmp(partial.head().program_version, program_version) != 0)
    partial_mismatch(partial.path(), "the program version");
  if (!(partial.head().input == input)) partial_mismatch(partial.path(), input_name);
}

void partial_order::check(const partial_reader &partial) {
  const partial_head &h = partial.head();
  if (h.sets == 0 || h.first_set == 0 || h.first_set - 1 > h.sets_in_run || h.sets > h.sets_in_run - (h.first_set - 1))
    partial.corrupt("read-set range");
  if (next_ == 1) sets_in_run_ = h.sets_in_run;
  if (h.sets_in_run != sets_in_run_)
    fatal(1, "partial file %s belongs to a run of %u read sets, the partials before it to a run of %u, exit\n",
          partial.path(), h.sets_in_run, sets_in_run_);
  if (h.first_set != next_)
    fatal(1, "partial file %s holds read sets %u to %u, but read set %u comes next, exit\n", partial.path(),
          h.first_set, h.first_set + h.sets - 1, next_);
  next_ += h.sets;
}

void partial_order::finish() const {
  if (next_ - 1 != sets_in_run_)
    fatal(1, "the partial files end with read set %u of a run of %u read sets, exit\n", next_ - 1, sets_in_run_);
}

namespace {

// The value of "name=value", or null for another word.
const char *word_value(const char *word, const char *name) {
  const size_t n = strlen(name);
  return strncmp(word, name, n) == 0 && word[n] == '=' ? word + n + 1 : nullptr;
}

}  // namespace

bool shard_options::take(const char *word) {
  const char *value;
  if ((value = word_value(word, "partial"))) {
    partial = value;
    printf(" Will write partial results in file: %s\n", value);
  } else if ((value = word_value(word, "first-set"))) {
    first_set = atoi(value);
  } else if ((value = word_value(word, "sets-in-run"))) {
    sets_in_run = atoi(value);
  } else {
    return false;
  }
  return true;
}

void shard_options::check(int sets) const {
  if (!partial) {
    if (first_set != 1 || sets_in_run != 0)
      fatal(1, "--first-set and --sets-in-run describe a shard of a run, whose results go to --partial, exit\n");
    return;
  }
  if (first_set < 1) fatal(1, "--first-set needs a read-set number of 1 or more, exit\n");
  if (sets == 0) fatal(1, "--partial needs at least one read file, exit\n");
  if (sets_in_run != 0 && sets_in_run < first_set - 1 + sets)
    fatal(1, "--sets-in-run=%d: the shard's last read set is read set %d, exit\n", sets_in_run,
          first_set - 1 + sets);
}
