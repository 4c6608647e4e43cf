#include "partial_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "test_output.h"

namespace {

const char kMagic[8] = {'T', 'E', 'S', 'T', 'P', 'R', 'T', '\0'};

std::string scratch_path(const char *name) {
  return std::string("/tmp/verilap_partial_") + std::to_string(getpid()) + name;
}

partial_head head_of(uint32_t first_set, uint32_t sets, uint32_t sets_in_run) {
  partial_head head;
  head.layout = 3;
  snprintf(head.program_version, sizeof head.program_version, "test 1.0");
  head.input.size = 12345;
  head.input.crc = 0xfeedbeef;
  head.first_set = first_set;
  head.sets = sets;
  head.sets_in_run = sets_in_run;
  return head;
}

std::string file_bytes(const std::string &path) {
  std::string bytes;
  FILE *f = fopen(path.c_str(), "rb");
  for (int c; f && (c = fgetc(f)) != EOF;) bytes += static_cast<char>(c);
  if (f) fclose(f);
  return bytes;
}

void put_bytes(const std::string &path, const std::string &bytes) {
  FILE *f = fopen(path.c_str(), "wb");
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

// Several MiB of values of every width, so that reads cross the reader's
// chunks at every alignment, read back as written.
TEST(PartialFile, ValuesCrossingChunksReadBackAsWritten) {
  const std::string path = scratch_path("big");
  std::mt19937_64 rng(5);
  std::vector<uint64_t> values(700000);
  for (uint64_t &v : values) v = rng();
  std::string blob(100003, 'x');
  for (char &c : blob) c = static_cast<char>(rng());
  {
    partial_writer out(path.c_str(), kMagic, head_of(4, 2, 9));
    for (size_t i = 0; i < values.size(); i++) {
      switch (i % 4) {
        case 0:
          out.u8(static_cast<uint8_t>(values[i]));
          break;
        case 1:
          out.u32(static_cast<uint32_t>(values[i]));
          break;
        case 2:
          out.u64(values[i]);
          break;
        default:
          out.bytes(blob.data(), i % 7);
          break;
      }
      if (i == 350000) out.bytes(blob.data(), blob.size());
    }
    out.finish();
  }
  partial_reader in(path.c_str(), kMagic, 3);
  EXPECT_STREQ(in.head().program_version, "test 1.0");
  EXPECT_EQ(in.head().input.size, 12345u);
  EXPECT_EQ(in.head().input.crc, 0xfeedbeefu);
  EXPECT_EQ(in.head().first_set, 4u);
  EXPECT_EQ(in.head().sets, 2u);
  EXPECT_EQ(in.head().sets_in_run, 9u);
  std::string got;
  for (size_t i = 0; i < values.size(); i++) {
    switch (i % 4) {
      case 0:
        ASSERT_EQ(in.u8(), static_cast<uint8_t>(values[i])) << i;
        break;
      case 1:
        ASSERT_EQ(in.u32(), static_cast<uint32_t>(values[i])) << i;
        break;
      case 2:
        ASSERT_EQ(in.u64(), values[i]) << i;
        break;
      default:
        got.assign(i % 7, '\0');
        in.bytes(&got[0], got.size());
        ASSERT_EQ(got, blob.substr(0, i % 7)) << i;
    }
    if (i == 350000) {
      got.assign(blob.size(), '\0');
      in.bytes(&got[0], got.size());
      ASSERT_EQ(got, blob);
    }
  }
  in.finish();
  unlink(path.c_str());
}

// A file cut anywhere, or one byte changed, is refused with its message.
TEST(PartialFile, CutOrChangedFilesAreRefused) {
  const std::string path = scratch_path("small"), damaged = scratch_path("damaged");
  {
    partial_writer out(path.c_str(), kMagic, head_of(1, 1, 1));
    for (uint32_t v = 0; v < 20; v++) out.u32(v);
    out.finish();
  }
  const std::string whole = file_bytes(path);
  auto read_all = [&]() {
    partial_reader in(damaged.c_str(), kMagic, 3);
    for (int v = 0; v < 20; v++) in.u32();
    in.finish();
  };
  for (size_t cut = 0; cut < whole.size(); cut++) {
    put_bytes(damaged, whole.substr(0, cut));
    const step_output r = run_captured(read_all);
    EXPECT_EQ(r.status, 1) << cut;
    const bool named = r.err == damaged + " is not a partial file of this program, exit\n" ||
                       r.err == "partial file " + damaged + " is truncated, exit\n";
    EXPECT_TRUE(named) << cut << ": " << r.err;
  }
  for (size_t at = 8 + 4 + 32; at < whole.size(); at++) {  // past the magic, layout and version text
    std::string changed = whole;
    changed[at] ^= 0x40;
    put_bytes(damaged, changed);
    const step_output r = run_captured(read_all);
    EXPECT_EQ(r.status, 1) << at;
    EXPECT_EQ(r.err, "partial file " + damaged + " is corrupt (checksum mismatch), exit\n") << at;
  }
  put_bytes(damaged, whole + "!");
  EXPECT_EQ(run_captured(read_all).err, "partial file " + damaged + " is corrupt (bytes after the checksum), exit\n");
  put_bytes(damaged, whole);
  EXPECT_EQ(run_captured(read_all).status, -1);
  unlink(path.c_str());
  unlink(damaged.c_str());
}

TEST(PartialFile, LengthIsCheckedAgainstTheHead) {
  const std::string path = scratch_path("length");
  {
    partial_writer out(path.c_str(), kMagic, head_of(1, 3, 3));
    for (int v = 0; v < 3 * 5; v++) out.u8(static_cast<uint8_t>(v));
    out.finish();
  }
  const uint64_t head_bytes = 68;
  EXPECT_EQ(run_captured([&] { partial_reader(path.c_str(), kMagic, 3).expect_length(head_bytes, 3, 5); }).status, -1);
  EXPECT_EQ(run_captured([&] { partial_reader(path.c_str(), kMagic, 3).expect_length(head_bytes, 4, 5); }).err,
            "partial file " + path + " is truncated, exit\n");
  EXPECT_EQ(run_captured([&] { partial_reader(path.c_str(), kMagic, 3).expect_length(head_bytes, 2, 5); }).err,
            "partial file " + path + " is corrupt (length), exit\n");
  // A count of records whose bytes overflow 64 bits is no length at all.
  EXPECT_EQ(run_captured([&] {
              partial_reader(path.c_str(), kMagic, 3).expect_length(head_bytes, uint64_t(1) << 62, 16);
            }).err,
            "partial file " + path + " is truncated, exit\n");
  EXPECT_EQ(run_captured([&] { partial_reader(path.c_str(), kMagic, 4); }).err,
            "partial file " + path + " has layout version 3, this program reads version 4, exit\n");
  unlink(path.c_str());
}

}  // namespace
