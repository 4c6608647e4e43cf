// The bytes of an input file, plain or gzip-compressed: the one way the
// programs read their input files.
//
// A file whose first two bytes are the gzip magic (1f 8b) is inflated, member
// after member (bgzip output, `cat a.gz b.gz`; BGZF blocks on several threads
// when asked, see inflate_blocks_on); bytes after a member that do
// not begin another one are ignored, as zlib's reader does. Any other file,
// empty or of one byte included, is read as it is, in large blocks.
//
// Damaged gzip data (a member cut short, corrupt compressed data, a CRC-32 or
// length that does not match) and read errors are never taken for the end of
// the file: the reading calls stop, failed() turns true and failure() says
// what is wrong in a few words ("truncated gzip data", "corrupt gzip data",
// "corrupt gzip header", "gzip data does not match its check value", or the
// system's text for a read error), after every byte decoded before the damage
// has been delivered. Each program words its message around that text.
//
// With read-ahead, a gzip file is inflated on a thread of its own into a few
// blocks ahead of the reader, which pays off when the reader does real work
// per byte (parsing and mapping reads) on another core. A plain file is
// always read on the caller's thread: the copy from the page cache costs
// less than handing blocks between threads.
//
// One object is used by one thread at a time; objects are independent.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

class byte_source {
 public:
  // Size of the blocks handed out by next_block (the last may be shorter).
  static constexpr size_t block_size = 1 << 20;

  byte_source();
  ~byte_source();
  byte_source(const byte_source &) = delete;
  byte_source &operator=(const byte_source &) = delete;

  // Opens `path` (closing what was open); false, with errno set, when it
  // cannot be opened. The first bytes are read at once to tell gzip from
  // plain; a read error there shows as failed() on the first read.
  bool open(const char *path, bool read_ahead = false);
  // The same for standard input, named "-" (read through a duplicate of its
  // descriptor, which close() closes).
  bool open_standard_input(bool read_ahead = false);
  void close();
  // Starts the read-ahead of a source opened without it (before any
  // next_block).
  void enable_read_ahead();
  // From the next open on, a file of BGZF blocks (as bgzip writes them) is
  // inflated in chunks of blocks cut ahead, which up to `threads` threads
  // may take a share of (shared_inflating_work) when they are 2 or more;
  // another gzip file is then decoded ahead of the reader in blocks, one at
  // a time and in order, by whichever of the threads is free (or by the
  // reader when nobody is at it); a plain file is not affected.
  void inflate_blocks_on(int threads) { block_threads_ = threads; }
  // The same for a source opened already, before any read-ahead: its gzip
  // stream is decoded ahead from here on (its BGZF blocks are known only at
  // the open, and are read as a stream).
  void share_inflating(int threads);
  // Inflating that threads other than the reader's take a share of; it
  // outlives the source (nothing is left to do once it is closed).
  class shared_inflating {
   public:
    virtual ~shared_inflating() = default;
    // A chunk of blocks waits to be inflated.
    virtual bool waiting() = 0;
    // Inflates the first chunk waiting; false when none waits.
    virtual bool inflate_one() = 0;
    // The reading waits for this work (chunks cut ahead of it), so it comes
    // before mapping; work that only runs ahead of the reading (a stream
    // decoded ahead) is for threads with nothing else to do.
    virtual bool urgent() const = 0;
  };
  // The inflating of the open file's BGZF blocks, or of its gzip stream
  // ahead of the reader; null when it has none or its read-ahead thread does
  // it.
  // (Asked between two reads of the source; the object is used from any
  // thread.)
  std::shared_ptr<shared_inflating> shared_inflating_work() const;
  bool is_open() const;
  const std::string &path() const { return path_; }
  // True for gzip input.
  bool compressed() const;

  // The next bytes of the file, in a buffer of the source valid until the
  // next call on this object: true with length > 0, false at the end of the
  // data or on a failure.
  bool next_block(const char *&data, size_t &length);
  // Copies the next bytes into buffer[0, n): returns how many; fewer than n
  // only at the end of the data or on a failure.
  size_t read(char *buffer, size_t n);
  // From now on next_block hands out at most `bytes` at a time (tests and
  // fuzzing: records across block ends).
  void limit_blocks(size_t bytes) { block_limit_ = bytes; }

  // Back to the first byte of the file; false when the file cannot be read
  // again (a pipe), the state then being that of the end of the data.
  bool rewind();

  bool failed() const { return !failure_.empty(); }
  const char *failure() const { return failure_.c_str(); }

 private:
  struct decoder;
  struct read_ahead;
  struct stream_ahead;
  bool adopt(int fd, const char *path, bool read_ahead);  // reads from the open descriptor fd
  bool take_block();  // the next block into pending_; false at the end
  void start_read_ahead();
  void stop_read_ahead();
  void start_stream_ahead();
  // The next bytes decoded: into `to` (how many), or handed as pending_ (0).
  size_t decode_next(char *to, size_t room);

  std::string path_;
  std::unique_ptr<decoder> decoder_;
  std::unique_ptr<read_ahead> ahead_;
  std::shared_ptr<stream_ahead> stream_;
  bool want_ahead_ = false;
  std::unique_ptr<char[]> block_;  // the block handed out, without read-ahead
  const char *pending_ = nullptr;  // the part of the current block not yet handed out
  size_t pending_length_ = 0;
  size_t block_limit_ = block_size;
  int block_threads_ = 0;
  bool ended_ = false;
  std::string failure_;
};
