#include "read_coherence.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "fatal.h"
#include "nucleotide.h"
#include "seed_continuations.h"
#include "seed_filter.h"
#include "seed_windows.h"
#include "sequence_reader.h"
#include "starter_index.h"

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

// Everything one call maps with, shared by the reads of its read set.
struct mapping_context {
  starter **all_starters;
  int k;
  uint64_t seed_mask;  // keeps the letters of one seed in the rolling code
  int read_set;
  bool quality;
  FILE *align_file;
  int max_substitutions;
  bool central_position_mode;
  int align_set_number;  // the read set's number in the mapping file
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
  int look_up(const char *text, int windows, int k, uint64_t seed_mask, starter **all_starters) {
    reserve(windows);
    uint64_t code = 0;
    for (int j = 0; j < k - 1; j++) code = roll_seed_code(code, text[j], seed_mask);
    for (int i = 0; i < windows; i++) {
      code = roll_seed_code(code, text[i + k - 1], seed_mask);
      codes_[i] = code;
      seeds_filter.prefetch(code);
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
      if (!seeds_filter.may_hold(codes_[i]) || !get_seed_info_code(seeds_count, codes_[i], &first, &count))
        continue;
      found_[found++] = {i, seed_table + first, count};
      __builtin_prefetch(seed_table + first);
      next_fragment = seed_table[first].seq;
      next_position = seed_table[first].pos + 1;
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

// Tries one orientation of a read: `text` holds `length` bytes whose windows
// are looked up; the read itself ends at its first NUL byte (a letter without
// complement ends the reverse complement there). True when the read was
// accepted on some fragment.
bool map_orientation(const mapping_context &m, const char *text, int length, const char *quality_text,
                     tested_fragments &tested, window_lookups &lookups) {
  const int read_length = static_cast<int>(strnlen(text, static_cast<size_t>(length)));
  const int found = lookups.look_up(text, length - m.k + 1, m.k, m.seed_mask, m.all_starters);
  bool accepted_somewhere = false;
  for (int j = 0; j < found; j++) {
    const window_lookups::hit &h = lookups.at(j);
    for (uint64_t c = 0; c < h.count; c++) {
      const int f = h.occurrences[c].seq;
      if (!tested.first_try(f)) continue;
      starter *fragment = m.all_starters[f];
      const int offset = h.occurrences[c].pos - h.window;
      const bool accepted =
          m.central_position_mode
              ? read_coherent_SNP(offset, fragment->sequence, fragment->length, text, read_length,
                                  m.max_substitutions)
              : read_coherent_generic(offset, fragment->sequence, fragment->length, text, read_length,
                                      m.max_substitutions);
      if (!accepted) continue;
      accepted_somewhere = true;
      feed_coherent_positions(fragment, offset, read_length, m.k, m.quality, quality_text, m.read_set);
      if (m.align_file) fprintf(m.align_file, "%s\t%s\tC%d\t%d\n", fragment->comment, text, m.align_set_number, offset);
    }
  }
  tested.clear();
  return accepted_somewhere;
}

bool coherent(const starter *fragment, int k, int min_coverage, int read_set) {
  const int windows = fragment->length - k;
  const unsigned char *coverage = fragment->read_coherent_positions[read_set];
  for (int p = 0; p < windows; p++)
    if (coverage[p] < min_coverage) return false;
  return true;
}

}  // namespace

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

void read_coherence(input_file *reads_file, const char *reads_file_name, int k, int min_coverage,
                    starter **all_starters, int number_of_starters, int read_set, bool quality,
                    int number_of_events, int sequences_per_event, FILE *align_file, int max_substitutions,
                    bool central_position_mode, read_set_tally &tally, int first_set_shift) {
  const int number_of_fragments = number_of_events * sequences_per_event;
  tested_fragments tested(number_of_starters);
  window_lookups lookups;
  text_buffer read = allocate_text_buffer(read_buffer_size, "read");
  text_buffer quality_text = allocate_text_buffer(quality_buffer_size, "quality");
  text_buffer line = allocate_text_buffer(line_buffer_size, "line");
  const bool fastq = quality || fastq_file_name(reads_file_name);
  const mapping_context m{all_starters,
                          k,
                          seed_code_mask(k),
                          read_set,
                          quality,
                          align_file,
                          max_substitutions,
                          central_position_mode,
                          read_set + 1 + first_set_shift};

  long long read_number = 0, accepted_reads = 0;
  for (;;) {
    const int length = fastq ? get_next_sequence_for_fastq(reads_file, reads_file_name, read, quality_text, line)
                             : get_next_fasta_sequence(reads_file, reads_file_name, read, line);
    if (length < 0) break;
    read_number++;
    // A quality line shorter than its read leaves letters without quality.
    if (quality && static_cast<int>(strcspn(quality_text.text, "\r\n")) < length)
      fatal(1, "read %lld of %s has a quality line shorter than its sequence, exit\n", read_number,
            reads_file_name);
    if (length < k) continue;
    bool accepted = map_orientation(m, read.text, length, quality_text.text, tested, lookups);
    revcomp(read.text, length);
    if (quality) rev(quality_text.text, length);
    accepted = map_orientation(m, read.text, length, quality_text.text, tested, lookups) || accepted;
    if (accepted) accepted_reads++;
  }
  tally = {read_number, accepted_reads};

  for (int f = 0; f < number_of_fragments; f++)
    all_starters[f]->read_coherent[read_set] = coherent(all_starters[f], k, min_coverage, read_set) ? 1 : 0;
  free_text_buffer(read);
  free_text_buffer(quality_text);
  free_text_buffer(line);
}
