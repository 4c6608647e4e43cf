// Decoding of the compressed data of one gzip member, from the first byte
// after its header to the last byte of its trailer, whose CRC-32 and length
// are checked against what was decoded. Built on ISA-L's inflate, or on zlib
// where the build asks for it (VERILAP_ISAL=OFF); both give the same bytes
// and the same account of damage. The gzip header and the walk from member
// to member are the byte source's business (byte_source.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class gzip_inflater {
 public:
  enum status {
    needs_input,  // every input byte is used; give more (none left: the member is cut short)
    output_full,  // the output room is used up; give more room
    member_end,   // the trailer is read and matches; the input goes on after it
    damaged,      // corrupt compressed data or a check value that does not match: see damage()
  };

  gzip_inflater();
  ~gzip_inflater();
  gzip_inflater(const gzip_inflater &) = delete;
  gzip_inflater &operator=(const gzip_inflater &) = delete;

  // Prepares for the compressed data of a new member.
  void start_member();
  // Decodes from in[0, in_length) into out[0, out_length), moving both
  // windows past what was used, until one of the states above.
  status run(const uint8_t *&in, size_t &in_length, uint8_t *&out, size_t &out_length);
  // What is wrong, after `damaged`: a short text for a user.
  const char *damage() const { return damage_; }

 private:
  struct engine;
  std::unique_ptr<engine> engine_;
  const char *damage_ = "";
};
