// Whether gzip bytes hold corrupt compressed data (zlib's verdict). What an
// inflater hands out before it finds such damage is not fixed (ISA-L decodes
// ahead, with what its output windows and memory held), so two readings of
// the file may see different bytes before both report it; damage of other
// kinds (a cut, a check value) leaves the same bytes to every reading.
#pragma once

#include <zlib.h>

#include <cstring>
#include <string>

inline bool corrupt_deflate_data(const std::string &gz) {
  if (gz.size() < 2 || static_cast<unsigned char>(gz[0]) != 0x1f || static_cast<unsigned char>(gz[1]) != 0x8b)
    return false;
  z_stream z{};
  if (inflateInit2(&z, 31) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(gz.data()));
  z.avail_in = static_cast<uInt>(gz.size());
  unsigned char out[1 << 14];
  int status;
  do {
    z.next_out = out;
    z.avail_out = sizeof out;
    status = inflate(&z, Z_NO_FLUSH);
    if (status == Z_STREAM_END && z.avail_in > 0) status = inflateReset(&z);  // the next member
  } while (status == Z_OK && (z.avail_in > 0 || z.avail_out == 0));
  const bool corrupt = status == Z_DATA_ERROR && z.msg && strstr(z.msg, "check") == nullptr;
  inflateEnd(&z);
  return corrupt;
}
