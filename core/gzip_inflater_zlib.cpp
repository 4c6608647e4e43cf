// The gzip member decoder on zlib's raw inflate, for builds without ISA-L.
#include <zlib.h>

#include <cstring>

#include "fatal.h"
#include "gzip_damage.h"
#include "gzip_inflater.h"

// Decodes one gzip member's raw deflate data and checks it against the eight-byte trailer. The
// constructor sets up the zlib stream, and start_member resets it and the running totals before
// each further member. run moves the caller's pointers and lengths past what it used and made. All
// progress is kept in the engine, so input and output may be split at any byte.
struct gzip_inflater::engine {
  z_stream stream;
  bool data_done = false;  // the deflate data ended; the trailer is being read
  uint8_t trailer[8];
  size_t trailer_have = 0;
  uLong crc = 0;
  uint32_t length = 0;  // decoded bytes, modulo 2^32 as the trailer counts them
};

gzip_inflater::gzip_inflater() : engine_(new engine) {
  memset(&engine_->stream, 0, sizeof engine_->stream);
  // Negative window bits select raw deflate with a 32 KiB window; zlib then checks no trailer, so
  // run does.
  if (inflateInit2(&engine_->stream, -15) != Z_OK) fatal_alloc("inflater");
  start_member();
}

gzip_inflater::~gzip_inflater() { inflateEnd(&engine_->stream); }

void gzip_inflater::start_member() {
  engine &e = *engine_;
  inflateReset(&e.stream);
  e.data_done = false;
  e.trailer_have = 0;
  e.crc = crc32(0L, Z_NULL, 0);
  e.length = 0;
  damage_ = "";
}

static uint32_t little_endian_32(const uint8_t *p) {
  // The casts keep a top byte of 0x80 or more from shifting into an int's sign bit. Bytes 01 02 00
  // 00 give 513.
  return p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

gzip_inflater::status gzip_inflater::run(const uint8_t *&in, size_t &in_length, uint8_t *&out, size_t &out_length) {
  engine &e = *engine_;
  // zlib counts in uInt, so larger size_t lengths go through in several rounds.
  const uInt limit = 1u << 30;
  while (!e.data_done) {
    if (out_length == 0) return output_full;
    if (in_length == 0) return needs_input;
    const uInt in_part = in_length < limit ? static_cast<uInt>(in_length) : limit;
    const uInt out_part = out_length < limit ? static_cast<uInt>(out_length) : limit;
    e.stream.next_in = const_cast<Bytef *>(in);
    e.stream.avail_in = in_part;
    e.stream.next_out = out;
    e.stream.avail_out = out_part;
    const int result = inflate(&e.stream, Z_NO_FLUSH);
    const size_t used = in_part - e.stream.avail_in, made = out_part - e.stream.avail_out;
    e.crc = crc32(e.crc, out, static_cast<uInt>(made));
    e.length += static_cast<uint32_t>(made);
    in += used;
    in_length -= used;
    out += made;
    out_length -= made;
    if (result == Z_STREAM_END) {
      e.data_done = true;
    } else if (result != Z_OK && result != Z_BUF_ERROR) {
      if (result == Z_MEM_ERROR) fatal_alloc("inflater");
      damage_ = gzip_damage::corrupt_data;
      return damaged;
    }
  }
  while (e.trailer_have < sizeof e.trailer) {
    if (in_length == 0) return needs_input;
    // A trailer cut by the end of input resumes here on the next call.
    e.trailer[e.trailer_have++] = *in++;
    in_length--;
  }
  if (little_endian_32(e.trailer) != e.crc || little_endian_32(e.trailer + 4) != e.length) {
    damage_ = gzip_damage::check_value;
    return damaged;
  }
  return member_end;
}
