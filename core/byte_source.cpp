#include "byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <htslib/bgzf.h>
#include <htslib/hts_log.h>
#include <zlib.h>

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
  int block_threads = 0;  // BGZF blocks inflated on this many threads when 2 or more
  BGZF *bgzf = nullptr;   // then, the file read through htslib
  std::string failure;

  ~decoder() {
    if (bgzf) bgzf_close(bgzf);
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

  // A regular file of BGZF blocks is inflated block by block on a pool of
  // threads; false (the one-stream inflater then) when it cannot be.
  bool start_blocks() {
    struct stat info;
    if (block_threads < 2 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !bgzf_next()) return false;
    if (lseek(fd, 0, SEEK_SET) != 0) return false;
    // Damage is reported as the one-stream reader words it, not by htslib.
    hts_set_log_level(HTS_LOG_OFF);
    const int copy = dup(fd);
    if (copy < 0) return false;
    bgzf = bgzf_dopen(copy, "r");
    if (!bgzf) {
      ::close(copy);
      return false;
    }
    if (bgzf_mt(bgzf, block_threads, 64) != 0) {
      bgzf_close(bgzf);
      bgzf = nullptr;
      return false;
    }
    in_pos = in_end = 0;
    return true;
  }

  // htslib's account of a failed read, in the byte source's words.
  const char *block_damage() const {
    const int e = bgzf->errcode;
    if (e & BGZF_ERR_CRC) return gzip_damage::check_value;
    if (e & BGZF_ERR_HEADER) return gzip_damage::corrupt_header;
    if (e & BGZF_ERR_IO) return gzip_damage::truncated;
    return gzip_damage::corrupt_data;
  }

  void restart() {
    if (bgzf) bgzf_close(bgzf);
    bgzf = nullptr;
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
          const ssize_t got = bgzf_read(bgzf, out, room);
          if (got < 0 || (got == 0 && bgzf->errcode)) {
            fail(block_damage());
            return 0;
          }
          if (got == 0) at = finished;
          return static_cast<size_t>(got);
        }
        case finished:
          return 0;
      }
    }
  }
};

// Blocks decoded on a thread of their own, handed over in file order.
struct byte_source::read_ahead {
  struct block {
    std::unique_ptr<uint8_t[]> bytes;  // allocated at first use
    size_t length = 0;
  };
  block blocks[ahead_blocks];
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
  return true;
}

void byte_source::close() {
  stop_read_ahead();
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

int byte_source::inflating_threads() const { return decoder_ && decoder_->bgzf ? decoder_->block_threads : 0; }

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
    got = decoder_->decode(reinterpret_cast<uint8_t *>(block_.get()), block_size);
    pending_ = block_.get();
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
      const size_t got = decoder_->decode(reinterpret_cast<uint8_t *>(buffer + done), n - done);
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
  return true;
}
