// The gzip member decoder on ISA-L's inflate.
#include <isa-l/igzip_lib.h>

#include "gzip_inflater.h"
#include "gzip_damage.h"

struct gzip_inflater::engine {
  inflate_state state;
};

// The state starts zeroed: the bytes that corrupt data makes the library give
// before it stops do not depend on what the memory held.
gzip_inflater::gzip_inflater() : engine_(new engine()) { start_member(); }

gzip_inflater::~gzip_inflater() = default;

void gzip_inflater::start_member() {
  isal_inflate_init(&engine_->state);
  // Raw deflate data, then the trailer, checked against the decoded bytes.
  engine_->state.crc_flag = ISAL_GZIP_NO_HDR_VER;
  damage_ = "";
}

gzip_inflater::status gzip_inflater::run(const uint8_t *&in, size_t &in_length, uint8_t *&out, size_t &out_length) {
  inflate_state &s = engine_->state;
  if (s.block_state == ISAL_BLOCK_FINISH) return member_end;
  // The library counts in 32 bits; longer windows are taken in parts.
  const uint32_t limit = 1u << 30;
  for (;;) {
    const uint32_t in_part = in_length < limit ? static_cast<uint32_t>(in_length) : limit;
    const uint32_t out_part = out_length < limit ? static_cast<uint32_t>(out_length) : limit;
    s.next_in = const_cast<uint8_t *>(in);
    s.avail_in = in_part;
    s.next_out = out;
    s.avail_out = out_part;
    const int result = isal_inflate(&s);
    const size_t used = in_part - s.avail_in, made = out_part - s.avail_out;
    in += used;
    in_length -= used;
    out += made;
    out_length -= made;
    if (result < 0) {
      damage_ = result == ISAL_INCORRECT_CHECKSUM ? gzip_damage::check_value : gzip_damage::corrupt_data;
      return damaged;
    }
    if (s.block_state == ISAL_BLOCK_FINISH) return member_end;
    if (out_length == 0) return output_full;
    if (in_length == 0) return needs_input;
    if (used == 0 && made == 0) {  // neither window moved: nothing more can come of this data
      damage_ = gzip_damage::corrupt_data;
      return damaged;
    }
  }
}
