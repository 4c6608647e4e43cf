/*
 * Writes shard files of partial results, reads them back under a checksum, and decides whether a
 * row of them adds up to one whole run. On the writing side everything gathers in one buffer,
 * which flush() both sums and writes, so the sum follows the bytes in file order. The reader goes
 * over its file twice: the constructor sums the whole of it, then bytes() sums again what callers
 * take, and finish() compares the two. Callers must therefore take every byte up to the stored sum
 * before finish(). partial_order carries the next expected read set from one file to the next.
 */
#include "partial_file.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "fatal.h"

namespace {

// 1 MiB: the size of identify_file's reads, the fill at which the writer flushes, and the size of
// the reader's buffer.
constexpr size_t kChunk = 1 << 20;
// A read-set name is a path or shorter.
constexpr size_t kLongestName = 1 << 16;
// The frame's head up to and with the number of settings.
constexpr uint64_t kHeadBytes = 72;

uint32_t add_crc(uint32_t crc, const unsigned char *data, size_t n) {
  while (n > 0) {
    const uInt piece = n > (1u << 30) ? (1u << 30) : static_cast<uInt>(n);
    crc = static_cast<uint32_t>(crc32(crc, data, piece));
    data += piece;
    n -= piece;
  }
  return crc;
}

// Shifts make the result independent of the machine's byte order: 0x0102 with n = 4 gives 02 01 00
// 00. n is at most 8.
void put_le(unsigned char *at, uint64_t v, int n) {
  for (int i = 0; i < n; i++) at[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint64_t get_le(const unsigned char *at, int n) {
  uint64_t v = 0;
  // The cast comes before the shift: a byte promoted to int could not be shifted by 32 or more.
  for (int i = 0; i < n; i++) v |= static_cast<uint64_t>(at[i]) << (8 * i);
  return v;
}

// Reads up to n bytes at `offset`, fewer only at the end of the file; -1 on
// a read error.
ssize_t read_at(int fd, unsigned char *to, size_t n, uint64_t offset) {
  size_t got = 0;
  while (got < n) {
    // pread leaves the descriptor's position alone, so the callers can each name their own offset
    // without seeking. The loop makes a short read mean the end of the file and nothing else.
    const ssize_t r = pread(fd, to + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return static_cast<ssize_t>(got);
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
  // fread returns 0 both at the end and on an error; the flag tells them apart and has to be read
  // before fclose ends the stream.
  const bool failed = ferror(in);
  fclose(in);
  if (failed) fatal(1, "cannot read file %s, exit\n", path);
  return id;
}

// Gives the same identity as identify_file for the same bytes, so partials made either way compare
// equal.
file_identity identify_bytes(const void *data, size_t size) {
  file_identity id;
  id.crc = add_crc(0, static_cast<const unsigned char *>(data), size);
  id.size = size;
  return id;
}

partial_writer::partial_writer(const char *path, const partial_kind &kind, const partial_run &run,
                               const partial_range &range)
    : path_(path) {
  // All 32 bytes go to the file, so the rest must be zero: the reader refuses any other byte after
  // the text. The longest text is 31 characters, leaving one byte for the NUL.
  char version[32] = {};
  check(strlen(run.program_version) < sizeof version, "program version text too long for a partial file");
  strncpy(version, run.program_version, sizeof version - 1);
  if (!out_.open(path)) fatal(1, "cannot open %s for writing partial results, exit\n", path);
  buffer_.reserve(kChunk);
  // The fields up to the number of settings take 8 + 4 + 32 + 8 + 5 * 4 = 72 bytes, kHeadBytes.
  // The reader's constructor takes them in this order, so the two and the constant change
  // together.
  bytes(kind.magic, 8);
  u32(kind.layout);
  bytes(version, sizeof version);
  u64(run.input.size);
  u32(run.input.crc);
  u32(range.first_set);
  u32(range.sets);
  u32(range.sets_in_run);
  u32(static_cast<uint32_t>(run.settings.size()));
  // Just the values are stored, without their descriptions; check_run pairs them with the run's
  // list by position.
  for (const partial_setting &s : run.settings) i64(s.value);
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
  // Data is added whole before the size is looked at, so one large call can take the buffer well
  // past kChunk.
  buffer_.insert(buffer_.end(), p, p + n);
  if (buffer_.size() >= kChunk) flush();
}

void partial_writer::text(const std::string &s) {
  u32(static_cast<uint32_t>(s.size()));
  bytes(s.data(), s.size());
}

void partial_writer::flush() {
  // The sum advances here alone, over exactly the bytes handed to fwrite next.
  crc_ = add_crc(crc_, buffer_.data(), buffer_.size());
  if (fwrite(buffer_.data(), 1, buffer_.size(), out_.stream()) != buffer_.size())
    fatal(1, "cannot write partial results to %s, exit\n", path_);
  buffer_.clear();
}

void partial_writer::finish() {
  // The buffer goes out first so that crc_ covers every byte. The sum itself is then written past
  // the buffer, as it must not count in itself, and close() comes before commit() so that a late
  // write error stops the file from being put in place.
  flush();
  unsigned char b[4];
  put_le(b, crc_, 4);
  if (fwrite(b, 1, 4, out_.stream()) != 4 || !out_.close() || !out_.commit())
    fatal(1, "cannot write partial results to %s, exit\n", path_);
}

partial_reader::partial_reader(const char *path, const partial_kind &kind) : path_(path) {
  fd_ = ::open(path, O_RDONLY | O_CLOEXEC);
  // EMFILE is this process's own limit, which make_room may have been unable to raise far enough,
  // so the message gives the limit in force.
  if (fd_ < 0 && errno == EMFILE) {
    struct rlimit limit;
    getrlimit(RLIMIT_NOFILE, &limit);
    fatal(1, "cannot open partial file %s: a merge keeps every partial open, and this system lets a process open %llu "
             "files at once, exit\n",
          path, static_cast<unsigned long long>(limit.rlim_cur));
  }
  if (fd_ < 0) fatal(1, "cannot open partial file %s, exit\n", path);
  // A fatal handler that throws (tests, fuzzing) leaves the constructor
  // without the destructor: the descriptor is closed on the way out.
  try {
    // Only a regular file will do: it is read at chosen offsets, and more than once.
    struct stat st;
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))
      fatal(1, "%s is not a partial file of this program, exit\n", path);
    // Magic and layout are looked at before the long pass over the file, so a foreign file or
    // another layout gets its own message rather than a checksum one. Under 8 bytes the file is
    // foreign; with the right magic but 8 to 11 bytes it is truncated.
    unsigned char start[12];
    const ssize_t n = read_at(fd_, start, sizeof start, 0);
    if (n < 0) fatal(1, "cannot read partial file %s, exit\n", path);
    if (n < 8 || memcmp(start, kind.magic, 8) != 0) fatal(1, "%s is not a partial file of this program, exit\n", path);
    if (n < 12) fatal(1, "partial file %s is truncated, exit\n", path);
    const uint32_t layout = static_cast<uint32_t>(get_le(start + 8, 4));
    if (layout < kind.layout)
      fatal(1,
            "partial file %s has layout version %u, from an older version of this program, which reads version %u: "
            "run its shard again, exit\n",
            path, layout, kind.layout);
    if (layout != kind.layout)
      fatal(1, "partial file %s has layout version %u, this program reads version %u, exit\n", path, layout,
            kind.layout);

    // The sum of the whole file as it is now, before any field is believed:
    // the last four bytes read are the stored sum, the bytes before them summed.
    buffer_.resize(kChunk);
    size_t held = 0;
    // The end is not known in advance, so the last four bytes seen are held back from the sum each
    // time round. A file of 100 bytes: the first read sums 96 and holds 4, the next read at offset
    // 96 + 4 gets 0 and ends the loop.
    for (;;) {
      const ssize_t r = read_at(fd_, buffer_.data() + held, buffer_.size() - held, length_ + held);
      if (r < 0) fatal(1, "cannot read partial file %s, exit\n", path);
      if (r == 0) break;
      const size_t total = held + static_cast<size_t>(r);
      held = total < 4 ? total : 4;
      crc_ = add_crc(crc_, buffer_.data(), total - held);
      length_ += total - held;
      // memmove, because the ranges can overlap: with 4 bytes held and 2 new ones, bytes 2 to 5
      // move to 0 to 3.
      memmove(buffer_.data(), buffer_.data() + total - held, held);
    }
    // At least 76 bytes also means that four bytes are held, and that length_ - kHeadBytes - 4
    // below cannot wrap.
    if (length_ + held < kHeadBytes + 4) fatal(1, "partial file %s is truncated, exit\n", path);
    sum_ = static_cast<uint32_t>(get_le(buffer_.data(), 4));
    length_ += 4;
    if (crc_ != sum_) corrupt("checksum mismatch");
    // From here crc_ sums what bytes() hands out. Nothing counts as buffered yet, so the first
    // read starts again at offset 0.
    crc_ = 0;

    // Magic and layout were checked above, but they are taken again so that the second sum covers
    // them too; finish() would fail without them.
    char magic[8];
    bytes(magic, sizeof magic);
    u32();
    bytes(program_version_, sizeof program_version_);
    const size_t text = strnlen(program_version_, sizeof program_version_);
    // check_run uses strcmp on this text, which needs a NUL within the 32 bytes.
    if (text == sizeof program_version_) corrupt("program version");
    for (size_t i = text; i < sizeof program_version_; i++)
      if (program_version_[i] != '\0') corrupt("program version");
    input_.size = u64();
    input_.crc = u32();
    range_.first_set = u32();
    range_.sets = u32();
    range_.sets_in_run = u32();
    const uint32_t settings = u32();
    // The count is held against the bytes present before the loop uses it: a file of 100 bytes has
    // room for (100 - 72 - 4) / 8 = 3 settings.
    if (settings > (length_ - kHeadBytes - 4) / 8) fatal(1, "partial file %s is truncated, exit\n", path);
    for (uint32_t i = 0; i < settings; i++) settings_.push_back(i64());
  } catch (...) {
    ::close(fd_);
    throw;
  }
}

partial_reader::~partial_reader() { ::close(fd_); }

void partial_reader::check_run(const partial_run &run) const {
  if (strcmp(program_version_, run.program_version) != 0) partial_mismatch(path_, "the program version");
  if (!(input_ == run.input)) partial_mismatch(path_, run.input_name);
  // The list changes only along with the layout version, which was checked at opening, so another
  // count is reported as damage and not as a different run.
  if (settings_.size() != run.settings.size()) corrupt("settings");
  for (size_t i = 0; i < settings_.size(); i++)
    if (settings_[i] != run.settings[i].value) partial_mismatch(path_, run.settings[i].what);
}

// Called once the buffer is used up. It stops four bytes before the end, so the stored sum is
// never handed out as data.
void partial_reader::refill() {
  const uint64_t offset = buffer_at_ + filled_;
  const uint64_t body = length_ - 4;
  if (offset >= body) fatal(1, "partial file %s is truncated, exit\n", path_);
  if (buffer_.size() < kChunk) buffer_.resize(kChunk);
  const size_t want = body - offset < buffer_.size() ? static_cast<size_t>(body - offset) : buffer_.size();
  const ssize_t got = read_at(fd_, buffer_.data(), want, offset);
  if (got < 0) fatal(1, "cannot read partial file %s, exit\n", path_);
  // length_ was measured at opening, so fewer bytes now mean that the file has shrunk since.
  if (static_cast<size_t>(got) < want) changed();
  buffer_at_ = offset;
  at_ = 0;
  filled_ = want;
}

void partial_reader::bytes(void *data, size_t n) {
  unsigned char *to = static_cast<unsigned char *>(data);
  while (n > 0) {
    // A value may straddle two buffers; it is then copied in parts, and each part is summed as it
    // is taken.
    if (at_ == filled_) refill();
    size_t take = filled_ - at_;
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

std::string partial_reader::text(size_t longest, const char *what) {
  const uint32_t n = u32();
  // Both limits are tested before the string is allocated, so a damaged length cannot ask for up
  // to 4 GiB. The subtraction cannot wrap, as reading stops at the stored sum.
  if (n > longest) corrupt(what);
  if (n > length_ - 4 - (buffer_at_ + at_)) fatal(1, "partial file %s is truncated, exit\n", path_);
  std::string s(n, '\0');
  bytes(&s[0], n);
  return s;
}

void partial_reader::expect_length(uint64_t records, uint64_t record_bytes) const {
  const uint64_t at = buffer_at_ + at_, body = length_ - 4;
  const uint64_t room = at > body ? 0 : body - at;
  // Divides rather than multiplies, since a huge count could overflow the product. With 100 bytes
  // left and records of 24, 5 records are too many (truncated), and 4 make 96, not 100 (corrupt).
  if (at > body || (record_bytes != 0 && records > room / record_bytes))
    fatal(1, "partial file %s is truncated, exit\n", path_);
  if (records == 0 && record_bytes == 0) return;
  if (room != records * record_bytes) corrupt("length");
}

void partial_reader::pause() {
  // Bytes buffered but not taken are dropped, and buffer_at_ moves to the first of them so that
  // refill() reads them again. They are not in crc_ yet, so none is summed twice.
  buffer_at_ += at_;
  at_ = filled_ = 0;
  // The swap gives the memory back, where clear() would keep the capacity: a merge holds many
  // readers open at once.
  std::vector<unsigned char>().swap(buffer_);
}

void partial_reader::finish() {
  if (buffer_at_ + at_ != length_ - 4) corrupt("length");
  // Asks for five bytes where four should be left, so that a file that has grown shows too.
  unsigned char tail[5];
  const ssize_t n = read_at(fd_, tail, sizeof tail, length_ - 4);
  if (n < 0) fatal(1, "cannot read partial file %s, exit\n", path_);
  if (n != 4 || static_cast<uint32_t>(get_le(tail, 4)) != sum_ || crc_ != sum_) changed();
  pause();
}

void partial_reader::corrupt(const char *what) const {
  fatal(1, "partial file %s is corrupt (%s), exit\n", path_, what);
}

void partial_reader::changed() const { fatal(1, "partial file %s changed while it was read, exit\n", path_); }

void partial_mismatch(const char *path, const char *what) {
  fatal(1, "partial file %s does not belong to this run: %s differs, exit\n", path, what);
}

void partial_order::check(const partial_reader &partial) {
  const partial_range &h = partial.range();
  // The order matters: first_set is known to lie within the run before it is subtracted, so the
  // unsigned arithmetic cannot wrap. In a run of 10, a shard starting at 8 can hold at most 3
  // sets. The bound of INT_MAX lets partial_merge return the count as an int.
  if (h.sets == 0 || h.first_set == 0 || h.sets_in_run > INT_MAX || h.first_set - 1 > h.sets_in_run ||
      h.sets > h.sets_in_run - (h.first_set - 1))
    partial.corrupt("read-set range");
  // next_ is 1 for the first partial only, as each one adds at least one set; that partial fixes
  // the run's size for the rest.
  if (next_ == 1) sets_in_run_ = h.sets_in_run;
  if (h.sets_in_run != sets_in_run_)
    fatal(1, "partial file %s belongs to a run of %u read sets, the partials before it to a run of %u, exit\n",
          partial.path(), h.sets_in_run, sets_in_run_);
  // One comparison catches gaps, overlaps, repeats and a wrong order: after sets 1 to 4, only a
  // partial starting at 5 passes.
  if (h.first_set != next_)
    fatal(1, "partial file %s holds read sets %u to %u, but read set %u comes next, exit\n", partial.path(),
          h.first_set, h.first_set + h.sets - 1, next_);
  next_ += h.sets;
}

void partial_order::finish() const {
  if (next_ - 1 != sets_in_run_)
    fatal(1, "the partial files end with read set %u of a run of %u read sets, exit\n", next_ - 1, sets_in_run_);
}

void partial_merge::make_room(int count) {
  // Standard streams, the inputs and the results need a few more.
  const rlim_t wanted = static_cast<rlim_t>(count) + 64;
  struct rlimit limit;
  // Nothing is reported when the limit cannot be read or raised; the reader's constructor ends the
  // run if a file then fails to open.
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= wanted) return;
  // The soft limit can go no higher than the hard one: 1000 partials want 1064, but under a hard
  // limit of 512 they get 512.
  limit.rlim_cur = limit.rlim_max != RLIM_INFINITY && limit.rlim_max < wanted ? limit.rlim_max : wanted;
  setrlimit(RLIMIT_NOFILE, &limit);
}

namespace {

// A decimal number of read sets; -1 when the text is none, LLONG_MAX when
// it is beyond any count.
long long read_set_number(const char *text) {
  // strtoll would accept leading blanks and a sign; asking for a digit first refuses those and the
  // empty text.
  if (*text < '0' || *text > '9') return -1;
  // strtoll sets errno when out of range but does not clear it, so an older ERANGE must not
  // linger.
  errno = 0;
  char *end;
  const long long v = strtoll(text, &end, 10);
  if (*end != '\0') return -1;
  return errno == ERANGE ? LLONG_MAX : v;
}

// Out-of-range numbers become 0, which for sets_in_run also means "not given"; check() therefore
// tests the numbers as given first.
int within_int(long long v) { return v < 0 || v > INT_MAX ? 0 : static_cast<int>(v); }

}  // namespace

bool shard_options::take(const char *word, const usage_errors &errors) {
  const char *value;
  if ((value = errors.word_value(word, "partial", "FILE"))) {
    partial = value;
    printf(" Will write partial results in file: %s\n", value);
  } else if ((value = errors.word_value(word, "first-set", "N"))) {
    errors.require_whole_number("--first-set", value);
    first_set_text_ = value;
    first_set_given_ = read_set_number(value);
    first_set = within_int(first_set_given_);
  } else if ((value = errors.word_value(word, "sets-in-run", "N"))) {
    errors.require_whole_number("--sets-in-run", value);
    sets_in_run_text_ = value;
    sets_in_run_given_ = read_set_number(value);
    sets_in_run = within_int(sets_in_run_given_);
  } else {
    return false;
  }
  return true;
}

void shard_options::check(int sets) const {
  // Without --partial the other two must hold their defaults, 1 and 0, whether given or not.
  if (!partial) {
    if (first_set_given_ != 1 || sets_in_run_given_ != 0)
      fatal(1, "--first-set and --sets-in-run describe a shard of a run, whose results go to --partial, exit\n");
    return;
  }
  if (first_set_given_ < 1) fatal(1, "--first-set needs a read-set number of 1 or more, exit\n");
  if (sets_in_run_given_ < 0) fatal(1, "--sets-in-run needs a number of read sets, exit\n");
  if (sets == 0) fatal(1, "--partial needs at least one read file, exit\n");
  // The run's read sets are counted in an int.
  if (first_set_given_ > static_cast<long long>(INT_MAX) - sets + 1)
    fatal(1, "--first-set=%s: the shard's last read set would be beyond read set %d, the last a run can have, exit\n",
          first_set_text_, INT_MAX);
  if (sets_in_run_given_ > INT_MAX)
    fatal(1, "--sets-in-run=%s: a run has at most %d read sets, exit\n", sets_in_run_text_, INT_MAX);
  // The tests above keep first_set - 1 + sets within an int. With --first-set=5 and 4 read files
  // the last set is 8, so --sets-in-run=7 is refused; 0 leaves the run ending at 8.
  if (sets_in_run != 0 && sets_in_run < first_set - 1 + sets)
    fatal(1, "--sets-in-run=%d: the shard's last read set is read set %d, exit\n", sets_in_run,
          first_set - 1 + sets);
}

void write_read_set_names(partial_writer &out, const char *const *names, uint32_t sets) {
  // No count is written: the reader relies on range.sets from the head, so `sets` must equal it.
  for (uint32_t s = 0; s < sets; s++) out.text(names[s]);
}

void read_read_set_names(partial_reader &in, std::vector<std::string> &names) {
  const partial_range &range = in.range();
  // Read first, so that a count of read sets beyond the file's bytes ends
  // as a truncated file before anything is sized by it.
  std::vector<std::string> read;
  for (uint32_t s = 0; s < range.sets; s++) {
    read.push_back(in.text(kLongestName, "read-set name"));
    // The writer takes names from C strings, which hold no NUL inside, so one found here is
    // damage.
    if (read.back().find('\0') != std::string::npos) in.corrupt("read-set name");
  }
  // Needs first_set of 1 or more, which partial_order::check ensures; partial_merge calls it
  // before check_own. A shard of 3 sets from 5 fills names[4] to names[6], and a longer list is
  // not cut.
  const size_t end = static_cast<size_t>(range.first_set) - 1 + range.sets;
  if (names.size() < end) names.resize(end);
  for (uint32_t s = 0; s < range.sets; s++) names[range.first_set - 1 + s] = std::move(read[s]);
}
