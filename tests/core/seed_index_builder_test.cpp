// The index builder against the two-pass index it replaces (kept in
// reference_seed_index.*): random texts with wildcards, lower-case letters,
// repeats and palindromes, seeds of 5 to 35 letters, strides 1 to 3, one and
// several threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "nucleotide.h"
#include "reference_seed_index.h"
#include "seed_index_builder.h"
#include "seed_windows.h"

namespace {

using occurrence_list = std::vector<std::pair<int, int>>;

// Texts mixing what indexing must get right.
std::vector<std::string> random_texts(std::mt19937_64 &rng, int k) {
  static const char letters[] = "ACGT";
  std::vector<std::string> texts;
  const int n = 1 + static_cast<int>(rng() % 40);
  std::string motif;
  for (int i = 0; i < k + 3; i++) motif += letters[rng() % 4];
  for (int t = 0; t < n; t++) {
    std::string s;
    const int length = static_cast<int>(rng() % 300);
    switch (rng() % 6) {
      case 0:  // repeats of one motif, with a few changes
        while (static_cast<int>(s.size()) < length) s += motif;
        for (int i = 0; i < 3 && !s.empty(); i++) s[rng() % s.size()] = letters[rng() % 4];
        break;
      case 1:  // a palindrome: a text followed by its reverse complement
        for (int i = 0; i < length / 2; i++) s += letters[rng() % 4];
        s += std::string(s.rbegin(), s.rend());
        for (size_t i = s.size() / 2; i < s.size(); i++) s[i] = static_cast<char>(comp[static_cast<unsigned char>(s[i])]);
        break;
      case 2:  // low complexity
        for (int i = 0; i < length; i++) s += "AAAAAAAC"[rng() % 8];
        break;
      default:  // random letters with wildcards and lower case here and there
        for (int i = 0; i < length; i++) {
          const unsigned r = rng() % 100;
          s += r < 2 ? 'N' : r < 3 ? 'n' : r < 4 ? "acgt?*"[rng() % 6] : letters[rng() % 4];
        }
    }
    texts.push_back(s);
  }
  return texts;
}

// The windows the programs index, found the plain way: every start that is a
// multiple of stride whose k letters are all valid, coded from scratch.
template <typename Visit>
void plain_windows(const std::vector<std::string> &texts, int k, int stride, Visit visit) {
  for (size_t t = 0; t < texts.size(); t++)
    for (int p = 0; p + k <= static_cast<int>(texts[t].size()); p += stride) {
      bool valid = true;
      for (int i = 0; i < k; i++) valid = valid && valid_character(texts[t][p + i]);
      if (valid) visit(static_cast<int>(t), p, code_seed(texts[t].c_str() + p, k));
    }
}

// Records every distinct seed the builder's visitor is given, and whether
// its reverse complement is a seed too.
class recording_visitor : public seed_visitor {
 public:
  bool wants_reverses() const override { return true; }
  void visit(const HashTable *, const HashEntry *seeds, size_t count, const couple *,
             const uint8_t *reverse_present) override {
    std::lock_guard<std::mutex> hold(lock_);
    for (size_t i = 0; i < count; i++) {
      keys.push_back(seeds[i].key);
      if (reverse_present) reverse[seeds[i].key] = reverse_present[i];
    }
  }
  std::vector<uint64_t> keys;
  std::map<uint64_t, bool> reverse;

 private:
  std::mutex lock_;
};

occurrence_list built_lookup(const built_seed_index &b, uint64_t code, bool &found) {
  uint64_t offset = 7, count = 7;
  occurrence_list out;
  found = get_seed_info_code(b.table, code, &offset, &count) == 1;
  for (uint64_t i = 0; found && i < count; i++) out.push_back({b.occurrences[offset + i].seq, b.occurrences[offset + i].pos});
  return out;
}

// Builds the index of the texts both ways and compares them code by code:
// every present code, the reverse complements, and absent codes near and far.
void compare_with_reference(const std::vector<std::string> &texts, int k, int stride, std::mt19937_64 &rng) {
  reference::Table *expected = reference::new_table();
  uint64_t windows = 0;
  std::set<uint64_t> codes;
  plain_windows(texts, k, stride, [&](int, int, uint64_t code) {
    reference::count_window(expected, code);
    codes.insert(code);
    windows++;
  });
  std::vector<couple> expected_table(windows, couple{0, 0});
  reference::assign_offsets(expected);
  plain_windows(texts, k, stride,
                [&](int t, int p, uint64_t code) { reference::fill_window(expected, code, expected_table.data(), t, p); });

  std::vector<seed_text> inputs;
  for (const std::string &s : texts) inputs.push_back({s.c_str(), static_cast<int>(s.size())});
  for (int threads : {1, 4}) {
    seed_filter filter;
    recording_visitor visitor;
    const built_seed_index built = build_seed_index(inputs, k, stride, threads, &filter, &visitor);
    ASSERT_EQ(built.windows, windows);
    ASSERT_EQ(built.kept, windows);
    ASSERT_EQ(HashEntryCount(built.table), reference::entry_count(expected));
    for (uint64_t code : codes) {
      uint64_t offset, count;
      ASSERT_EQ(reference::seed_info(expected, code, &offset, &count), 1);
      occurrence_list want;
      for (uint64_t i = 0; i < count; i++) want.push_back({expected_table[offset + i].seq, expected_table[offset + i].pos});
      bool found;
      ASSERT_EQ(built_lookup(built, code, found), want) << "code " << code;
      ASSERT_TRUE(found);
      ASSERT_TRUE(filter.may_hold(code));
      if (k <= 32) {  // reverse complements: mostly absent, present in palindromes
        const uint64_t reverse = reverse_complement_code(code, k);
        built_lookup(built, reverse, found);
        const bool present = reference::seed_info(expected, reverse, &offset, &count) == 1;
        ASSERT_EQ(found, present);
        ASSERT_EQ(visitor.reverse.at(code), present);
      }
    }
    for (int i = 0; i < 200; i++) {
      const uint64_t code =
          i % 2 || codes.empty() ? (rng() & seed_code_mask(k)) : (*codes.begin() ^ (1ULL << (rng() % 8)));
      bool found;
      built_lookup(built, code, found);
      uint64_t offset, count;
      ASSERT_EQ(found, reference::seed_info(expected, code, &offset, &count) == 1);
    }
    std::sort(visitor.keys.begin(), visitor.keys.end());
    ASSERT_EQ(visitor.keys, std::vector<uint64_t>(codes.begin(), codes.end()));
    ASSERT_EQ(visitor.reverse.size(), k <= 32 ? codes.size() : 0);
    FreeHashTable(built.table);
    free(built.occurrences);
  }
  reference::free_table(expected);
}

TEST(SeedIndexBuilder, GivesTheTwoPassIndexForAnyThreadCount) {
  std::mt19937_64 rng(19);
  for (int round = 0; round < 150; round++) {
    const int k = 5 + round % 31;
    const int stride = 1 + static_cast<int>(rng() % 3) * (round % 4 == 0);
    SCOPED_TRACE("round " + std::to_string(round) + ", k " + std::to_string(k) + ", stride " + std::to_string(stride));
    compare_with_reference(random_texts(rng, k), k, stride, rng);
  }
}

// Enough letters for many chunks of texts and parts of ranks, with texts cut
// across chunks.
TEST(SeedIndexBuilder, GivesTheTwoPassIndexOnLargeInputs) {
  std::mt19937_64 rng(23);
  for (int k : {9, 25, 33}) {
    std::vector<std::string> texts;
    for (int i = 0; i < 8; i++) {
      for (const std::string &t : random_texts(rng, k)) texts.push_back(t);
      texts.push_back(std::string());
      for (int j = 0; j < 20000; j++) texts.back() += "ACGT"[rng() % 4];
    }
    SCOPED_TRACE("k " + std::to_string(k));
    compare_with_reference(texts, k, k == 25 ? 2 : 1, rng);
  }
}

// Seeds of 32 letters whose ranks share their top bits, most of them, in
// texts of one window each and some twice: the sort must go on below the
// bits it first sorts by.
TEST(SeedIndexBuilder, GivesTheTwoPassIndexOnRanksThatShareTheirTopBits) {
  std::mt19937_64 rng(29);
  for (int shared_bits : {20, 44, 56}) {
    const uint64_t top = rng() & (~0ULL << (64 - shared_bits));
    std::vector<std::string> texts;
    for (int i = 0; i < 300; i++) {
      if (i % 7 == 6) {
        texts.push_back(texts[rng() % texts.size()]);
        continue;
      }
      const uint64_t code = HashKeyOfRank(top | (rng() >> shared_bits));
      std::string s;
      for (int l = 31; l >= 0; l--) s += "ACTG"[(code >> (2 * l)) & 3];  // the letters of codes 0 to 3
      texts.push_back(s);
    }
    SCOPED_TRACE("shared bits " + std::to_string(shared_bits));
    compare_with_reference(texts, 32, 1, rng);
  }
}

TEST(SeedIndexBuilder, EmptyInputGivesAnEmptyIndex) {
  const std::string short_text = "ACGT", invalid = "ACGTNACGT";
  for (const std::vector<seed_text> &inputs :
       {std::vector<seed_text>{}, std::vector<seed_text>{{short_text.c_str(), 4}, {invalid.c_str(), 9}}}) {
    seed_filter filter;
    const built_seed_index built = build_seed_index(inputs, 5, 1, 2, &filter);
    EXPECT_EQ(built.windows, 0u);
    EXPECT_EQ(HashEntryCount(built.table), 0u);
    EXPECT_EQ(HashFirstBucket(built.table), nullptr);
    uint64_t offset, count;
    EXPECT_EQ(get_seed_info(built.table, "ACGTA", 5, &offset, &count), 0);
    FreeHashTable(built.table);
    free(built.occurrences);
  }
}

// A seed met more often than a block can count keeps its first occurrences
// in window order; the seeds around it keep theirs.
TEST(SeedIndexBuilder, SaturatedSeedKeepsItsFirstOccurrences) {
  const std::string many(mask_nbseed + 4 + 5, 'A');
  const std::string after = "CAAAAAG";
  const std::vector<seed_text> inputs{{after.c_str(), 7}, {many.c_str(), static_cast<int>(many.size())},
                                      {after.c_str(), 7}};
  const built_seed_index built = build_seed_index(inputs, 5, 1, 4);
  EXPECT_EQ(built.windows, mask_nbseed + 5 + 6);
  EXPECT_EQ(built.kept, mask_nbseed + 4);
  uint64_t offset, count;
  ASSERT_EQ(get_seed_info(built.table, "AAAAA", 5, &offset, &count), 1);
  ASSERT_EQ(count, mask_nbseed);
  EXPECT_EQ(built.occurrences[offset].seq, 0);
  EXPECT_EQ(built.occurrences[offset].pos, 1);
  EXPECT_EQ(built.occurrences[offset + 1].seq, 1);
  EXPECT_EQ(built.occurrences[offset + 1].pos, 0);
  EXPECT_EQ(built.occurrences[offset + count - 1].seq, 1);
  EXPECT_EQ(built.occurrences[offset + count - 1].pos, static_cast<int>(mask_nbseed) - 2);
  ASSERT_EQ(get_seed_info(built.table, "AAAAG", 5, &offset, &count), 1);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(built.occurrences[offset + 1].seq, 2);
  FreeHashTable(built.table);
  free(built.occurrences);
}

TEST(SeedWindows, RollingCodesAndReverseComplementsMatchCodingFromScratch) {
  std::mt19937_64 rng(5);
  for (int k : {5, 11, 25, 31, 32, 33, 35}) {
    std::string s;
    for (int i = 0; i < 200; i++) s += "ACGTNacgt"[rng() % (i % 50 < 40 ? 4 : 9)];
    std::vector<std::pair<int, uint64_t>> got, want;
    for_each_seed_window(s.c_str(), static_cast<int>(s.size()), k, 1, [&](int p, uint64_t c) { got.push_back({p, c}); });
    // Chunked enumeration gives the same windows.
    std::vector<std::pair<int, uint64_t>> pieces;
    for (int from = 0; from < 200; from += 37)
      for_each_seed_window(
          s.c_str(), static_cast<int>(s.size()), k, 1, [&](int p, uint64_t c) { pieces.push_back({p, c}); }, from,
          from + 37);
    EXPECT_EQ(pieces, got);
    std::vector<std::string> one{s};
    plain_windows(one, k, 1, [&](int, int p, uint64_t c) { want.push_back({p, c}); });
    EXPECT_EQ(got, want) << "k " << k;
    if (k > 32) continue;
    for (const auto &w : want) {
      std::string window = s.substr(w.first, k);
      revcomp(&window[0], k);
      EXPECT_EQ(reverse_complement_code(w.second, k), code_seed(window.c_str(), k));
    }
  }
}

}  // namespace
