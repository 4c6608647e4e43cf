#include "seed_index_builder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "fatal.h"
#include "seed_windows.h"

namespace {

// Texts are read in chunks of about this many window starts; a chunk may
// begin and end inside a text.
constexpr uint64_t kChunkLetters = 1 << 16;
constexpr uint64_t kMaxChunks = 256;
// A part holds about this many windows, so that it sorts in a core's cache.
constexpr uint64_t kPartWindows = 1 << 14;
constexpr int kMaxPartBits = 12;
// Fewer windows (about) are indexed on one thread.
constexpr uint64_t kThreadedWindows = 1 << 20;

inline uint64_t pack(uint64_t offset, uint64_t count) { return (offset << nbits_nbseeds) + count; }

// The texts cut into chunks of window starts in reading order: chunk c holds
// the starts [c * letters / chunks, (c + 1) * letters / chunks) of the texts
// laid end to end.
class chunked_texts {
 public:
  chunked_texts(const std::vector<seed_text> &texts, int k, int stride) : texts_(texts), k_(k), stride_(stride) {
    first_letter_.resize(texts.size() + 1, 0);
    for (size_t t = 0; t < texts.size(); t++)
      first_letter_[t + 1] = first_letter_[t] + static_cast<uint64_t>(std::max(texts[t].length, 0));
    chunks_ = std::min(kMaxChunks, std::max<uint64_t>(1, letters() / kChunkLetters));
  }
  uint64_t letters() const { return first_letter_.back(); }
  uint64_t chunks() const { return chunks_; }

  // visit(text, position, code) for every window of chunk c, in order.
  template <typename Visit>
  void for_each_window(uint64_t c, Visit visit) const {
    const uint64_t a = c * letters() / chunks_, b = (c + 1) * letters() / chunks_;
    size_t t = std::upper_bound(first_letter_.begin(), first_letter_.end(), a) - first_letter_.begin() - 1;
    for (; t < texts_.size() && first_letter_[t] < b; t++) {
      const int from = static_cast<int>(std::max(a, first_letter_[t]) - first_letter_[t]);
      const int to = static_cast<int>(std::min(b, first_letter_[t + 1]) - first_letter_[t]);
      const int seq = static_cast<int>(t);
      for_each_seed_window(
          texts_[t].text, texts_[t].length, k_, stride_, [&](int p, uint64_t code) { visit(seq, p, code); }, from,
          to);
    }
  }

 private:
  const std::vector<seed_text> &texts_;
  int k_, stride_;
  std::vector<uint64_t> first_letter_;  // of each text, end to end; the total last
  uint64_t chunks_;
};

// Scratch space of one sorting thread.
struct sort_scratch {
  std::vector<uint64_t> ranks;
  std::vector<couple> occurrences;
  std::vector<uint32_t> low, high;  // the places of the two digits' values
};

// Occurrences may be null: the ranks alone are sorted.
void insertion_sort(uint64_t *ranks, couple *occurrences, uint64_t n) {
  if (!occurrences) {
    for (uint64_t i = 1; i < n; i++) {
      const uint64_t x = ranks[i];
      uint64_t j = i;
      for (; j > 0 && ranks[j - 1] > x; j--) ranks[j] = ranks[j - 1];
      ranks[j] = x;
    }
    return;
  }
  for (uint64_t i = 1; i < n; i++) {
    const uint64_t x = ranks[i];
    const couple y = occurrences[i];
    uint64_t j = i;
    for (; j > 0 && ranks[j - 1] > x; j--) {
      ranks[j] = ranks[j - 1];
      occurrences[j] = occurrences[j - 1];
    }
    ranks[j] = x;
    occurrences[j] = y;
  }
}

// Moves ranks and occurrences (if any) from `from` to `to`, each to the next
// place of its digit (the `mask` bits at `shift`), keeping their order.
void spread(const uint64_t *from_ranks, const couple *from_occurrences, uint64_t *to_ranks, couple *to_occurrences,
            uint64_t n, int shift, uint64_t mask, uint32_t *next) {
  if (from_occurrences) {
    for (uint64_t i = 0; i < n; i++) {
      const uint32_t at = next[(from_ranks[i] >> shift) & mask]++;
      to_ranks[at] = from_ranks[i];
      to_occurrences[at] = from_occurrences[i];
    }
  } else {
    for (uint64_t i = 0; i < n; i++) to_ranks[next[(from_ranks[i] >> shift) & mask]++] = from_ranks[i];
  }
}

// Sorts ranks[0, n) and their occurrences by rank, keeping the order of equal
// ranks. The ranks agree above bit `high`; the next bits, about two more than
// log2(n) so that few ranks share their value, are sorted by two stable
// passes (the lower digit first: a radix sort), and the runs of ranks that
// share them are then sorted alike on the bits below, short runs by
// insertion. Many copies of a few seeds (repeats) cost a count per level.
// Occurrences may be null: the ranks alone are sorted.
void sort_by_rank(uint64_t *ranks, couple *occurrences, uint64_t n, int high, sort_scratch &scratch) {
  if (n <= 32) {
    insertion_sort(ranks, occurrences, n);
    return;
  }
  if (high <= 0) return;  // all equal
  int bits = 1;
  while (bits < 24 && (1ULL << bits) < n) bits++;
  bits = std::min(bits + 2, high);
  const int low_bits = bits / 2, shift = high - bits, high_shift = shift + low_bits;
  const uint64_t low_mask = (1ULL << low_bits) - 1, high_mask = (1ULL << (bits - low_bits)) - 1;
  std::vector<uint32_t> &low = scratch.low, &top = scratch.high;
  low.assign(low_mask + 2, 0);
  top.assign(high_mask + 2, 0);
  for (uint64_t i = 0; i < n; i++) {
    low[((ranks[i] >> shift) & low_mask) + 1]++;
    top[((ranks[i] >> high_shift) & high_mask) + 1]++;
  }
  const bool one_low = low[((ranks[0] >> shift) & low_mask) + 1] == n;
  const bool one_high = top[((ranks[0] >> high_shift) & high_mask) + 1] == n;
  if (!one_low || !one_high) {
    for (uint64_t d = 1; d <= low_mask; d++) low[d] += low[d - 1];
    for (uint64_t d = 1; d <= high_mask; d++) top[d] += top[d - 1];
    scratch.ranks.resize(n);
    if (occurrences) scratch.occurrences.resize(n);
    couple *spare = occurrences ? scratch.occurrences.data() : nullptr;
    spread(ranks, occurrences, scratch.ranks.data(), spare, n, shift, low_mask, low.data());
    spread(scratch.ranks.data(), spare, ranks, occurrences, n, high_shift, high_mask, top.data());
  }
  for (uint64_t i = 0; i < n;) {
    const uint64_t value = ranks[i] >> shift;
    uint64_t j = i + 1;
    while (j < n && ranks[j] >> shift == value) j++;
    if (j - i > 1) sort_by_rank(ranks + i, occurrences ? occurrences + i : nullptr, j - i, shift, scratch);
    i = j;
  }
}

// Keeps the first mask_nbseed occurrences of each seed of a sorted part (a
// saturated block stores no more), zeroes what is left behind and returns the
// number of occurrences kept.
uint64_t drop_saturated(uint64_t *ranks, couple *occurrences, uint64_t n) {
  uint64_t kept = 0;
  for (uint64_t i = 0; i < n;) {
    uint64_t j = i + 1;
    while (j < n && ranks[j] == ranks[i]) j++;
    const uint64_t take = std::min<uint64_t>(j - i, mask_nbseed);
    if (kept != i) {
      memmove(ranks + kept, ranks + i, take * sizeof(uint64_t));
      memmove(occurrences + kept, occurrences + i, take * sizeof(couple));
    }
    kept += take;
    i = j;
  }
  memset(static_cast<void *>(occurrences + kept), 0, (n - kept) * sizeof(couple));
  return kept;
}

// Turns counts[row * parts + p], the items of each row in each part, into the
// place where that row's items of part p start: the parts end to end, the rows
// in order within a part. part_start gets each part's first place and, last,
// the number of items, which is returned.
uint64_t place_by_part(std::vector<uint64_t> &counts, uint64_t rows, uint64_t parts,
                       std::vector<uint64_t> &part_start) {
  part_start.assign(parts + 1, 0);
  uint64_t placed = 0;
  for (uint64_t p = 0; p < parts; p++) {
    part_start[p] = placed;
    for (uint64_t r = 0; r < rows; r++) {
      const uint64_t n = counts[r * parts + p];
      counts[r * parts + p] = placed;
      placed += n;
    }
  }
  part_start[parts] = placed;
  return placed;
}

}  // namespace

int seed_index_threads(const std::vector<seed_text> &texts, int stride, int threads) {
  uint64_t letters = 0;
  for (const seed_text &t : texts) letters += static_cast<uint64_t>(std::max(t.length, 0));
  return letters / static_cast<uint64_t>(std::max(stride, 1)) < kThreadedWindows ? 1 : std::max(threads, 1);
}

built_seed_index build_seed_index(const std::vector<seed_text> &texts, int k, int stride, int threads,
                                  seed_filter *filter, seed_visitor *visitor) {
  threads = std::max(threads, 1);
  stride = std::max(stride, 1);
  const chunked_texts chunked(texts, k, stride);
  const uint64_t chunks = chunked.chunks();
  int part_bits = 0;
  while (part_bits < kMaxPartBits && (kPartWindows << part_bits) < chunked.letters() / static_cast<uint64_t>(stride))
    part_bits++;
  const uint64_t parts = 1ULL << part_bits;
  const int chunk_threads = static_cast<int>(std::min<uint64_t>(threads, chunks));
  const int part_threads = static_cast<int>(std::min<uint64_t>(threads, parts));
  const auto part_of = [part_bits](uint64_t rank) { return part_bits ? rank >> (64 - part_bits) : 0; };

  // Windows per chunk and part, then where each chunk's windows of each part
  // go: the parts end to end, each in chunk order.
  std::vector<uint64_t> place(chunks * parts, 0);
#pragma omp parallel for num_threads(chunk_threads) if (chunk_threads > 1) schedule(dynamic, 1)
  for (uint64_t c = 0; c < chunks; c++) {
    uint64_t *row = &place[c * parts];
    chunked.for_each_window(c, [&](int, int, uint64_t code) { row[part_of(HashKeyRank(8, code))]++; });
  }
  std::vector<uint64_t> part_start;
  const uint64_t windows = place_by_part(place, chunks, parts, part_start);

  uint64_t *ranks = static_cast<uint64_t *>(xmalloc(windows * sizeof(uint64_t), "seed_table"));
  couple *occurrences = static_cast<couple *>(xmalloc(windows * sizeof(couple), "seed_table"));
#pragma omp parallel for num_threads(chunk_threads) if (chunk_threads > 1) schedule(dynamic, 1)
  for (uint64_t c = 0; c < chunks; c++) {
    uint64_t *row = &place[c * parts];
    chunked.for_each_window(c, [&](int seq, int pos, uint64_t code) {
      const uint64_t rank = HashKeyRank(8, code);
      const uint64_t at = row[part_of(rank)]++;
      ranks[at] = rank;
      occurrences[at] = couple{seq, pos};
    });
  }

  // Each part sorted, its saturated blocks cut, its distinct seeds counted.
  std::vector<uint64_t> distinct(parts + 1, 0), kept(parts);
#pragma omp parallel num_threads(part_threads) if (part_threads > 1)
  {
    sort_scratch scratch;
#pragma omp for schedule(dynamic, 1)
    for (uint64_t p = 0; p < parts; p++) {
      const uint64_t first = part_start[p], n = part_start[p + 1] - first;
      sort_by_rank(ranks + first, occurrences + first, n, 64 - part_bits, scratch);
      kept[p] = drop_saturated(ranks + first, occurrences + first, n);
      uint64_t d = 0;
      for (uint64_t i = 0; i < kept[p]; i++) d += i == 0 || ranks[first + i] != ranks[first + i - 1];
      distinct[p + 1] = d;
    }
  }
  for (uint64_t p = 0; p < parts; p++) distinct[p + 1] += distinct[p];

  // The table's entries in rank order, each seed's word pointing at its block.
  HashEntry *entries = static_cast<HashEntry *>(xmalloc(distinct[parts] * sizeof(HashEntry), "seeds_count"));
#pragma omp parallel for num_threads(part_threads) if (part_threads > 1) schedule(dynamic, 1)
  for (uint64_t p = 0; p < parts; p++) {
    const uint64_t end = part_start[p] + kept[p];
    HashEntry *e = entries + distinct[p];
    for (uint64_t i = part_start[p]; i < end;) {
      uint64_t j = i + 1;
      while (j < end && ranks[j] == ranks[i]) j++;
      *e++ = HashEntry{pack(i, j - i), HashKeyOfRank(ranks[i])};
      i = j;
    }
  }
  // Which seeds have their reverse complement among the seeds, without a
  // lookup each: the reverse complement is its own inverse, so seed t has
  // its reverse among the seeds exactly when rank(t) is the rank of the
  // reverse complement of some seed. Those ranks (queries) are moved to the
  // parts of their top bits, in the space of the ranks, and each part merges
  // its sorted queries with its seeds.
  std::vector<uint8_t> reverse_present;
  if (visitor && visitor->wants_reverses() && k <= 32) {
    const uint64_t seeds = distinct[parts];
    reverse_present.assign(seeds, 0);
    uint64_t *queries = ranks;
    const auto query_of = [k](uint64_t code) { return HashKeyRank(8, reverse_complement_code(code, k)); };
    const uint64_t groups = std::min<uint64_t>(parts, 64);  // of consecutive parts, whose seeds are read in order
    const auto group_seeds = [&](uint64_t g) { return distinct[g * parts / groups]; };
    std::vector<uint64_t> where(groups * parts, 0);
#pragma omp parallel for num_threads(part_threads) if (part_threads > 1) schedule(dynamic, 1)
    for (uint64_t g = 0; g < groups; g++)
      for (uint64_t i = group_seeds(g); i < group_seeds(g + 1); i++) where[g * parts + part_of(query_of(entries[i].key))]++;
    std::vector<uint64_t> query_start;
    place_by_part(where, groups, parts, query_start);
#pragma omp parallel for num_threads(part_threads) if (part_threads > 1) schedule(dynamic, 1)
    for (uint64_t g = 0; g < groups; g++)
      for (uint64_t i = group_seeds(g); i < group_seeds(g + 1); i++) {
        const uint64_t q = query_of(entries[i].key);
        queries[where[g * parts + part_of(q)]++] = q;
      }
#pragma omp parallel num_threads(part_threads) if (part_threads > 1)
    {
      sort_scratch scratch;
#pragma omp for schedule(dynamic, 1)
      for (uint64_t p = 0; p < parts; p++) {
        uint64_t *q = queries + query_start[p], *const q_end = queries + query_start[p + 1];
        sort_by_rank(q, nullptr, query_start[p + 1] - query_start[p], 64 - part_bits, scratch);
        for (uint64_t i = distinct[p]; i < distinct[p + 1] && q < q_end; i++) {
          const uint64_t rank = HashKeyRank(8, entries[i].key);
          while (q < q_end && *q < rank) q++;
          reverse_present[i] = q < q_end && *q == rank;
        }
      }
    }
  }
  free(ranks);
  HashTable *table = HashTableFromRankedEntries(8, entries, distinct[parts], part_threads);

  if (filter) {
    // The parts that share a slice of filter words fill it together.
    filter->reset(distinct[parts]);
    const int shared_bits = std::max(0, part_bits - filter->word_bits());
    const uint64_t groups = parts >> shared_bits;
#pragma omp parallel for num_threads(part_threads) if (part_threads > 1) schedule(dynamic, 1)
    for (uint64_t g = 0; g < groups; g++)
      for (uint64_t i = distinct[g << shared_bits]; i < distinct[(g + 1) << shared_bits]; i++)
        filter->add(entries[i].key);
  }
  if (visitor) {
#pragma omp parallel for num_threads(part_threads) if (part_threads > 1) schedule(dynamic, 1)
    for (uint64_t p = 0; p < parts; p++)
      visitor->visit(table, entries + distinct[p], distinct[p + 1] - distinct[p], occurrences,
                     reverse_present.empty() ? nullptr : reverse_present.data() + distinct[p]);
  }
  uint64_t kept_total = 0;
  for (uint64_t n : kept) kept_total += n;
  return built_seed_index{table, occurrences, windows, kept_total};
}
