/*
 * Writes partial files to /tmp, reads them back and compares values, exit statuses and exact error
 * messages. Files come from partial_writer, often through write_partial with the run that run_of
 * describes; some tests then damage the bytes, and resummed makes the trailing sum match again
 * where a check behind the sum has to be reached. run_captured turns a fatal exit into a
 * step_output, whose status is -1 when the callable ran to its end. The merge tests vary the
 * range, number and content of the files given to partial_merge, and the last test puts
 * shard_options through a similar table of messages.
 */
#include "partial_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <climits>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "test_output.h"

namespace {

// Eight bytes of magic, the NUL included, then layout version 3. The layout test below changes the
// version byte in the file to 4 and to 2, so its messages have to follow this number.
const partial_kind kKind = {{'T', 'E', 'S', 'T', 'P', 'R', 'T', '\0'}, 3};

// The process id keeps test processes that run at the same time off each other's files. A forked
// child would get a different path from the same name, so paths a child needs are built before it
// starts.
std::string scratch_path(const char *name) {
  return std::string("/tmp/verilap_partial_") + std::to_string(getpid()) + name;
}

// The run that files are written for and checked against. Each setting pairs the wording used in a
// mismatch message with its value, so run_of(23) against a file of run_of() differs in the seed
// length alone.
partial_run run_of(int64_t k = 21) {
  partial_run run;
  run.program_version = "test 1.0";
  run.input.size = 12345;
  run.input.crc = 0xfeedbeef;
  run.input_name = "the test input";
  run.settings = {{"the seed length (-k)", k}, {"the mode (-t)", 1}};
  return run;
}

// A partial of the test kind with `values` u32 records after the settings.
void write_partial(const std::string &path, const partial_range &range, uint32_t values,
                   const partial_run &run = run_of()) {
  // Record n holds the value n, which lets a reader know what to expect without a copy of the
  // data. With values = 0 the file ends after its settings, as the merge-order tests want.
  partial_writer out(path.c_str(), kKind, run, range);
  for (uint32_t v = 0; v < values; v++) out.u32(v);
  out.finish();
}

// The bytes with their trailing sum made right again, as a writer would.
std::string resummed(std::string bytes) {
  // The sum covers everything but the last four bytes, which hold it. The input must have at least
  // four bytes, or size() - 4 wraps around.
  const uint32_t crc = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef *>(bytes.data()), static_cast<uInt>(bytes.size() - 4)));
  // Low byte first, the order of the numbers in the file: a sum of 0x11223344 is stored as 44 33
  // 22 11.
  for (int b = 0; b < 4; b++) bytes[bytes.size() - 4 + b] = static_cast<char>(crc >> (8 * b));
  return bytes;
}

// Several MiB of values of every width, so that reads cross the reader's
// chunks at every alignment, read back as written.
TEST(PartialFile, ValuesCrossingChunksReadBackAsWritten) {
  const std::string path = scratch_path("big");
  // A fixed seed gives the same values in each run, so a failure at some index can be reproduced.
  std::mt19937_64 rng(5);
  std::vector<uint64_t> values(700000);
  for (uint64_t &v : values) v = rng();
  // An odd length, so that the values after the blob stand at a different alignment from those
  // before it.
  std::string blob(100003, 'x');
  for (char &c : blob) c = static_cast<char>(rng());
  {
    // The inner block ends the writer's life before the reader opens the same path.
    partial_writer out(path.c_str(), kKind, run_of(), partial_range{4, 2, 9});
    for (size_t i = 0; i < values.size(); i++) {
      // Widths of 1, 4 and 8 bytes mixed with texts of 0 to 10 and raw runs of 0 to 6 bytes keep
      // shifting the alignment. The reading loop must use the same i % 5, i % 11 and i % 7, since
      // nothing in this test's records tells the reader which kind comes next.
      switch (i % 5) {
        case 0:
          out.u8(static_cast<uint8_t>(values[i]));
          break;
        case 1:
          out.u32(static_cast<uint32_t>(values[i]));
          break;
        case 2:
          out.u64(values[i]);
          break;
        case 3:
          out.text(blob.substr(0, i % 11));
          break;
        default:
          out.bytes(blob.data(), i % 7);
          break;
      }
      // One block far larger than the other items, written after the value at this index; the
      // reader takes it at the same point.
      if (i == 350000) out.bytes(blob.data(), blob.size());
    }
    out.finish();
  }
  partial_reader in(path.c_str(), kKind);
  EXPECT_STREQ(in.program_version(), "test 1.0");
  EXPECT_EQ(in.input().size, 12345u);
  EXPECT_EQ(in.input().crc, 0xfeedbeefu);
  EXPECT_EQ(in.range().first_set, 4u);
  EXPECT_EQ(in.range().sets, 2u);
  EXPECT_EQ(in.range().sets_in_run, 9u);
  // The settings come back as bare values in the order of run_of; their names belong to the run,
  // not to what settings() returns.
  EXPECT_EQ(in.settings(), (std::vector<int64_t>{21, 1}));
  std::string got;
  for (size_t i = 0; i < values.size(); i++) {
    if (i == 200000) in.pause();  // the reader picks up where it was
    switch (i % 5) {
      case 0:
        ASSERT_EQ(in.u8(), static_cast<uint8_t>(values[i])) << i;
        break;
      case 1:
        ASSERT_EQ(in.u32(), static_cast<uint32_t>(values[i])) << i;
        break;
      case 2:
        ASSERT_EQ(in.u64(), values[i]) << i;
        break;
      case 3:
        // The limit of 10 is the longest text written, i % 11 = 10, so the longest permitted
        // length is covered too.
        ASSERT_EQ(in.text(10, "text"), blob.substr(0, i % 11)) << i;
        break;
      default:
        // When i % 7 is 0 this asks for zero bytes. &got[0] is still a valid address then, as an
        // empty std::string has its terminating NUL there.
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

// A file cut anywhere, lengthened, or with one byte changed is refused with
// its message; the sum is checked before any field of the head is used.
TEST(PartialFile, CutOrChangedFilesAreRefused) {
  const std::string path = scratch_path("small"), damaged = scratch_path("damaged");
  write_partial(path, partial_range{1, 1, 1}, 20);
  const std::string whole = text_of_file(path);
  // Reads the damaged file as a real user of it would, from the head to the last record, so that
  // damage which slipped past the opening checks would still have to get through check_run, the
  // records and finish.
  auto read_all = [&]() {
    partial_reader in(damaged.c_str(), kKind);
    in.check_run(run_of());
    for (int v = 0; v < 20; v++) in.u32();
    in.finish();
  };
  const std::string not_partial = damaged + " is not a partial file of this program, exit\n",
                    truncated = "partial file " + damaged + " is truncated, exit\n",
                    mismatch = "partial file " + damaged + " is corrupt (checksum mismatch), exit\n";
  // With 72 bytes of fixed head, 16 of settings, 80 of records and 4 of sum, the whole file has
  // 172 bytes, and each shorter length is tried, the empty file included.
  for (size_t cut = 0; cut < whole.size(); cut++) {
    write_text_file(damaged, whole.substr(0, cut));
    const step_output r = run_captured(read_all);
    EXPECT_EQ(r.status, 1) << cut;
    // Below 8 bytes there is no complete magic. Below 76 the fixed head and a sum cannot both be
    // there, so 75 bytes are truncated. From 76 on, the last four bytes are taken for the sum and
    // do not match.
    const std::string expected = cut < 8 ? not_partial : cut < 72 + 4 ? truncated : mismatch;
    EXPECT_EQ(r.err, expected) << cut;
  }
  for (size_t at = 8 + 4; at < whole.size(); at++) {  // past the magic and the layout
    std::string changed = whole;
    // Flipping one bit changes the byte whatever its value was. The loop also runs over the last
    // four bytes, so a damaged sum is refused like damaged content.
    changed[at] ^= 0x40;
    write_text_file(damaged, changed);
    const step_output r = run_captured(read_all);
    EXPECT_EQ(r.status, 1) << at;
    EXPECT_EQ(r.err, mismatch) << at;
  }
  write_text_file(damaged, whole + "!");
  EXPECT_EQ(run_captured(read_all).err, mismatch);
  // The sum is left stale here on purpose: the version message shows that the layout is judged
  // before the sum. That order matters because another layout need not keep its sum in the same
  // way.
  std::string layout = whole;
  layout[8] = 4;
  write_text_file(damaged, layout);
  EXPECT_EQ(run_captured(read_all).err,
            "partial file " + damaged + " has layout version 4, this program reads version 3, exit\n");
  layout[8] = 2;
  write_text_file(damaged, layout);
  EXPECT_EQ(run_captured(read_all).err, "partial file " + damaged +
                                            " has layout version 2, from an older version of this program, which "
                                            "reads version 3: run its shard again, exit\n");
  // The untouched bytes go through the same callable, which shows that the refusals above come
  // from the damage and not from read_all itself.
  write_text_file(damaged, whole);
  EXPECT_EQ(run_captured(read_all).status, -1);
  unlink(path.c_str());
  unlink(damaged.c_str());
}

// Fields of a well-summed head that no writer makes, and settings of
// another run: each refused with its own message.
TEST(PartialFile, HeadFieldsAreCheckedAgainstTheRun) {
  const std::string path = scratch_path("head");
  write_partial(path, partial_range{1, 1, 1}, 3);
  const std::string whole = text_of_file(path);
  // Changes one byte and makes the sum right again; without that each case would stop at the
  // checksum message and never reach the field it is about.
  auto patched = [&](size_t at, char byte) {
    std::string bytes = whole;
    bytes[at] = byte;
    return resummed(bytes);
  };
  // Offsets into the head: the program version fills the 32 bytes from 12, the input size starts
  // at 44, the number of settings at 68 and their 8-byte values at 72. So 12 + 5 is the 1 of "test
  // 1.0" and 72 + 8 the low byte of the mode. A settings count of 1 disagrees with the two of the
  // run, while 0x7f = 127 would need 1016 bytes, more than the file has.
  const struct {
    std::string bytes;
    partial_run run;
    std::string message;  // after "partial file <path> "
  } cases[] = {
      {whole, run_of(), ""},
      {patched(12 + 20, 'x'), run_of(), "is corrupt (program version)"},  // text after the padding's NUL
      {patched(12 + 31, 'x'), run_of(), "is corrupt (program version)"},  // no NUL at all
      {patched(12 + 5, 'X'), run_of(), "does not belong to this run: the program version differs"},
      {patched(44, 0x7f), run_of(), "does not belong to this run: the test input differs"},
      {patched(68, 1), run_of(), "is corrupt (settings)"},
      {patched(68, 0x7f), run_of(), "is truncated"},
      {whole, run_of(23), "does not belong to this run: the seed length (-k) differs"},
      {patched(72 + 8, 0), run_of(), "does not belong to this run: the mode (-t) differs"},
  };
  for (const auto &c : cases) {
    write_text_file(path, c.bytes);
    const step_output r = run_captured([&] {
      partial_reader in(path.c_str(), kKind);
      in.check_run(c.run);
      // Three records of 4 bytes, as written above. The first case has to pass this as well, so
      // the unpatched file is accepted as a whole.
      in.expect_length(3, 4);
    });
    if (c.message.empty()) {
      EXPECT_EQ(r.status, -1) << r.err;
    } else {
      EXPECT_EQ(r.status, 1) << c.message;
      EXPECT_EQ(r.err, "partial file " + path + " " + c.message + ", exit\n");
    }
  }
  unlink(path.c_str());
}

// The records that follow are measured from where the reader stands, and a
// text no longer than its limit or the file.
TEST(PartialFile, LengthIsCheckedFromWhatWasRead) {
  const std::string path = scratch_path("length");
  {
    partial_writer out(path.c_str(), kKind, run_of(), partial_range{1, 3, 3});
    out.text("name");
    // 15 bytes, to be measured below as 3 records of 5.
    for (int v = 0; v < 3 * 5; v++) out.u8(static_cast<uint8_t>(v));
    out.finish();
  }
  // Reads the text first, so that expect_length has to count from behind it and not from the end
  // of the head.
  auto after_text = [&](uint64_t records, uint64_t record_bytes) {
    return run_captured([&] {
      partial_reader in(path.c_str(), kKind);
      EXPECT_EQ(in.text(4, "name"), "name");
      in.expect_length(records, record_bytes);
    });
  };
  // 3 records of 5 bytes are exactly the 15 that are left. 4 records need 20, more than there are,
  // so the file is truncated; 2 need 10 and leave 5 over, so the length is corrupt.
  EXPECT_EQ(after_text(3, 5).status, -1);
  EXPECT_EQ(after_text(4, 5).err, "partial file " + path + " is truncated, exit\n");
  // In the overflow case that follows, 2^62 * 16 is 2^66, which wraps to 0 in 64 bits. A wrapped
  // product would look too short and give the length message, so the truncated message shows that
  // the overflow is noticed.
  EXPECT_EQ(after_text(2, 5).err, "partial file " + path + " is corrupt (length), exit\n");
  // A count of records whose bytes overflow 64 bits is no length at all.
  EXPECT_EQ(after_text(uint64_t(1) << 62, 16).err, "partial file " + path + " is truncated, exit\n");
  // The text has 4 characters against a limit of 3. The second argument is the wording that the
  // message puts in brackets.
  EXPECT_EQ(run_captured([&] { partial_reader(path.c_str(), kKind).text(3, "the name"); }).err,
            "partial file " + path + " is corrupt (the name), exit\n");
  unlink(path.c_str());
}

// A partial is read from the file opened when it was checked: another file
// renamed over its path meanwhile changes nothing, and a change of the open
// file itself is found before the merge goes on.
TEST(PartialFile, RecordsComeFromTheFileThatWasChecked) {
  const std::string path = scratch_path("checked"), other = scratch_path("other");
  write_partial(other, partial_range{2, 1, 2}, 10);
  // Taken now because the rename below moves this file away. With the same settings and number of
  // records it is as long as the file it later overwrites, 132 bytes, so that change cannot be
  // found by length.
  const std::string others_bytes = text_of_file(other);
  // Writes a fresh partial, lets the merge open and check it, then runs the change before the
  // first record is read. Each change thus starts from an intact file.
  auto merge_with = [&](const std::function<void()> &meanwhile) {
    write_partial(path, partial_range{1, 1, 1}, 10);
    // Filled inside run_captured and read after it, which works because the callable runs in this
    // process.
    std::vector<uint32_t> got;
    const step_output r = run_captured([&] {
      char *paths[] = {const_cast<char *>(path.c_str())};
      // The last argument is called with a reader while the merge is being set up; here it checks
      // for 10 records of 4 bytes.
      partial_merge merge(paths, 1, kKind, run_of(), [](partial_reader &in) { in.expect_length(10, 4); });
      meanwhile();
      for (int v = 0; v < 10; v++) got.push_back(merge[0].u32());
      merge[0].finish();
    });
    return std::make_pair(r, got);
  };
  // Replaced by a well-formed partial of another range.
  auto renamed = merge_with([&] { ASSERT_EQ(rename(other.c_str(), path.c_str()), 0); });
  // On POSIX a rename gives the path to another file, while a descriptor already open stays with
  // the old one, so the merge finishes undisturbed.
  EXPECT_EQ(renamed.first.status, -1) << renamed.first.err;
  EXPECT_EQ(renamed.second, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // Written over in place, cut short, or grown.
  const std::string changed = "partial file " + path + " changed while it was read, exit\n";
  // These act on the open file itself: the same length with other bytes, a cut to 80 of 132 bytes,
  // and one byte more.
  const std::function<void()> in_place[] = {
      [&] { write_text_file(path, others_bytes); },
      [&] { ASSERT_EQ(truncate(path.c_str(), 80), 0); },
      [&] {
        FILE *f = fopen(path.c_str(), "ab");
        fputc('x', f);
        fclose(f);
      },
  };
  for (const auto &change : in_place) {
    const auto r = merge_with(change).first;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, changed);
  }
  unlink(path.c_str());
  unlink(other.c_str());
}

// Read-set ranges: the order of a merge, and ranges no run can have, however
// large their numbers.
TEST(PartialFile, MergeFollowsTheReadSetOrder) {
  struct shard {
    uint32_t first, sets, in_run;
  };
  // above_int is 2147483648, one more than an int holds. sets_in_run() is compared as an int, so a
  // run of that size has to be refused.
  const uint32_t big = 0xffffffffu, above_int = static_cast<uint32_t>(INT_MAX) + 1;
  // The large numbers aim at 32-bit wraparound: for first = big and sets = 2, as for first = 2 and
  // sets = big, first + sets - 1 wraps to 0, which would pass as a last read set within the run.
  const struct {
    std::vector<shard> shards;
    std::string message;  // "" merged; "%0"/"%1" name the partial
  } cases[] = {
      {{{1, 2, 3}, {3, 1, 3}}, ""},
      {{{1, 1, 1}}, ""},
      {{{2, 1, 3}, {1, 1, 3}}, "partial file %0 holds read sets 2 to 2, but read set 1 comes next, exit\n"},
      {{{1, 1, 3}, {3, 1, 3}}, "partial file %1 holds read sets 3 to 3, but read set 2 comes next, exit\n"},
      {{{1, 1, 3}, {2, 1, 3}}, "the partial files end with read set 2 of a run of 3 read sets, exit\n"},
      {{{1, 1, 2}, {2, 1, 3}}, "partial file %1 belongs to a run of 3 read sets, the partials before it to a run of "
                               "2, exit\n"},
      {{{1, 0, 1}}, "partial file %0 is corrupt (read-set range), exit\n"},
      {{{0, 1, 1}}, "partial file %0 is corrupt (read-set range), exit\n"},
      {{{2, 1, 1}}, "partial file %0 is corrupt (read-set range), exit\n"},
      {{{big, 2, 1}}, "partial file %0 is corrupt (read-set range), exit\n"},
      {{{1, big, big}}, "partial file %0 is corrupt (read-set range), exit\n"},
      {{{1, 1, above_int}}, "partial file %0 is corrupt (read-set range), exit\n"},
      {{{2, big, 3}}, "partial file %0 is corrupt (read-set range), exit\n"},
  };
  for (const auto &c : cases) {
    std::vector<std::string> names;
    for (size_t i = 0; i < c.shards.size(); i++) {
      names.push_back(scratch_path(("order" + std::to_string(i)).c_str()));
      write_partial(names.back(), partial_range{c.shards[i].first, c.shards[i].sets, c.shards[i].in_run}, 0);
    }
    // Pointers into the strings are taken in a second loop, after names has its final size.
    // Growing the vector moves the strings, and short ones keep their characters inside the
    // object.
    std::vector<char *> paths;
    for (std::string &n : names) paths.push_back(&n[0]);
    int sets = 0;
    const step_output r = run_captured([&] {
      partial_merge merge(paths.data(), static_cast<int>(paths.size()), kKind, run_of(),
                          [](partial_reader &in) { in.finish(); });
      sets = merge.sets_in_run();
    });
    std::string expected = c.message;
    for (size_t i = 0; i < names.size(); i++) {
      // The messages name real paths, known only once the files are made, so %0 stands for the
      // first shard's file and %1 for the second's.
      const std::string mark = "%" + std::to_string(i);
      const size_t at = expected.find(mark);
      if (at != std::string::npos) expected.replace(at, mark.size(), names[i]);
    }
    EXPECT_EQ(r.err, expected);
    // An empty message means a merge that ran through, hence -1.
    EXPECT_EQ(r.status, expected.empty() ? -1 : 1) << expected;
    if (expected.empty()) {
      EXPECT_EQ(sets, static_cast<int>(c.shards.back().in_run));
    }
    for (const std::string &n : names) unlink(n.c_str());
  }
}

// A merge of more partials than the process may open by default raises its
// limit; beyond what the system allows, the first partial it cannot open is
// named with the limit.
TEST(PartialFile, MergeOfManyPartialsRaisesTheOpenFileLimit) {
  // Must stay above both limits used below, 32 and 40, or neither the raising nor the refusal
  // would take place.
  constexpr int kPartials = 80;
  std::vector<std::string> names;
  for (int i = 0; i < kPartials; i++) {
    names.push_back(scratch_path(("many" + std::to_string(i)).c_str()));
    write_partial(names.back(), partial_range{static_cast<uint32_t>(i + 1), 1, kPartials}, 0);
  }
  std::vector<char *> paths;
  for (std::string &n : names) paths.push_back(&n[0]);
  // Runs in the child process of EXPECT_EXIT, because a lowered hard limit cannot be raised again
  // by an ordinary process and would hold for the tests that follow. Status 3 means that the limit
  // could not be set, 2 a wrong number of read sets, 0 success.
  auto merge_under = [&](rlim_t soft, rlim_t hard) {
    const struct rlimit limit = {soft, hard};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(3);
    partial_merge merge(paths.data(), kPartials, kKind, run_of(), [](partial_reader &) {});
    for (size_t i = 0; i < merge.size(); i++) merge[i].finish();
    _exit(merge.sets_in_run() == kPartials ? 0 : 2);
  };
  // A soft limit of 32 is too low for 80 open files, but the hard limit leaves room to raise it.
  // With 40 for both there is no room. Which partial fails then depends on the descriptors already
  // open, so the pattern accepts any number after "many".
  EXPECT_EXIT(merge_under(32, 4096), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(merge_under(40, 40), ::testing::ExitedWithCode(1),
              "cannot open partial file .*many[0-9]+: a merge keeps every partial open, and this system lets a "
              "process open 40 files at once, exit");
  for (const std::string &n : names) unlink(n.c_str());
}

// Read-set names come back into the whole run's places; a partial claiming
// more read sets than its bytes could name is truncated, found before
// anything is sized by the claim.
TEST(PartialFile, ReadSetNamesAreSizedByTheFile) {
  const std::string path = scratch_path("names");
  const char *const names[] = {"reads_a.fq", "reads_b.fa"};
  // The number of names written is separate from the range, so the head can claim more read sets
  // than the file names.
  auto names_of = [&](const partial_range &range, uint32_t written) {
    {
      partial_writer out(path.c_str(), kKind, run_of(), range);
      write_read_set_names(out, names, written);
      out.finish();
    }
    std::vector<std::string> got;
    const step_output r = run_captured([&] {
      partial_reader in(path.c_str(), kKind);
      read_read_set_names(in, got);
      in.finish();
    });
    return std::make_pair(r, got);
  };
  const auto whole = names_of(partial_range{2, 2, 3}, 2);
  EXPECT_EQ(whole.first.status, -1) << whole.first.err;
  // Read sets 2 and 3 of 3 land at indexes 1 and 2. Index 0 belongs to read set 1, which this
  // partial does not hold, and stays empty.
  EXPECT_EQ(whole.second, (std::vector<std::string>{"", "reads_a.fq", "reads_b.fa"}));
  // 2^30 read sets fit an int, so the range itself is acceptable and the refusal has to come from
  // comparing the claim with the bytes of the file.
  const auto claimed = names_of(partial_range{1, 1u << 30, 1u << 30}, 2);
  EXPECT_EQ(claimed.first.status, 1);
  EXPECT_EQ(claimed.first.err, "partial file " + path + " is truncated, exit\n");
  unlink(path.c_str());
}

// Marks in the captured output that the usage path was taken. The table below thereby tells usage
// errors, which end in this line, from plain refusals, which do not.
[[noreturn]] void usage_line(const char *program, int status) {
  fprintf(stderr, "usage of %s\n", program);
  fatal_exit(status);
}

// The shard options, numbers of any size: refused with a message naming the
// option before they are counted with; a text that is no number is a usage
// error.
TEST(ShardOptions, NumbersOutsideARunAreRefused) {
  const usage_errors errors{"prog", usage_line};
  // With 2 read sets, first-set=2147483646 ends at 2147483647, the last number allowed, and one
  // more goes beyond it. The 23-digit number fits no 64-bit integer, so its message has to repeat
  // the text as given. First-set=3 with 2 sets ends at read set 4, which a run of 3 does not have.
  const struct {
    std::vector<const char *> words;
    int sets;
    std::string message;
  } cases[] = {
      {{"partial=p", "first-set=3", "sets-in-run=4"}, 2, ""},
      {{"partial=p", "first-set=2147483646"}, 2, ""},
      {{"partial=p", "first-set=2147483647"}, 2,
       "--first-set=2147483647: the shard's last read set would be beyond read set 2147483647, the last a run can "
       "have, exit\n"},
      {{"partial=p", "first-set=99999999999999999999999"}, 1,
       "--first-set=99999999999999999999999: the shard's last read set would be beyond read set 2147483647, the last "
       "a run can have, exit\n"},
      {{"partial=p", "sets-in-run=2147483648"}, 1, "--sets-in-run=2147483648: a run has at most 2147483647 read sets, "
                                                   "exit\n"},
      {{"partial=p", "first-set=0"}, 1, "--first-set needs a read-set number of 1 or more, exit\n"},
      {{"partial=p", "first-set=-5"}, 1, "--first-set needs a read-set number of 1 or more, exit\n"},
      {{"partial=p", "first-set=+5"}, 1, "--first-set needs a read-set number of 1 or more, exit\n"},
      {{"partial=p", "first-set=2x"}, 1, "prog: option --first-set needs a whole number, not '2x'\nusage of prog\n"},
      {{"partial=p", "sets-in-run=three"}, 1,
       "prog: option --sets-in-run needs a whole number, not 'three'\nusage of prog\n"},
      {{"partial=p", "sets-in-run=-1"}, 1, "--sets-in-run needs a number of read sets, exit\n"},
      {{"partial=p", "first-set=3", "sets-in-run=3"}, 2,
       "--sets-in-run=3: the shard's last read set is read set 4, exit\n"},
      {{"first-set=2"}, 1, "--first-set and --sets-in-run describe a shard of a run, whose results go to --partial, "
                           "exit\n"},
  };
  for (const auto &c : cases) {
    // Made anew for each case, since it gathers the options it is given and would carry them into
    // the next.
    shard_options shard;
    const step_output r = run_captured([&] {
      // Options are passed without their leading dashes. A bad value may end the run here, in
      // which case check is not reached; rules that need the number of sets or several options
      // wait for check.
      for (const char *w : c.words) EXPECT_TRUE(shard.take(w, errors));
      shard.check(c.sets);
    });
    EXPECT_EQ(r.err, c.message) << c.words.back();
    EXPECT_EQ(r.status, c.message.empty() ? -1 : 1) << c.words.back();
  }
}

}  // namespace
