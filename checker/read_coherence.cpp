#include "read_coherence.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "fatal.h"
#include "nucleotide.h"
#include "seed_continuations.h"
#include "seed_windows.h"

namespace {

// The overlap of a read placed at `offset` on a fragment: its first fragment
// letter, its first read letter and its length (0 or less when empty).
struct overlap {
  int fragment_start;
  int read_start;
  int length;
};

inline overlap overlap_of(int offset, int fragment_length, int read_length) {
  if (offset >= 0) return {offset, 0, std::min(fragment_length - offset, read_length)};
  return {0, -offset, std::min(fragment_length, read_length + offset)};
}

// Tested-fragment bit vector of one read orientation; only the bytes of the
// fragments tried are cleared afterwards, so clearing costs nothing per
// fragment that shares no seed with the read.
class tested_fragments {
 public:
  explicit tested_fragments(int number_of_fragments)
      : bits_(static_cast<unsigned char *>(xcalloc(number_of_fragments / 8 + 1, 1, "boolean_vector"))),
        tried_(static_cast<int *>(xmalloc(sizeof(int) * (number_of_fragments + 1ul), "boolean_vector"))) {}
  ~tested_fragments() {
    free(bits_);
    free(tried_);
  }
  tested_fragments(const tested_fragments &) = delete;
  tested_fragments &operator=(const tested_fragments &) = delete;

  // True the first time fragment f is met since the last clear.
  bool first_try(int f) {
    unsigned char &byte = bits_[f >> 3];
    const unsigned char mask = masks[f & 7];
    if (byte & mask) return false;
    byte |= mask;
    tried_[count_++] = f;
    return true;
  }
  void clear() {
    for (int i = 0; i < count_; i++) bits_[tried_[i] >> 3] = 0;
    count_ = 0;
  }

 private:
  static constexpr unsigned char masks[8] = {1, 2, 4, 8, 16, 32, 64, 128};
  unsigned char *bits_;
  int *tried_;  // fragments tried since the last clear, each once
  int count_ = 0;
};

// Seed lookups of one read orientation, in stages so that the memory
// accesses of all its windows overlap instead of waiting on one another:
// codes and filter words first, then the index lookups of the windows that
// pass the filter, then the occurrences, in window order. Buffers grow with
// the longest read and are reused.
class window_lookups {
 public:
  window_lookups() = default;
  ~window_lookups() {
    free(codes_);
    free(found_);
  }
  window_lookups(const window_lookups &) = delete;
  window_lookups &operator=(const window_lookups &) = delete;

  struct hit {
    int window;
    const couple *occurrences;
    uint64_t count;
  };

  // Looks up the windows 0 .. windows - 1 of text; returns the number of
  // windows found in the index, listed in increasing window order by at().
  // A window that can only hold the seed that follows, on its fragment, a
  // seed found just before is not looked up when that seed only ever follows
  // it (see seed_continuations.h): its fragments are all tried already.
  int look_up(const char *text, int windows, const starter_index &index, starter *const *all_starters) {
    const int k = index.k();
    const uint64_t seed_mask = index.seed_mask();
    const couple *occurrences = index.occurrences();
    const seed_continuations &continued_seeds = index.continuations();
    reserve(windows);
    uint64_t code = 0;
    for (int j = 0; j < k - 1; j++) code = roll_seed_code(code, text[j], seed_mask);
    for (int i = 0; i < windows; i++) {
      code = roll_seed_code(code, text[i + k - 1], seed_mask);
      codes_[i] = code;
      index.prefetch(code);
    }
    int found = 0;
    int next_fragment = -1, next_position = 0;  // the seed the window holds when it follows on
    for (int i = 0; i < windows; i++) {
      if (next_fragment >= 0) {
        if (continued_seeds.marked(next_fragment, next_position) &&
            NT2int(text[i + k - 1]) == NT2int(all_starters[next_fragment]->sequence[next_position + k - 1])) {
          next_position++;
          continue;
        }
        next_fragment = -1;
      }
      uint64_t first, count;
      if (!index.find(codes_[i], &first, &count)) continue;
      found_[found++] = {i, occurrences + first, count};
      __builtin_prefetch(occurrences + first);
      next_fragment = occurrences[first].seq;
      next_position = occurrences[first].pos + 1;
    }
    return found;
  }
  const hit &at(int j) const { return found_[j]; }

 private:
  void reserve(int windows) {
    if (windows <= capacity_) return;
    capacity_ = windows;
    codes_ = static_cast<uint64_t *>(xrealloc(codes_, sizeof(uint64_t) * capacity_, "read_windows"));
    found_ = static_cast<hit *>(xrealloc(found_, sizeof(hit) * capacity_, "read_windows"));
  }
  uint64_t *codes_ = nullptr;
  hit *found_ = nullptr;
  int capacity_ = 0;
};

bool coherent(const starter *fragment, int k, int min_coverage, int read_set) {
  const int windows = fragment->length - k;
  const unsigned char *coverage = fragment->read_coherent_positions[read_set];
  for (int p = 0; p < windows; p++)
    if (coverage[p] < min_coverage) return false;
  return true;
}

}  // namespace

struct read_mapper::scratch {
  explicit scratch(int number_of_fragments) : tested(number_of_fragments) {}
  tested_fragments tested;
  window_lookups lookups;
};

read_mapper::read_mapper(const starter_index &index, const run_options &options, starter *const *all_starters)
    : index_(index), options_(options), all_starters_(all_starters), scratch_(new scratch(index.fragments())) {}

read_mapper::~read_mapper() = default;

// Each orientation's `length` bytes have their windows looked up; the read
// itself ends at its first NUL byte (a letter without complement ends the
// reverse complement there).
void read_mapper::map(read_batch &batch) {
  const int k = index_.k();
  batch.accepted_reads = 0;
  for (size_t i = 0; i < batch.reads.size(); i++) {
    const size_t mapped_before = batch.accepted.size();
    const batch_read &r = batch.reads[i];
    char *reverse = batch.text.data() + r.letters + r.length + 1;
    memcpy(reverse, batch.text.data() + r.letters, static_cast<size_t>(r.length));
    revcomp(reverse, r.length);
    if (options_.quality) {
      char *q = batch.qualities.data() + r.quality;
      for (int j = 0; j < r.length; j++) q[r.length + j] = q[r.length - 1 - j];
    }
    for (const bool backwards : {false, true}) {
      const char *text = batch.letters(r, backwards);
      const int read_length = static_cast<int>(strnlen(text, static_cast<size_t>(r.length)));
      const int found = scratch_->lookups.look_up(text, r.length - k + 1, index_, all_starters_);
      for (int j = 0; j < found; j++) {
        const window_lookups::hit &h = scratch_->lookups.at(j);
        for (uint64_t c = 0; c < h.count; c++) {
          const int f = h.occurrences[c].seq;
          if (!scratch_->tested.first_try(f)) continue;
          const starter *fragment = all_starters_[f];
          const int offset = h.occurrences[c].pos - h.window;
          const bool accepted =
              options_.central_position_mode
                  ? read_coherent_SNP(offset, fragment->sequence, fragment->length, text, read_length,
                                      options_.max_substitutions)
                  : read_coherent_generic(offset, fragment->sequence, fragment->length, text, read_length,
                                          options_.max_substitutions);
          if (accepted) batch.accepted.push_back({static_cast<int>(i), f, offset, read_length, backwards});
        }
      }
      scratch_->tested.clear();
    }
    if (batch.accepted.size() > mapped_before) batch.accepted_reads++;
  }
}

// One accepted mapping into its fragment's entries of the batch's read set.
static void feed_mapping(const read_batch &batch, const accepted_mapping &a, starter *const *all_starters, int k,
                         bool quality) {
  const batch_read &r = batch.reads[static_cast<size_t>(a.read)];
  feed_coherent_positions(all_starters[a.fragment], a.offset, a.read_length, k, quality,
                          quality ? batch.quality_of(r, a.reverse) : nullptr, batch.read_set);
}

void apply_batch(const read_batch &batch, starter *const *all_starters, int k, const run_options &options,
                 FILE *align_file) {
  const int set_number = batch.read_set + 1 + options.first_set_shift;
  for (const accepted_mapping &a : batch.accepted) {
    feed_mapping(batch, a, all_starters, k, options.quality);
    const batch_read &r = batch.reads[static_cast<size_t>(a.read)];
    starter *fragment = all_starters[a.fragment];
    if (align_file)
      fprintf(align_file, "%s\t%s\tC%d\t%d\n", fragment->comment, batch.letters(r, a.reverse), set_number, a.offset);
  }
}

void split_by_fragment(read_batch &batch, int parts, int number_of_fragments) {
  const size_t n = static_cast<size_t>(parts);
  const auto part_of = [&](int fragment) {
    return static_cast<size_t>(static_cast<long long>(fragment) * parts / std::max(number_of_fragments, 1));
  };
  batch.part_starts.assign(n + 1, 0);
  for (const accepted_mapping &a : batch.accepted) batch.part_starts[part_of(a.fragment) + 1]++;
  for (size_t j = 0; j < n; j++) batch.part_starts[j + 1] += batch.part_starts[j];
  batch.part_mappings.resize(batch.accepted.size());
  // Filled through the starts, which then hold the ends: shifted up by one
  // part, they are the starts again.
  size_t *next = batch.part_starts.data();
  for (size_t i = 0; i < batch.accepted.size(); i++) {
    const size_t j = part_of(batch.accepted[i].fragment);
    batch.part_mappings[next[j]++] = static_cast<int>(i);
  }
  for (size_t j = n; j > 0; j--) batch.part_starts[j] = batch.part_starts[j - 1];
  batch.part_starts[0] = 0;
}

void apply_part(const read_batch &batch, int part, starter *const *all_starters, int k, bool quality) {
  const size_t end = batch.part_starts[static_cast<size_t>(part) + 1];
  for (size_t m = batch.part_starts[static_cast<size_t>(part)]; m < end; m++) {
    feed_mapping(batch, batch.accepted[static_cast<size_t>(batch.part_mappings[m])], all_starters, k, quality);
  }
}

void decide_coherence(starter *const *all_starters, int number_of_fragments, int k, int min_coverage, int read_set) {
  for (int f = 0; f < number_of_fragments; f++)
    all_starters[f]->read_coherent[read_set] = coherent(all_starters[f], k, min_coverage, read_set) ? 1 : 0;
}

bool read_coherent_generic(int offset, const char *fragment, int fragment_length, const char *read,
                           int read_length, int max_substitutions) {
  const overlap o = overlap_of(offset, fragment_length, read_length);
  if (o.length <= 0) return false;
  const char *f = fragment + o.fragment_start;
  const char *r = read + o.read_start;
  int mismatches = 0;
  for (int i = 0; i < o.length; i++)
    if (f[i] != r[i] && !is_wildcard(f[i]) && ++mismatches > max_substitutions) return false;
  return mismatches <= max_substitutions;
}

bool read_coherent_SNP(int offset, const char *fragment, int fragment_length, const char *read, int read_length,
                       int max_substitutions) {
  const overlap o = overlap_of(offset, fragment_length, read_length);
  if (o.length <= 0) return false;
  const char *f = fragment + o.fragment_start;
  const char *r = read + o.read_start;
  const int centre = fragment_length / 2 - o.fragment_start;
  int mismatches = 0;
  for (int i = 0; i < o.length; i++) {
    if (f[i] == r[i] || is_wildcard(f[i])) continue;
    if (i == centre || ++mismatches > max_substitutions) return false;
  }
  return true;
}

void feed_coherent_positions(starter *fragment, int offset, int read_length, int k, bool quality,
                             const char *quality_buffer, int read_set) {
  fragment->number_mapped_reads[read_set]++;
  const int start = std::max(offset, 0);
  const int end = std::min(offset + read_length, fragment->length);
  const int centre = fragment->length / 2;
  if (start <= centre && centre < end) fragment->central_reads[read_set]++;
  unsigned char *coverage = fragment->read_coherent_positions[read_set];
  if (quality) {
    unsigned char *average = fragment->sum_quality_per_position[read_set];
    for (int p = start; p < end; p++) {
      const int v = static_cast<unsigned char>(quality_buffer[p - offset]);
      const int c = coverage[p];  // reads counted on p before this one
      average[p] = c == 0 ? static_cast<unsigned char>(v)
                          : static_cast<unsigned char>(static_cast<float>(average[p] * (c - 1) + v) / c);
    }
  }
  const int spanned_end = std::min(offset + read_length - k, fragment->length);
  for (int p = start; p < spanned_end; p++)
    if (coverage[p] < 255) coverage[p]++;
}

