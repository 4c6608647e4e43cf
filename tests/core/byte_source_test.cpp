// The byte source against zlib's gz reader, the reference for what a file
// holds: same bytes, same end, same verdict on damaged data, over random
// files of every kind the programs meet.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "byte_source.h"
#include "gzip_text.h"

namespace {

// The verdict of one reading, in a form both readers can fill: the bytes delivered up to the end
// or the damage, and whether an error was met.
struct outcome {
  std::string bytes;
  bool failed;
};

// Gives each test a folder of its own and remembers the files written there, so that they can be
// removed before the folder, which must be empty to go.
class ByteSource : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/byte_source_test_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override {
    for (const std::string &p : written_) remove(p.c_str());
    rmdir(dir_.c_str());
  }

  std::string write(const std::string &bytes) {
    // The number of files written so far makes the name unique, so one test can write many files
    // without overwriting an earlier one.
    const std::string path = dir_ + "/f" + std::to_string(written_.size());
    FILE *f = fopen(path.c_str(), "wb");
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    written_.push_back(path);
    return path;
  }

  std::string dir_;
  std::vector<std::string> written_;
};

outcome read_with_zlib(const std::string &path) {
  outcome o{"", false};
  gzFile f = gzopen(path.c_str(), "rb");
  std::vector<char> buffer(1 << 16);
  int got;
  while ((got = gzread(f, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0) o.bytes.append(buffer.data(), got);
  int error = Z_OK;
  gzerror(f, &error);
  // A negative count alone is not enough: for a truncated file gzread can hand out what it has and
  // then return 0, leaving the error to be seen only through gzerror.
  o.failed = got < 0 || (error != Z_OK && error != Z_STREAM_END);
  gzclose(f);
  return o;
}

// Reads the whole file in pieces of random sizes, or block by block.
outcome read_with_source(const std::string &path, bool ahead, bool blocks, std::mt19937 &random) {
  outcome o{"", false};
  byte_source source;
  // Opening must succeed for damaged files too, since the damage is to be reported by reading.
  EXPECT_TRUE(source.open(path.c_str(), ahead));
  if (blocks) {
    const char *data;
    size_t length;
    while (source.next_block(data, length)) {
      // An empty block would be mistaken for progress; the end is told by the return value alone.
      EXPECT_GT(length, 0u);
      o.bytes.append(data, length);
    }
    EXPECT_FALSE(source.next_block(data, length));  // the end stays the end
  } else {
    std::vector<char> buffer(3 << 20);
    for (;;) {
      // Three times in four the request is at most 70000 bytes, otherwise up to 3 MiB, so requests
      // both smaller and larger than the test contents occur.
      const size_t n = std::uniform_int_distribution<size_t>(1, random() % 4 ? 70000 : buffer.size())(random);
      const size_t got = source.read(buffer.data(), n);
      o.bytes.append(buffer.data(), got);
      // A read returns fewer bytes than asked only at the end or at damage, so a short count ends
      // the loop, and failed() then tells which it was.
      if (got < n) break;
    }
    // Asking again after the end must give nothing, neither repeated bytes nor a fresh start.
    EXPECT_EQ(source.read(buffer.data(), 1), 0u);
  }
  o.failed = source.failed();
  if (o.failed) {
    EXPECT_STRNE(source.failure(), "");
  }
  return o;
}

// Bytes that deflate well or badly: DNA text, or noise.
std::string random_content(size_t n, std::mt19937 &random) {
  std::string s(n, 'A');
  const bool noise = random() % 4 == 0;
  uint32_t bits = 0;
  for (size_t i = 0; i < n; i++) {
    // One 32-bit draw serves 16 positions: as DNA each letter takes its own two bits, while noise
    // takes one of the four bytes in turn. Position 60 of every 61 is a line end in DNA text.
    if (i % 16 == 0) bits = random();
    s[i] = noise ? static_cast<char>(bits >> (i % 4 * 8)) : i % 61 == 60 ? '\n' : "ACGT"[bits >> (i % 16 * 2) & 3];
  }
  return s;
}

// One gzip member of `content`, with the optional header fields if asked.
std::string gzip_member(const std::string &content, std::mt19937 &random, bool fields = false) {
  z_stream z{};
  // The window value 31 is 15 plus 16, which asks zlib for a gzip wrapper. Levels 0 to 6 are
  // drawn, so stored blocks occur as well as compressed ones.
  deflateInit2(&z, static_cast<int>(random() % 7), Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  gz_header header{};
  std::string extra = "XY\3\0abc", name = "reads.fq", comment = "made by a test";
  if (fields) {
    header.extra = reinterpret_cast<Bytef *>(&extra[0]);
    header.extra_len = static_cast<uInt>(extra.size());
    header.name = reinterpret_cast<Bytef *>(&name[0]);
    header.comment = reinterpret_cast<Bytef *>(&comment[0]);
    header.hcrc = 1;
    // zlib keeps the pointer and writes the fields during deflate, so the header and the strings
    // it points to must live until then.
    deflateSetHeader(&z, &header);
  }
  std::string out(deflateBound(&z, content.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(content.data()));
  z.avail_in = static_cast<uInt>(content.size());
  z.next_out = reinterpret_cast<Bytef *>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  // The output has room for the whole member, so a single call has to finish the stream; any other
  // result would mean an incomplete test file.
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Picks sizes close to powers of two where buffer edges are likely, to catch errors of one byte at
// a boundary. With base 65536 and wiggle 3 the result lies between 65533 and 65539.
size_t around_a_block_size(std::mt19937 &random) {
  static const size_t sizes[] = {0, 1, 1 << 16, 1 << 18, 1 << 20};
  const size_t base = sizes[random() % 5];
  const size_t wiggle = random() % 3 == 0 ? 3000 : 3;
  const size_t delta = random() % (2 * wiggle + 1);
  // The comparison comes first because the sizes are unsigned: base 0 with delta 1 and wiggle 3
  // would wrap around, so a small random size is used instead.
  return base + delta >= wiggle ? base + delta - wiggle : random() % 100;
}

TEST_F(ByteSource, AgreesWithZlibOnRandomFiles) {
  std::mt19937 random(20261221);
  // The last enumerator counts the kinds, so the 96 rounds give each of the six kinds 16 files.
  enum kind { plain, one_member, members, trailing_garbage, truncated, corrupted, kinds };
  int damaged = 0;
  for (int round = 0; round < 96; round++) {
    const int k = round % kinds;
    std::string file;
    if (k == plain) {
      file = random_content(around_a_block_size(random), random);
      // The file must still be read as plain bytes, because one matching first byte does not make
      // a gzip header.
      if (random() % 3 == 0 && file.size() > 1) file[0] = '\x1f';  // half a magic
    } else {
      const int count = k == one_member ? 1 : 1 + static_cast<int>(random() % 4);
      for (int m = 0; m < count; m++) {
        // About a third of the members are empty, so the reader must pass from one member to the
        // next without taking an empty one for the end.
        const size_t n = random() % 3 == 0 ? 0 : around_a_block_size(random) / (k == one_member ? 1 : 2);
        file += gzip_member(random_content(n, random), random, random() % 3 == 0);
      }
    }
    if (k == trailing_garbage) {
      std::string garbage = random_content(1 + random() % 2000, random);
      // Bytes beginning like a gzip magic could be taken for a further member, which would make
      // this a case of damage instead of trailing garbage.
      if (garbage[0] == '\x1f') garbage[0] = '!';
      file += random() % 4 == 0 ? garbage.substr(0, 1) : garbage;
    }
    // The new size is at least 0 and always below the old one, so something is cut off each time,
    // possibly the whole file.
    if (k == truncated) file.resize(random() % file.size());
    if (k == corrupted) {
      const int flips = 1 + static_cast<int>(random() % 3);
      for (int f = 0; f < flips; f++) {
        // Often in the header or the trailer, else anywhere.
        const size_t where = random() % 3 == 0 ? random() % 12
                             : random() % 2  ? file.size() - 1 - random() % 8
                                             : random() % file.size();
        // Flips a single bit. Two flips may hit the same bit and cancel out, so the expected
        // verdict is taken from zlib and not from the kind of file.
        file[where] = static_cast<char>(file[where] ^ (1 << (random() % 8)));
      }
    }
    const std::string path = write(file);
    const outcome expected = read_with_zlib(path);
    damaged += expected.failed;
    // Way 0 uses plain reads, way 1 reads with the ahead option, and way 2 takes the data block by
    // block.
    for (int way = 0; way < 3; way++) {
      SCOPED_TRACE("round " + std::to_string(round) + ", kind " + std::to_string(k) + ", way " + std::to_string(way) +
                   ", " + std::to_string(file.size()) + " bytes");
      const outcome got = read_with_source(path, way == 1, way == 2, random);
      ASSERT_EQ(got.failed, expected.failed);
      if (!expected.failed) {
        ASSERT_EQ(got.bytes.size(), expected.bytes.size());
        // Compared inside ASSERT_TRUE so that a mismatch does not print megabytes of content.
        ASSERT_TRUE(got.bytes == expected.bytes);
      } else {
        // Both stop somewhere before the damage: one is a prefix of the other.
        const size_t n = std::min(got.bytes.size(), expected.bytes.size());
        ASSERT_TRUE(got.bytes.compare(0, n, expected.bytes, 0, n) == 0);
      }
    }
  }
  // The two kinds make 32 files. Not each of them fails: a file cut to nothing is simply empty,
  // and a flipped bit in the header's time field changes no content.
  EXPECT_GT(damaged, 20);  // most truncated and corrupted files
}

TEST_F(ByteSource, NamesTheDamage) {
  std::mt19937 random(7);
  const std::string content = random_content(300000, random);
  const std::string member = gzip_member(content, random);
  std::string bad_crc = member, bad_length = member, bad_method = member;
  // A gzip member ends in four check bytes and four length bytes, so size - 8 is the first check
  // byte and size - 1 the last length byte. Byte 2 of the header names the method, where only 8 is
  // deflate.
  bad_crc[bad_crc.size() - 8] ^= 0x55;
  bad_length[bad_length.size() - 1] ^= 0x01;
  bad_method[2] = 7;
  // The cuts fall in the compressed data, in the trailer, in the header and in a second member's
  // magic. The last case keeps the ten-byte header and follows it with 0xff, whose first bits name
  // a reserved deflate block type.
  const struct {
    std::string bytes;
    const char *failure;
  } cases[] = {
      {member.substr(0, member.size() / 2), "truncated gzip data"},
      {member.substr(0, member.size() - 3), "truncated gzip data"},
      {member.substr(0, 5), "truncated gzip data"},
      {member + member.substr(0, 2), "truncated gzip data"},  // a second member cut after its magic
      {bad_crc, "gzip data does not match its check value"},
      {bad_length, "gzip data does not match its check value"},
      {bad_method, "corrupt gzip header"},
      {member.substr(0, 10) + std::string(40, '\xff'), "corrupt gzip data"},
  };
  for (const auto &c : cases) {
    for (bool ahead : {false, true}) {
      byte_source source;
      ASSERT_TRUE(source.open(write(c.bytes).c_str(), ahead));
      std::vector<char> buffer(1 << 20);
      // A full buffer means there may be more, so reading goes on until a short count, after which
      // the failure is known.
      while (source.read(buffer.data(), buffer.size()) == buffer.size()) {
      }
      EXPECT_TRUE(source.failed());
      EXPECT_STREQ(source.failure(), c.failure);
    }
  }
  byte_source source;
  EXPECT_FALSE(source.open((dir_ + "/missing").c_str()));
  ASSERT_TRUE(source.open(dir_.c_str()));  // a directory opens, and fails on reading
  char byte;
  EXPECT_EQ(source.read(&byte, 1), 0u);
  EXPECT_TRUE(source.failed());
}

TEST_F(ByteSource, RewindsToTheFirstByte) {
  std::mt19937 random(11);
  const std::string content = random_content(2500000, random);
  // The empty second member adds no bytes, so both files hold the same content and share the same
  // expectations.
  for (const std::string &file : {content, gzip_member(content, random) + gzip_member("", random)}) {
    for (bool ahead : {false, true}) {
      byte_source source;
      ASSERT_TRUE(source.open(write(file).c_str(), ahead));
      EXPECT_EQ(source.compressed(), file != content);
      std::string head(1000, '\0');
      ASSERT_EQ(source.read(&head[0], head.size()), head.size());
      EXPECT_EQ(head, content.substr(0, 1000));
      // The first pass rewinds from 1000 bytes in, the second from the end of the data, so both a
      // partly read and an exhausted source are covered.
      for (int pass = 0; pass < 2; pass++) {
        ASSERT_TRUE(source.rewind());
        // Ten bytes more than the content are asked for, so the returned count also proves that
        // nothing follows it.
        std::string all(content.size() + 10, '\0');
        ASSERT_EQ(source.read(&all[0], all.size()), content.size());
        all.resize(content.size());
        EXPECT_TRUE(all == content);
        EXPECT_FALSE(source.failed());
      }
    }
  }
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "abc", 3), 3);
  // Closing the writing end is what lets the reader meet the end; otherwise it would wait for more
  // after the three bytes.
  close(fds[1]);
  byte_source source;
  ASSERT_TRUE(source.open(("/dev/fd/" + std::to_string(fds[0])).c_str()));
  char bytes[8];
  EXPECT_EQ(source.read(bytes, sizeof bytes), 3u);
  // A pipe cannot be moved back to its start, so the rewind must report failure, and the next read
  // must not hand out old bytes as if it had worked.
  EXPECT_FALSE(source.rewind());
  EXPECT_EQ(source.read(bytes, sizeof bytes), 0u);
  close(fds[0]);
}

}  // namespace


// A gzip file reads the same when other threads take shares of its
// inflating (the chunks of a BGZF file, or the blocks of another gzip
// stream decoded ahead) as on one stream: the same bytes, what follows the
// blocks (a gzip member of another kind) included, and damage named the same
// way after the same bytes.
TEST_F(ByteSource, GzipInflatingSharedWithOtherThreads) {
  std::mt19937 random(13);
  // Reads `path` with `threads` sharing the inflating (0: one stream).
  // Block by block (next_block) or through read().
  const auto read_all = [](const std::string &path, int threads, bool ahead, std::string &failure,
                           bool by_block = false) {
    byte_source source;
    // The thread count is set before opening, and the shared work is fetched only after it.
    source.inflate_blocks_on(threads);
    EXPECT_TRUE(source.open(path.c_str(), ahead));
    EXPECT_TRUE(source.compressed());
    std::atomic<bool> done{false};
    std::vector<std::thread> helpers;
    const std::shared_ptr<byte_source::shared_inflating> work = source.shared_inflating_work();
    // Work is offered only when at least two threads are to share it and the source does not read
    // ahead.
    EXPECT_EQ(work != nullptr, threads >= 2 && !ahead);
    // The reading thread counts as one of them, so 4 threads start 3 helpers. Without shared work
    // none is started.
    for (int t = 1; work && t < threads; t++)
      helpers.emplace_back([&] {
        // Finding nothing to inflate does not end a helper, since more may turn up as the reader
        // moves on; only done does.
        while (!done)
          if (!work->inflate_one()) std::this_thread::yield();
      });
    std::string got;
    std::vector<char> buffer(70001);
    const char *data;
    size_t length;
    if (by_block)
      while (source.next_block(data, length)) got.append(data, length);
    else
      for (size_t k; (k = source.read(buffer.data(), buffer.size())) > 0;) got.append(buffer.data(), k);
    failure = source.failure();
    // Set before the joins, or the helpers would loop for ever. They hold references to locals of
    // this call, so they must be joined before it returns.
    done = true;
    for (std::thread &h : helpers) h.join();
    return got;
  };
  std::vector<std::string> contents, files;
  for (size_t n : {size_t{0}, size_t{5}, size_t{60000}, size_t{3000000}}) {
    contents.push_back(random_content(n, random));
    files.push_back(bgzf_text(contents.back()));
  }
  contents.push_back(contents[3] + contents[2]);
  files.push_back(files[3] + gzip_text(contents[2]));
  // Gzip streams of one member and of several.
  contents.push_back(contents[3]);
  files.push_back(gzip_text(contents[3]));
  contents.push_back(contents[3] + contents[1] + contents[2]);
  files.push_back(gzip_text(contents[3]) + gzip_text(contents[1]) + gzip_text(contents[2]));
  std::string bad_crc = files[3], bad_stream = files[5];
  bad_crc[900000] ^= 0x55;
  bad_stream[bad_stream.size() / 3] ^= 0x55;
  // Entries 0 to 6 are sound: four BGZF files, one BGZF file followed by a gzip member, a single
  // gzip member and a chain of three. Damaged ones are appended after them.
  const size_t first_damaged = files.size();
  for (const std::string &damaged :
       {files[3].substr(0, files[3].size() / 2), bad_crc, files[5].substr(0, files[5].size() / 2), bad_stream}) {
    // The empty string only keeps the two lists in step; for a damaged file the bytes are compared
    // with the one-stream reading instead.
    contents.push_back("");
    files.push_back(damaged);
  }
  for (size_t c = 0; c < files.size(); c++) {
    const std::string path = write(files[c]);
    std::string stream_failure;
    // The reading without sharing is the reference for both the bytes and the failure text of the
    // shared readings that follow.
    const std::string stream = read_all(path, 0, false, stream_failure);
    if (c < first_damaged) {
      EXPECT_TRUE(stream == contents[c]) << c;
      EXPECT_EQ(stream_failure, "") << c;
    } else {
      EXPECT_NE(stream_failure, "") << c;
    }
    for (int threads : {2, 4, 9}) {
      for (bool ahead : {false, true}) {
        std::string failure;
        // With 4 threads the data is taken through next_block, with 2 and 9 through read(), so
        // both ways out of the source meet shared inflating.
        EXPECT_TRUE(read_all(path, threads, ahead, failure, threads == 4) == stream)
            << c << " on " << threads << " threads";
        EXPECT_EQ(failure, stream_failure) << c << " on " << threads << " threads";
      }
    }
  }
  // Back to the start, with blocks decoded ahead dropped.
  for (size_t c : {size_t{3}, size_t{5}}) {
    byte_source source;
    source.inflate_blocks_on(4);
    ASSERT_TRUE(source.open(write(files[c]).c_str()));
    const std::shared_ptr<byte_source::shared_inflating> work = source.shared_inflating_work();
    ASSERT_TRUE(work != nullptr);
    std::vector<char> buffer(5);
    ASSERT_EQ(source.read(buffer.data(), 5), 5u);
    // Inflates until nothing more is on offer, so the rewind happens with decoded data waiting
    // that the reader has not taken.
    while (work->inflate_one()) {
    }
    ASSERT_TRUE(source.rewind());
    // The pointer held here outlives the rewind, so a helper still using it must get a plain false
    // and not touch the restarted reading.
    EXPECT_FALSE(work->inflate_one());  // the old work is over
    ASSERT_EQ(source.read(buffer.data(), 5), 5u);
    EXPECT_EQ(std::string(buffer.data(), 5), contents[c].substr(0, 5)) << c;
  }
}
