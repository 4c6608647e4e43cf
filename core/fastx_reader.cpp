#include "fastx_reader.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr size_t first_look = 4096;  // bytes read at a time up to the first mark

bool white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The length of the line [from, to) without a CR before its end.
size_t content_length(const char *from, const char *to) {
  size_t n = static_cast<size_t>(to - from);
  if (n > 0 && from[n - 1] == '\r') n--;
  return n;
}

}  // namespace

const char *format_name(fastx_format format) { return format == fastx_format::fastq ? "FASTQ" : "FASTA"; }

fastx_block_reader::fastx_block_reader(const char *path, fastx_rule rule, size_t block_bytes)
    : path_(path), rule_(rule), block_bytes_(std::max<size_t>(block_bytes, 1)), source_(new byte_source) {}

bool fastx_block_reader::open(bool read_ahead, int block_threads) {
  read_ahead_ = read_ahead;
  source_->inflate_blocks_on(block_threads);
  const bool opened = path_ == "-" ? source_->open_standard_input(read_ahead) : source_->open(path_.c_str(), read_ahead);
  if (!opened) return false;
  probe();
  return true;
}

void fastx_block_reader::adopt(std::unique_ptr<byte_source> source, const std::string &read, bool read_ahead,
                               int block_threads) {
  read_ahead_ = read_ahead;
  source_ = std::move(source);
  if (read_ahead)
    source_->enable_read_ahead();
  else
    source_->share_inflating(block_threads);
  buffer_.assign(read.begin(), read.end());
  length_ = read.size();
  consumed_ = static_cast<long long>(read.size());
  if (source_->failed()) source_end_ = true;
  probe();
}

// Reads up to the first byte that is not white space.
void fastx_block_reader::probe() {
  opened_ = true;
  compressed_ = source_->compressed();
  struct stat info;
  regular_ = path_ != "-" && stat(path_.c_str(), &info) == 0 && S_ISREG(info.st_mode);
  size_t from = 0;
  for (;;) {
    const char *p = std::find_if(buffer_.data() + from, buffer_.data() + length_, [](char c) { return !white(c); });
    if (p != buffer_.data() + length_) {
      first_mark_ = *p;
      blank_ = false;
      break;
    }
    from = length_;
    if (!refill(first_look)) break;
  }
  if (rule_ == fastx_rule::per_file && (first_mark_ == '>' || first_mark_ == '@'))
    set_format(static_cast<fastx_format>(first_mark_));
}

void fastx_block_reader::set_format(fastx_format format) { format_ = format; }

std::string fastx_block_reader::first_bytes(size_t n) const {
  return std::string(buffer_.data(), std::min(n, length_));
}

void fastx_block_reader::release() {
  if (!regular_ || !source_->is_open() || source_end_) return;
  released_at_ = consumed_;
  source_->close();
}

bool fastx_block_reader::refill(size_t room) {
  if (source_end_) return false;
  if (released_at_ >= 0) {
    // Back to where the file was let go: the bytes before are read again and
    // dropped (a compressed file cannot be entered in the middle).
    const long long skip = released_at_;
    released_at_ = -1;
    if (!source_->open(path_.c_str(), read_ahead_)) {
      source_end_ = true;
      return false;
    }
    std::vector<char> dropped(static_cast<size_t>(std::min<long long>(skip, 1 << 16)) + 1);
    for (long long left = skip; left > 0;) {
      const size_t n = static_cast<size_t>(std::min<long long>(left, static_cast<long long>(dropped.size())));
      const size_t got = source_->read(dropped.data(), n);
      left -= static_cast<long long>(got);
      if (got < n) break;
    }
  }
  if (buffer_.size() < length_ + room) buffer_.resize(length_ + room);
  const size_t got = source_->read(buffer_.data() + length_, room);
  length_ += got;
  consumed_ += static_cast<long long>(got);
  if (got < room) source_end_ = true;
  return got > 0;
}

// Feeds the whole lines after scanned_ to the record structure, noting the
// last boundary.
void fastx_block_reader::scan() {
  if (!lines_) lines_.reset(new fastx_lines(rule_, format_));
  const char *data = buffer_.data();
  while (scanned_ < length_) {
    const char *line = data + scanned_;
    const char *line_feed = static_cast<const char *>(memchr(line, '\n', length_ - scanned_));
    if (!line_feed) {
      if (!source_end_) return;
      // The last line of the file, without line feed.
      const size_t n = content_length(line, data + length_);
      if (lines_->between_records()) {
        cut_ = scanned_;
        records_before_cut_ = records_;
      }
      if (n == 1 && lines_->drops_lone_mark(*line)) {
        // A header mark alone opens no record.
        length_ = scanned_;
        return;
      }
      line_feed = data + length_;
    }
    const size_t n = content_length(line, line_feed);
    if (lines_->between_records()) {
      cut_ = scanned_;
      records_before_cut_ = records_;
    }
    const fastx_lines::role role = lines_->feed(n ? *line : '\n', n);
    if (role == fastx_lines::header) {
      cut_ = scanned_;
      records_before_cut_ = records_;
      records_++;
      if (first_record_format_ == fastx_format::unknown) first_record_format_ = static_cast<fastx_format>(*line);
    }
    scanned_ = std::min(length_, static_cast<size_t>(line_feed - data) + 1);
  }
  if (source_end_ && lines_->between_records()) {
    cut_ = length_;
    records_before_cut_ = records_;
  }
}

bool fastx_block_reader::next(record_block &block) {
  if (done_) return false;
  size_t want = block_bytes_;
  for (;;) {
    if (length_ < want && !source_end_) refill(want - length_);
    scan();
    if (source_end_ || (cut_ > 0 && length_ >= want)) break;
    if (length_ >= want) want = std::max(want * 2, length_ + 1);  // a record longer than a block
  }
  const bool failed = source_->failed();
  size_t cut = cut_;
  long long records = records_before_cut_;
  // The rest, the last record cut short included; on damage, the file to
  // check is given every byte before it too (what the damage hides is told
  // in its order, a NUL byte first).
  if (source_end_ && (!failed || rule_ == fastx_rule::file_to_check)) {
    cut = length_;
    records = records_;
  }
  // The block takes the buffer; the rest moves to the block's old one.
  std::swap(block.text, buffer_);
  const size_t rest = length_ - cut;
  if (buffer_.size() < std::max(rest, block_bytes_)) buffer_.resize(std::max(rest, block_bytes_));
  memcpy(buffer_.data(), block.text.data() + cut, rest);
  block.length = cut;
  block.first_record = records_before_;
  block.records = records;
  block.file_end = source_end_ && (failed || rest == 0);
  block.format = rule_ == fastx_rule::per_file ? format_ : first_record_format_;
  block.first = records_before_ == 0 && !handed_;
  if (block.first) {
    block.head.assign(block.text.data(), std::min<size_t>(64, length_));
    block.blank = blank_;
    block.mark = first_mark_;
    block.compressed = compressed_;
  }
  handed_ = true;
  block.failed = failed && block.file_end;
  block.failure = failed ? source_->failure() : "";
  records_before_ += records;
  records_ -= records;
  length_ = rest;
  scanned_ -= cut;
  cut_ = 0;
  records_before_cut_ = 0;
  if (block.file_end) {
    done_ = true;
    source_->close();
  }
  return true;
}

void fastx_block_parser::start(const record_block &block) {
  lines_.reset(new fastx_lines(rule_, block.format));
  at_ = block.text.data();
  end_ = at_ + block.length;
  number_ = block.first_record;
  open_ = starting_ = stray_ = false;
  stray_line_ = nullptr;
  // One look over the block spares one per line in the common case.
  any_nul_ = block.length > 0 && memchr(at_, '\0', block.length) != nullptr;
}

fastx_record fastx_block_parser::current() const {
  // Texts never null, even empty.
  return {letters_.text(), letters_.length, quality_.text(), quality_.length, quality_lines_, mark_, header_,
          header_length_, separator_, nul_, number_};
}

std::string fastx_block_parser::first_stray_line() const {
  if (!stray_line_) return std::string();
  const char *line_feed = static_cast<const char *>(memchr(stray_line_, '\n', static_cast<size_t>(end_ - stray_line_)));
  return std::string(stray_line_, line_feed ? line_feed + 1 : end_);
}

void fastx_block_parser::open_record(bool nul) {
  starting_ = false;
  open_ = true;
  mark_ = next_mark_;
  header_ = next_header_;
  header_length_ = next_header_length_;
  nul_ = nul;
  number_++;
  letters_.clear();
  quality_.clear();
  quality_lines_ = 0;
  separator_ = false;
}

bool fastx_block_parser::next(fastx_record &record) {
  if (starting_) {
    // The header met last ends the record returned then and opens this one.
    open_record(next_nul_);
  }
  for (;;) {
    if (at_ >= end_) {
      if (!open_) return false;
      break;  // the last record of the block
    }
    const char *line = at_;
    const char *line_feed = static_cast<const char *>(memchr(line, '\n', static_cast<size_t>(end_ - line)));
    const char *stop = line_feed ? line_feed : end_;
    at_ = line_feed ? line_feed + 1 : end_;
    size_t n = content_length(line, stop);
    const fastx_lines::role role = lines_->feed(n ? *line : '\n', n);
    if (role == fastx_lines::skipped) continue;
    if (role == fastx_lines::outside) {
      if (n > 0 || rule_ == fastx_rule::file_to_check) {
        if (!stray_) stray_line_ = line;
        stray_ = true;
      }
      continue;
    }
    const bool nul = any_nul_ && memchr(line, '\0', n) != nullptr;
    if (role == fastx_lines::header) {
      next_mark_ = *line;
      next_header_ = line;
      next_header_length_ = static_cast<size_t>(at_ - line);
      next_nul_ = nul;
      if (open_) {
        starting_ = true;
        record = current();
        open_ = false;
        return true;
      }
      open_record(nul);
      continue;
    }
    nul_ = nul_ || nul;
    if (role == fastx_lines::letters) {
      if (rule_ == fastx_rule::file_to_check) {
        // Its sequence lines end at their first CR.
        const char *cr = static_cast<const char *>(memchr(line, '\r', n));
        if (cr) n = static_cast<size_t>(cr - line);
      }
      letters_.add(line, n);
    } else if (role == fastx_lines::separator) {
      separator_ = true;
      if (lines_->between_records()) break;  // no letters: no quality line to wait for
    } else {
      quality_.add(line, n);
      quality_lines_++;
      if (lines_->between_records()) break;
    }
  }
  record = current();
  open_ = false;
  return true;
}
