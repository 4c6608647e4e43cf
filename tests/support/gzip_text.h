// A text as gzip, in memory: test inputs for the readers of gzip files.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <string>

inline std::string gzip_text(const std::string &text) {
  std::string out(compressBound(static_cast<uLong>(text.size())) + 32, '\0');
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef *>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// `content` as BGZF: blocks of at most 60000 bytes, each a gzip member whose
// header carries its size in the extra field "BC", then the empty last block.
inline std::string bgzf_text(const std::string &content) {
  std::string out;
  for (size_t at = 0;; at += 60000) {
    const std::string piece = content.substr(std::min(at, content.size()), 60000);
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string data(deflateBound(&z, piece.size()) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(piece.data()));
    z.avail_in = static_cast<uInt>(piece.size());
    z.next_out = reinterpret_cast<Bytef *>(&data[0]);
    z.avail_out = static_cast<uInt>(data.size());
    deflate(&z, Z_FINISH);
    data.resize(z.total_out);
    deflateEnd(&z);
    const size_t size = 18 + data.size() + 8 - 1;
    out += std::string("\x1f\x8b\x08\x04\0\0\0\0\0\xff\x06\0BC\x02\0", 16);
    out += static_cast<char>(size & 0xff);
    out += static_cast<char>(size >> 8);
    out += data;
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef *>(piece.data()), static_cast<uInt>(piece.size()));
    for (int i = 0; i < 4; i++) out += static_cast<char>(crc >> (8 * i));
    for (int i = 0; i < 4; i++) out += static_cast<char>(piece.size() >> (8 * i));
    if (piece.empty()) return out;
  }
}
