// The byte source against zlib's gz reader on any bytes: the same bytes when
// zlib reads the file whole, a failure when zlib reports one, and before a
// failure bytes that agree with zlib's as far as both go. The selector byte picks
// the way of reading (pieces, small blocks, read-ahead, or pieces with the
// inflating that other threads may share taken in turns) and whether the rest
// is taken as it is or first gzipped into two members, one of its bytes then
// flipped.
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "byte_source.h"
#include "fuzz_util.h"

namespace {

const char *const harness = "byte_source_fuzz";

std::string gzip_of(const uint8_t *data, size_t size) {
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK) abort();
  std::string out(deflateBound(&z, size) + 32, '\0');
  z.next_in = const_cast<Bytef *>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = reinterpret_cast<Bytef *>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) abort();
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

bool read_with_zlib(const std::string &path, std::string &bytes) {
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) abort();
  char buffer[4096];
  int got;
  while ((got = gzread(f, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(got));
  int error = Z_OK;
  gzerror(f, &error);
  gzclose(f);
  return got < 0 || (error != Z_OK && error != Z_STREAM_END);
}

bool read_with_source(const std::string &path, int way, std::string &bytes) {
  byte_source source;
  if (way == 3) source.inflate_blocks_on(2);
  if (!source.open(path.c_str(), way == 2)) abort();
  if (way == 1) {
    source.limit_blocks(7);
    const char *data;
    size_t length;
    while (source.next_block(data, length)) bytes.append(data, length);
  } else {
    char buffer[3000];
    size_t got;
    while ((got = source.read(buffer, 1 + bytes.size() % sizeof buffer)) > 0) {
      bytes.append(buffer, got);
      if (way == 3)
        if (const std::shared_ptr<byte_source::shared_inflating> work = source.shared_inflating_work())
          work->inflate_one();
    }
  }
  if (source.failed() && !source.failure()[0]) invariant_failed(harness, "failure without a text");
  return source.failed();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const uint8_t selector = data[0];
  std::string file(reinterpret_cast<const char *>(data + 1), size - 1);
  if (selector & 4 && file.size() >= 2) {
    const size_t cut = static_cast<uint8_t>(file[0]) % file.size(), flip = static_cast<uint8_t>(file[1]);
    const uint8_t *rest = data + 3;
    const size_t n = size - 3;
    file = gzip_of(rest, std::min(cut, n)) + gzip_of(rest + std::min(cut, n), n - std::min(cut, n));
    if (selector & 8) file[flip % file.size()] ^= static_cast<char>(1 << (selector >> 5));
  }
  const std::string path = write_scratch_file("input", reinterpret_cast<const uint8_t *>(file.data()), file.size());
  std::string expected, got;
  const bool zlib_failed = read_with_zlib(path, expected);
  const bool source_failed = read_with_source(path, selector % 4, got);
  if (zlib_failed != source_failed) invariant_failed(harness, "failure verdicts differ");
  if (!zlib_failed && got != expected) invariant_failed(harness, "bytes differ");
  const size_t n = std::min(got.size(), expected.size());
  if (got.compare(0, n, expected, 0, n) != 0) invariant_failed(harness, "bytes before the failure differ");
  return 0;
}
