#include "byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "gzip_damage.h"
#include "gzip_inflater.h"

namespace {

constexpr size_t input_size = 1 << 18;  // compressed bytes read at a time
constexpr int ahead_blocks = 3;         // one being read, one being filled, one ready

constexpr size_t chunk_members = 16;       // BGZF blocks inflated at a time
constexpr size_t bgzf_header = 18;         // as bgzip writes it: the extra field "BC" alone
constexpr uint32_t bgzf_most_text = 65536;  // what one block holds at most

uint32_t little_endian(const uint8_t *p, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; i--) v = v << 8 | p[i];
  return v;
}

// Chunks of whole BGZF blocks in file order, cut by the reading thread and
// inflated by whichever thread comes first: a thread that takes a share
// (inflate_one), or the reading thread when the chunk's turn comes.
class block_chunks : public byte_source::shared_inflating {
 public:
  struct chunk {
    enum state_t { unused, waiting, inflating, inflated };
    state_t state = unused;
    std::vector<uint8_t> packed;  // whole blocks
    size_t blocks = 0;
    std::unique_ptr<uint8_t[]> text{new uint8_t[chunk_members * bgzf_most_text + 1]};
    size_t text_length = 0;
    size_t handed = 0;             // text bytes handed out
    const char *damage = nullptr;  // inflating stopped after text_length bytes
    gzip_inflater inflater;
  };

  explicit block_chunks(size_t count) : ring_(count) {}

  bool waiting() override {
    std::lock_guard<std::mutex> hold(lock_);
    return first_waiting() != nullptr;
  }

  bool urgent() const override { return true; }

  bool inflate_one() override {
    std::unique_lock<std::mutex> hold(lock_);
    chunk *c = first_waiting();
    if (!c) return false;
    c->state = chunk::inflating;
    hold.unlock();
    inflate(*c);
    hold.lock();
    c->state = chunk::inflated;
    hold.unlock();
    done_.notify_one();  // the reading thread is the only one that waits
    return true;
  }

  // The reading thread's side.
  bool full() const { return count_ == ring_.size(); }
  bool empty() const { return count_ == 0; }
  // The chunk to cut next, then handed over to the threads.
  chunk &to_cut() { return ring_[(first_ + count_) % ring_.size()]; }
  void cut_done() {
    std::lock_guard<std::mutex> hold(lock_);
    to_cut().state = chunk::waiting;
    count_++;
  }
  // The chunk whose text comes next, inflated (here if nobody has taken it).
  chunk &next() {
    chunk &c = ring_[first_];
    std::unique_lock<std::mutex> hold(lock_);
    if (c.state == chunk::waiting) {
      c.state = chunk::inflating;
      hold.unlock();
      inflate(c);
      hold.lock();
      c.state = chunk::inflated;
    }
    done_.wait(hold, [&] { return c.state == chunk::inflated; });
    return c;
  }
  void next_done() {
    std::lock_guard<std::mutex> hold(lock_);
    ring_[first_].state = chunk::unused;
    first_ = (first_ + 1) % ring_.size();
    count_--;
  }
  // The file is closed: chunks not taken yet are left alone.
  void close() {
    std::lock_guard<std::mutex> hold(lock_);
    for (chunk &c : ring_)
      if (c.state == chunk::waiting) c.state = chunk::unused;
    count_ = 0;
  }

 private:
  chunk *first_waiting() {
    for (size_t i = 0; i < count_; i++) {
      chunk &c = ring_[(first_ + i) % ring_.size()];
      if (c.state == chunk::waiting) return &c;
    }
    return nullptr;
  }

  // Inflates the chunk's blocks one after the other, up to the first damage.
  static void inflate(chunk &c) {
    const uint8_t *block = c.packed.data();
    uint8_t *out = c.text.get();
    size_t room = chunk_members * bgzf_most_text + 1;
    for (size_t b = 0; b < c.blocks; b++) {
      const size_t size = little_endian(block + 16, 2) + size_t{1};
      const uint8_t *in = block + bgzf_header;
      size_t left = size - bgzf_header;
      c.inflater.start_member();
      const gzip_inflater::status s = c.inflater.run(in, left, out, room);
      if (s != gzip_inflater::member_end || left != 0) {
        c.damage = s == gzip_inflater::damaged        ? c.inflater.damage()
                   : s == gzip_inflater::output_full ? gzip_damage::check_value
                                                      : gzip_damage::corrupt_data;
        break;
      }
      block += size;
    }
    c.text_length = static_cast<size_t>(out - c.text.get());
  }

  std::mutex lock_;
  std::condition_variable done_;
  std::vector<chunk> ring_;
  size_t first_ = 0;  // the chunk handed out next
  size_t count_ = 0;  // chunks cut and not yet handed out whole
};

// A block of decoded bytes handed ahead to the reader.
struct decoded_block {
  std::unique_ptr<uint8_t[]> bytes;  // allocated at first use
  size_t length = 0;
};

// Reads up to n bytes, retrying after a signal; -1 on a read error.
ssize_t read_some(int fd, uint8_t *to, size_t n) {
  for (;;) {
    const ssize_t got = ::read(fd, to, n);
    if (got >= 0 || errno != EINTR) return got;
  }
}

}  // namespace

// The file and its decoding, on whichever thread produces the blocks.
struct byte_source::decoder {
  enum stage { first_look, plain, member_look, member_header, member_data, blocks, finished };

  int fd = -1;
  std::unique_ptr<uint8_t[]> in;
  size_t in_size = 0;
  size_t in_pos = 0, in_end = 0;
  bool in_eof = false;
  stage at = first_look;
  bool gzip = false;
  std::unique_ptr<gzip_inflater> inflater;  // made at the first member
  int block_threads = 0;  // BGZF blocks inflated by this many threads when 2 or more
  std::shared_ptr<block_chunks> chunks;  // then, the chunks of blocks
  bool cutting = false;                  // more chunks may be cut
  std::string cut_failure;               // a read error met while cutting, reported after the chunks
  std::string failure;

  ~decoder() {
    if (chunks) chunks->close();
    if (fd >= 0) ::close(fd);
  }

  // A gzip file of independent blocks, as bgzip writes them: the first
  // member's header has the extra field "BC".
  bool bgzf_next() {
    while (in_end - in_pos < 18 && refill()) {
    }
    const uint8_t *h = in.get() + in_pos;
    return in_end - in_pos >= 18 && (h[3] & 4) && h[12] == 'B' && h[13] == 'C' && h[14] == 2 && h[15] == 0;
  }

  // A file of BGZF blocks is inflated in chunks of blocks that several
  // threads share (block_threads 2 or more).
  bool start_blocks() {
    if (block_threads < 2 || !bgzf_next()) return false;
    chunks = std::make_shared<block_chunks>(static_cast<size_t>(block_threads) + 2);
    cutting = true;
    return true;
  }

  // Refills for the cutting: a read error stops it, and is reported once
  // the chunks cut before it are handed out.
  bool cut_refill() {
    if (refill()) return true;
    if (!failure.empty()) {
      cut_failure = failure;
      failure.clear();
      at = blocks;
    }
    return false;
  }

  // The size of the BGZF block that begins at in_pos, all of it read; 0 when
  // the next bytes are not one (another kind of member, damage, the end):
  // from there on the file is read as a stream, which tells which.
  size_t next_block_size() {
    while (in_end - in_pos < bgzf_header && cut_refill()) {
    }
    if (in_end - in_pos < bgzf_header) return 0;
    const uint8_t *h = in.get() + in_pos;
    if (h[0] != 0x1f || h[1] != 0x8b || h[2] != 8 || h[3] != 4 || little_endian(h + 10, 2) != 6 || h[12] != 'B' ||
        h[13] != 'C' || little_endian(h + 14, 2) != 2)
      return 0;
    const size_t size = little_endian(h + 16, 2) + size_t{1};
    if (size < bgzf_header + 8) return 0;
    while (in_end - in_pos < size && cut_refill()) {
    }
    if (in_end - in_pos < size) return 0;
    return little_endian(in.get() + in_pos + size - 4, 4) <= bgzf_most_text ? size : 0;
  }

  // Cuts chunks while there is room for them.
  void cut_ahead() {
    while (cutting && !chunks->full()) {
      block_chunks::chunk &c = chunks->to_cut();
      c.packed.clear();
      c.blocks = 0;
      c.text_length = c.handed = 0;
      c.damage = nullptr;
      while (c.blocks < chunk_members) {
        const size_t size = next_block_size();
        if (size == 0) {
          cutting = false;
          break;
        }
        c.packed.insert(c.packed.end(), in.get() + in_pos, in.get() + in_pos + size);
        in_pos += size;
        c.blocks++;
      }
      if (c.blocks == 0) break;
      chunks->cut_done();
    }
  }

  // The next text of the chunks into out[0, room): how many bytes, 0 once
  // they are used up.
  size_t hand_out(uint8_t *out, size_t room) {
    for (;;) {
      cut_ahead();
      if (chunks->empty()) return 0;
      block_chunks::chunk &c = chunks->next();
      const size_t n = std::min(room, c.text_length - c.handed);
      memcpy(out, c.text.get() + c.handed, n);
      c.handed += n;
      if (c.handed < c.text_length) return n;
      const char *damage = c.damage;
      chunks->next_done();
      if (damage) {
        fail(damage);
        return n;
      }
      if (n > 0) return n;
    }
  }

  void restart() {
    if (chunks) chunks->close();
    chunks.reset();
    cutting = false;
    cut_failure.clear();
    in_pos = in_end = 0;
    in_eof = false;
    at = first_look;
    failure.clear();
  }

  void fail(const char *why) {
    if (failure.empty()) failure = why;
    at = finished;
  }

  // Reads more input after the unread bytes; false at the end of the file or
  // on a read error (then failed).
  bool refill() {
    if (in_eof) return false;
    if (in_pos > 0) {
      memmove(in.get(), in.get() + in_pos, in_end - in_pos);
      in_end -= in_pos;
      in_pos = 0;
    }
    const ssize_t got = read_some(fd, in.get() + in_end, in_size - in_end);
    if (got < 0) {
      fail(strerror(errno));
      return false;
    }
    if (got == 0) in_eof = true;
    in_end += static_cast<size_t>(got);
    return got > 0;
  }

  // True when the next two bytes are the gzip magic.
  bool gzip_magic_next() {
    while (in_end - in_pos < 2 && refill()) {
    }
    return in_end - in_pos >= 2 && in[in_pos] == 0x1f && in[in_pos + 1] == 0x8b;
  }

  // Tells gzip from plain by the first two bytes.
  void look_first() {
    gzip = gzip_magic_next();
    if (failure.empty()) at = gzip ? member_header : plain;
    if (gzip && failure.empty() && start_blocks()) at = blocks;
  }

  // Next header byte; -1 when the file ends first (then failed).
  int header_byte(std::string &header) {
    if (in_pos == in_end && !refill()) {
      fail(gzip_damage::truncated);
      return -1;
    }
    header.push_back(static_cast<char>(in[in_pos]));
    return in[in_pos++];
  }

  // Reads a member header, magic included, up to its compressed data.
  bool read_header() {
    enum { header_crc = 2, extra = 4, name = 8, comment = 16, reserved = 0xe0 };  // flag bits
    std::string header;
    int b = 0;
    for (int i = 0; i < 10 && b >= 0; i++) b = header_byte(header);
    if (b < 0) return false;
    const int flags = static_cast<uint8_t>(header[3]);
    if (static_cast<uint8_t>(header[2]) != 8 || (flags & reserved)) {
      fail(gzip_damage::corrupt_header);
      return false;
    }
    if (flags & extra) {
      const int low = header_byte(header), high = header_byte(header);
      if (high < 0) return false;
      for (int n = low | high << 8; n > 0; n--)
        if (header_byte(header) < 0) return false;
    }
    for (int field : {name, comment}) {
      if (!(flags & field)) continue;
      do b = header_byte(header);
      while (b > 0);
      if (b < 0) return false;
    }
    if (flags & header_crc) {
      const uLong crc = crc32(0L, reinterpret_cast<const Bytef *>(header.data()), static_cast<uInt>(header.size()));
      const int low = header_byte(header), high = header_byte(header);
      if (high < 0) return false;
      if (static_cast<uLong>(low | high << 8) != (crc & 0xffff)) {
        fail(gzip_damage::corrupt_header);
        return false;
      }
    }
    return true;
  }

  // Decodes the next bytes into out[0, room): how many, 0 at the end of the
  // data or on a failure. Every byte decoded before a failure is handed out
  // before the failure shows.
  size_t decode(uint8_t *out, size_t room) {
    for (;;) {
      switch (at) {
        case first_look:
          look_first();
          break;
        case plain: {
          if (in_pos < in_end) {
            const size_t n = std::min(room, in_end - in_pos);
            memcpy(out, in.get() + in_pos, n);
            in_pos += n;
            return n;
          }
          const ssize_t got = in_eof ? 0 : read_some(fd, out, room);
          if (got < 0) fail(strerror(errno));
          if (got <= 0) {
            in_eof = true;
            at = finished;
            return 0;
          }
          return static_cast<size_t>(got);
        }
        case member_look:
          at = gzip_magic_next() ? member_header : finished;
          break;
        case member_header:
          if (!read_header()) return 0;
          if (!inflater) inflater.reset(new gzip_inflater);
          inflater->start_member();
          at = member_data;
          break;
        case member_data: {
          uint8_t *to = out;
          size_t left = room;
          for (;;) {
            const uint8_t *from = in.get() + in_pos;
            size_t available = in_end - in_pos;
            const gzip_inflater::status s = inflater->run(from, available, to, left);
            in_pos = static_cast<size_t>(from - in.get());
            // What was decoded before damage is handed out first.
            if (s == gzip_inflater::damaged) {
              fail(inflater->damage());
              return static_cast<size_t>(to - out);
            }
            if (s == gzip_inflater::output_full) return room;
            if (s == gzip_inflater::member_end) {
              at = member_look;
              break;
            }
            if (!refill()) {
              fail(gzip_damage::truncated);  // a read error keeps its own text
              return static_cast<size_t>(to - out);
            }
          }
          if (to > out) return static_cast<size_t>(to - out);
          break;
        }
        case blocks: {
          const size_t got = hand_out(out, room);
          if (got > 0 || at == finished) return got;
          // The chunks are used up: what follows them is read as a stream.
          if (!cut_failure.empty()) {
            fail(cut_failure.c_str());
            return 0;
          }
          at = member_look;
          break;
        }
        case finished:
          return 0;
      }
    }
  }
};

// Blocks decoded on a thread of their own, handed over in file order.
struct byte_source::read_ahead {
  decoded_block blocks[ahead_blocks];
  std::mutex lock;
  std::condition_variable changed;
  std::deque<int> ready;  // filled blocks in file order; length 0 marks the end
  std::vector<int> free_blocks;
  int handed = -1;  // the block the reader holds
  bool stop = false;
  std::thread worker;

  void produce(decoder &d) {
    for (;;) {
      int b;
      {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [&] { return stop || !free_blocks.empty(); });
        if (stop) return;
        b = free_blocks.back();
        free_blocks.pop_back();
      }
      if (!blocks[b].bytes) blocks[b].bytes.reset(new uint8_t[byte_source::block_size]);
      blocks[b].length = d.decode(blocks[b].bytes.get(), byte_source::block_size);
      {
        std::lock_guard<std::mutex> hold(lock);
        ready.push_back(b);
      }
      changed.notify_all();
      if (blocks[b].length == 0) return;
    }
  }
};

// A gzip stream decoded ahead of the reader in blocks, one block at a time
// and in file order, by whichever thread comes first: a thread with nothing
// else to do (inflate_one), or the reader itself when the block it needs is
// not there and nobody is at it; the reader's own decoding goes straight
// into its buffer. So the decoding and the reader's work on the bytes (the
// cutting into records) overlap without a thread of their own.
struct byte_source::stream_ahead : byte_source::shared_inflating {
  explicit stream_ahead(decoder &d) : decoder_(&d) {
    for (int b = 0; b < ahead_blocks + 1; b++) free_.push_back(b);
  }

  bool waiting() override {
    std::lock_guard<std::mutex> hold(lock_);
    return may_decode() && !free_.empty();
  }
  bool inflate_one() override {
    std::unique_lock<std::mutex> hold(lock_);
    if (!may_decode() || free_.empty()) return false;
    const int b = free_.back();
    free_.pop_back();
    if (!blocks_[b].bytes) blocks_[b].bytes.reset(new uint8_t[byte_source::block_size]);
    blocks_[b].length = decode(hold, blocks_[b].bytes.get(), byte_source::block_size);
    ready_.push_back(b);
    return true;
  }
  bool urgent() const override { return false; }

  // The reader's side: the next bytes, decoded here into to[0, room) (their
  // number), or a block decoded ahead (0, with `data` and `length` set); 0
  // with length 0 at the end of the data or on a failure.
  size_t take(uint8_t *to, size_t room, const char *&data, size_t &length) {
    std::unique_lock<std::mutex> hold(lock_);
    if (handed_ >= 0) free_.push_back(handed_);
    handed_ = -1;
    length = 0;
    for (;;) {
      if (!ready_.empty()) {
        const int b = ready_.front();
        ready_.pop_front();
        if (blocks_[b].length == 0) {
          free_.push_back(b);
          return 0;
        }
        handed_ = b;
        data = reinterpret_cast<const char *>(blocks_[b].bytes.get());
        length = blocks_[b].length;
        return 0;
      }
      if (ended_ || !decoder_) return 0;
      if (!decoding_) return decode(hold, to, room);
      done_.wait(hold);
    }
  }

  // The source is closed: a decoding under way is waited for, none follows.
  void close() {
    std::unique_lock<std::mutex> hold(lock_);
    done_.wait(hold, [&] { return !decoding_; });
    decoder_ = nullptr;
  }

 private:
  bool may_decode() const { return decoder_ && !decoding_ && !ended_; }
  // Decodes the next bytes with the lock let go meanwhile.
  size_t decode(std::unique_lock<std::mutex> &hold, uint8_t *to, size_t room) {
    decoding_ = true;
    hold.unlock();
    const size_t got = decoder_->decode(to, room);
    hold.lock();
    decoding_ = false;
    if (got == 0) ended_ = true;  // decode gives 0 only at the end or on damage
    done_.notify_all();
    return got;
  }

  decoder *decoder_;
  std::mutex lock_;
  std::condition_variable done_;
  decoded_block blocks_[ahead_blocks + 1];
  std::vector<int> free_;
  std::deque<int> ready_;  // decoded blocks in file order; length 0 marks the end
  int handed_ = -1;        // the block the reader holds
  bool decoding_ = false;
  bool ended_ = false;
};

byte_source::byte_source() = default;

byte_source::~byte_source() { close(); }

bool byte_source::open(const char *path, bool read_ahead) {
  close();
  const int fd = ::open(path, O_RDONLY);
  if (fd < 0) return false;
  return adopt(fd, path, read_ahead);
}

bool byte_source::open_standard_input(bool read_ahead) {
  close();
  const int fd = dup(STDIN_FILENO);
  if (fd < 0) return false;
  return adopt(fd, "-", read_ahead);
}

bool byte_source::adopt(int fd, const char *path, bool read_ahead) {
  path_ = path;
  decoder_.reset(new decoder);
  decoder_->fd = fd;
  // A small file gets a small input buffer (many are opened in tests).
  struct stat info;
  const bool small = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<size_t>(info.st_size) < input_size;
  decoder_->in_size = small ? static_cast<size_t>(info.st_size) + 16 : input_size;
  decoder_->in.reset(new uint8_t[decoder_->in_size]);
  decoder_->block_threads = block_threads_;
  want_ahead_ = read_ahead;
  decoder_->look_first();  // now, on this thread
  ended_ = false;
  failure_.clear();
  start_read_ahead();
  start_stream_ahead();
  return true;
}

void byte_source::close() {
  stop_read_ahead();
  if (stream_) stream_->close();
  stream_.reset();
  decoder_.reset();
  pending_ = nullptr;
  pending_length_ = 0;
  path_.clear();
}

void byte_source::enable_read_ahead() {
  if (!decoder_ || want_ahead_ || pending_length_ > 0) return;
  want_ahead_ = true;
  start_read_ahead();
}

bool byte_source::is_open() const { return decoder_ != nullptr; }

std::shared_ptr<byte_source::shared_inflating> byte_source::shared_inflating_work() const {
  if (stream_) return stream_;
  // With read-ahead, its own thread inflates them.
  if (ahead_ || !decoder_ || !decoder_->chunks || decoder_->at != decoder::blocks) return nullptr;
  return decoder_->chunks;
}

bool byte_source::compressed() const { return decoder_ && decoder_->gzip; }

void byte_source::start_read_ahead() {
  if (!want_ahead_ || !decoder_->gzip || decoder_->at == decoder::finished) return;
  ahead_.reset(new read_ahead);
  for (int b = 0; b < ahead_blocks; b++) ahead_->free_blocks.push_back(b);
  try {
    ahead_->worker = std::thread([this] { ahead_->produce(*decoder_); });
  } catch (const std::system_error &) {
    ahead_.reset();  // no thread to spare: the reader inflates on its own thread
  }
}

void byte_source::share_inflating(int threads) {
  block_threads_ = threads;
  if (decoder_ && !stream_ && pending_length_ == 0) start_stream_ahead();
}

void byte_source::start_stream_ahead() {
  if (ahead_ || block_threads_ < 2 || !decoder_->gzip || decoder_->chunks || decoder_->at == decoder::finished) return;
  stream_ = std::make_shared<stream_ahead>(*decoder_);
}

size_t byte_source::decode_next(char *to, size_t room) {
  if (!stream_) return decoder_->decode(reinterpret_cast<uint8_t *>(to), room);
  return stream_->take(reinterpret_cast<uint8_t *>(to), room, pending_, pending_length_);
}

void byte_source::stop_read_ahead() {
  if (!ahead_) return;
  {
    std::lock_guard<std::mutex> hold(ahead_->lock);
    ahead_->stop = true;
  }
  ahead_->changed.notify_all();
  ahead_->worker.join();
  ahead_.reset();
}

bool byte_source::take_block() {
  if (ended_ || !decoder_) return false;
  size_t got;
  if (ahead_) {
    read_ahead &a = *ahead_;
    std::unique_lock<std::mutex> hold(a.lock);
    if (a.handed >= 0) {
      a.free_blocks.push_back(a.handed);
      a.handed = -1;
      a.changed.notify_all();
    }
    a.changed.wait(hold, [&] { return !a.ready.empty(); });
    a.handed = a.ready.front();
    a.ready.pop_front();
    pending_ = reinterpret_cast<const char *>(a.blocks[a.handed].bytes.get());
    got = a.blocks[a.handed].length;
  } else {
    if (!block_) block_.reset(new char[block_size]);
    got = decode_next(block_.get(), block_size);
    if (got > 0)
      pending_ = block_.get();
    else
      got = pending_length_;  // a block decoded ahead
  }
  if (got == 0) {
    // The worker has stopped for good once it hands over the end.
    ended_ = true;
    failure_ = decoder_->failure;
    return false;
  }
  pending_length_ = got;
  return true;
}

bool byte_source::next_block(const char *&data, size_t &length) {
  if (pending_length_ == 0 && !take_block()) return false;
  data = pending_;
  length = std::min(pending_length_, block_limit_);
  pending_ += length;
  pending_length_ -= length;
  return true;
}

size_t byte_source::read(char *buffer, size_t n) {
  size_t done = 0;
  while (done < n) {
    if (pending_length_ == 0 && !ahead_) {
      // Straight into the caller's buffer.
      if (ended_ || !decoder_) break;
      const size_t got = decode_next(buffer + done, n - done);
      if (pending_length_ > 0) continue;  // a block decoded ahead
      if (got == 0) {
        ended_ = true;
        failure_ = decoder_->failure;
        break;
      }
      done += got;
      continue;
    }
    if (pending_length_ == 0 && !take_block()) break;
    const size_t take = std::min(pending_length_, n - done);
    memcpy(buffer + done, pending_, take);
    done += take;
    pending_ += take;
    pending_length_ -= take;
  }
  return done;
}

bool byte_source::rewind() {
  if (!decoder_) return false;
  stop_read_ahead();
  if (stream_) stream_->close();
  stream_.reset();
  pending_ = nullptr;
  pending_length_ = 0;
  if (lseek(decoder_->fd, 0, SEEK_SET) != 0) {
    ended_ = true;
    return false;
  }
  decoder_->restart();
  decoder_->look_first();
  ended_ = false;
  failure_.clear();
  start_read_ahead();
  start_stream_ahead();
  return true;
}
