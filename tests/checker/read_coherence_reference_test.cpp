// The mapping of read sets, with all its shortcuts (seed filter, skipped
// lookups of continued seeds, staged lookups, read-ahead of gzip files,
// several read sets at once, threads sharing the batches of all read sets),
// against a plain per-read mapping written straight from the mapping rules,
// on random small inputs.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "checker_test_files.h"
#include "nucleotide.h"
#include "read_coherence.h"
#include "read_set_mapping.h"
#include "run_settings.h"
#include "file_to_check.h"
#include "starter_index.h"

namespace {

// Seed length of every run here. A read shorter than 7 letters holds no seed and maps nowhere, and
// a fragment needs at least 8 letters before its coverage can make it incoherent.
constexpr int k = 7;

struct read_record {
  // Both in the direction of the file; quality may be one code longer than letters.
  std::string letters, quality;
};

// Per fragment and read set: what one mapping leaves behind.
struct fragment_result {
  int count = 0;
  int central = 0;  // accepted reads whose overlap holds position L / 2
  std::vector<int> coverage, average;
  int coherent = 0;
  bool operator==(const fragment_result &o) const {
    return count == o.count && central == o.central && coverage == o.coverage && average == o.average &&
           coherent == o.coherent;
  }
};

// Found by GoogleTest through the argument's namespace, so a failed EXPECT_EQ shows the counters
// instead of raw bytes.
void PrintTo(const fragment_result &r, std::ostream *os) {
  *os << "count " << r.count << " central " << r.central << " coherent " << r.coherent << " coverage";
  // Streaming as int prints the number.
  for (int c : r.coverage) *os << ' ' << c;
  *os << " quality";
  for (int a : r.average) *os << ' ' << a;
}

// Asked of fragment letters only: an N in a read is an ordinary letter that mismatches A, C, G or
// T.
bool wildcard(char c) { return c == '*' || c == '?' || c == 'N'; }

// Walks the overlap; the central rule only in central-position mode.
bool plain_test(int o, const std::string &fragment, const std::string &read, int d, bool central) {
  const int L = static_cast<int>(fragment.size());
  // The offset o is the fragment position of the read's first letter. With o = -4 the walk starts
  // at fragment position 0 and read letter 4; with o = 6 it starts at fragment position 6 and read
  // letter 0.
  int fp = o >= 0 ? o : 0, rp = o >= 0 ? 0 : -o;
  int mismatches = 0;
  // Example of an empty walk: a seed at read position 10 hits fragment position 2, so o = -8, but
  // the compared text ends after 3 letters. The walk would start at letter 8 and compares nothing.
  bool compared = false;
  for (; fp < L && rp < static_cast<int>(read.size()); fp++, rp++) {
    compared = true;
    if (fragment[fp] == read[rp] || wildcard(fragment[fp])) continue;
    // Comes before the count, so a mismatch at the central position rejects the read whatever d
    // is.
    if (central && fp == L / 2) return false;
    if (++mismatches > d) return false;
  }
  // A read whose text ends before reaching the fragment (cut at a letter
  // without complement) is not placed on it.
  if (!compared) return false;
  // Matters for d = -1: an overlap without mismatch leaves 0, which is above -1, so the general
  // rule accepts nothing while the central rule still accepts exact overlaps.
  return central || mismatches <= d;
}

// The expected side of the comparison. The fragments must stand in the order of the records built
// from the file, since both sides are compared by position.
struct plain_mapping {
  std::vector<std::string> fragments;
  std::vector<std::string> comments;
  std::vector<std::vector<fragment_result>> results;  // [read set][fragment]
  // Lines of all read sets in one text, so plain_map has to be called in ascending read set order
  // to match the mapping file.
  std::string mapping_lines;
  std::vector<long long> accepted_reads;  // [read set]: reads accepted somewhere
};

// Fills the results of read set s. Seeds come from the same index the tested mapping uses, so the
// comparison concerns what is done with the seed hits, not the index itself. The order of the
// loops (read, orientation, seed position, occurrence) fixes the order of the mapping lines.
void plain_map(plain_mapping &m, const starter_index &index, int s, const std::vector<read_record> &reads,
               bool quality, int min_coverage, int d, bool central) {
  const int n = static_cast<int>(m.fragments.size());
  std::vector<fragment_result> &r = m.results[s];
  m.accepted_reads[s] = 0;
  r.assign(n, fragment_result());
  for (int f = 0; f < n; f++) {
    r[f].coverage.assign(m.fragments[f].size(), 0);
    r[f].average.assign(m.fragments[f].size(), 0);
  }
  for (const read_record &read : reads) {
    const int R = static_cast<int>(read.letters.size());
    if (R < k) continue;
    bool accepted = false;
    std::string text = read.letters, qual = read.quality;
    for (int orientation = 0; orientation < 2; orientation++) {
      // Renewed for each orientation: a read counts at most once per fragment and orientation, so
      // it can count twice on a fragment that it fits both ways.
      std::vector<bool> tested(n, false);
      // The reversed text may hold a NUL in its middle. Seeds are still looked up over all R
      // letters, whereas comparison, coverage and the printed read use only this shortened text.
      const std::string compared(text.c_str());  // up to the first NUL
      const int length = static_cast<int>(compared.size());
      for (int i = 0; i + k <= R; i++) {
        uint64_t first, count;
        if (!get_seed_info(index.table(), text.data() + i, k, &first, &count)) continue;
        for (uint64_t c = 0; c < count; c++) {
          const int f = index.occurrences()[first + c].seq, q = index.occurrences()[first + c].pos;
          if (tested[f]) continue;
          // Set before the test, so the first seed hit alone decides the offset. If that offset
          // fails, later seeds of this orientation do not get another try on the fragment, even at
          // a better offset.
          tested[f] = true;
          // A seed at read position 3 that occurs at fragment position 10 places the read's first
          // letter at 7.
          const int o = q - i;
          if (!plain_test(o, m.fragments[f], compared, d, central)) continue;
          fragment_result &fr = r[f];
          const int L = static_cast<int>(m.fragments[f].size());
          fr.count++;
          accepted = true;
          // Overlap as a half-open range of fragment positions, clipped at both ends.
          const int start = std::max(o, 0), end = std::min(o + length, L);
          if (start <= L / 2 && L / 2 < end) fr.central++;
          if (quality)
            for (int p = start; p < end; p++) {
              const int v = static_cast<unsigned char>(qual[p - o]);
              // Coverage before this read is added, which is why the quality loop must run ahead
              // of the coverage loop. With 2 earlier reads, a stored 73 and a new 40 give (73 * 1
              // + 40) / 2 = 56.5, cut to 56.
              const int cov = fr.coverage[p];
              fr.average[p] = cov == 0 ? v : static_cast<int>(static_cast<float>(fr.average[p] * (cov - 1) + v) /
                                                              static_cast<float>(cov));
            }
          // Position p stands for the window of k + 1 letters starting there. A read of 10 letters
          // at offset 0 raises positions 0 to 2, and one of exactly k letters raises none.
          // Counters stay at 255 once they reach it.
          for (int p = start; p < std::min(o + length - k, L); p++)
            if (fr.coverage[p] < 255) fr.coverage[p]++;
          m.mapping_lines += m.comments[f] + "\t" + compared + "\tC" + std::to_string(s + 1) + "\t" +
                             std::to_string(o) + "\n";
        }
      }
      std::string reversed(R, '\0');
      for (int i = 0; i < R; i++) reversed[i] = static_cast<char>(comp[static_cast<unsigned char>(text[R - 1 - i])]);
      text = reversed;
      // Only the first R codes are turned, so a surplus code stays at the end and each letter
      // keeps its own code.
      if (quality) std::reverse(qual.begin(), qual.begin() + R);
    }
    // Once per read, however many fragments or orientations accepted it.
    if (accepted) m.accepted_reads[s]++;
  }
  for (int f = 0; f < n; f++) {
    r[f].coherent = 1;
    // The size is cast before k is subtracted, so a fragment shorter than k gives a negative bound
    // instead of a huge unsigned one. Fragments of up to k letters have no window to check and
    // stay coherent.
    for (int p = 0; p < static_cast<int>(m.fragments[f].size()) - k; p++)
      if (r[f].coverage[p] < min_coverage) r[f].coherent = 0;
  }
}

struct random_case {
  bool central;  // bubbles: two paths per event, central-position rule
  int per_event;
  bool quality;
  bool gzip;
  int stride;
  // May be -1, which is below even an exact overlap's count of 0.
  int max_substitutions;
  int min_coverage;
};

class ReferenceMapping : public ::testing::TestWithParam<random_case> {};

std::string random_letters(std::mt19937 &rng, int n, const char *alphabet) {
  std::string s;
  const int a = static_cast<int>(strlen(alphabet));
  for (int i = 0; i < n; i++) s += alphabet[rng() % a];
  return s;
}

// Uses the comp table that plain_map also turns reads with.
std::string reverse_complement(const std::string &t) {
  std::string r(t.rbegin(), t.rend());
  for (char &c : r) c = static_cast<char>(comp[static_cast<unsigned char>(c)]);
  return r;
}

TEST_P(ReferenceMapping, SameResultsAsThePlainMapping) {
  const random_case rc = GetParam();
  const int read_sets = 3;
  // The seed depends on the parameters alone, so a failing case can be repeated with the same
  // input. For example 2 per event, quality, stride 1 and 1 substitution give 1234 + 14 + 3 + 1 +
  // 11 = 1263.
  std::mt19937 rng(1234 + rc.per_event * 7 + rc.quality * 3 + rc.stride + rc.max_substitutions * 11);

  // Fragments cut from a few source texts, with repeats, mutations and
  // wildcards, so that seeds are shared between fragments and within one.
  std::vector<std::string> sources = {random_letters(rng, 120, "ACGT"), "ACGTACGTACGTACGTACGTACGTACGTACGTACGT",
                                      random_letters(rng, 15, "ACGT") + random_letters(rng, 15, "ACGT")};
  // Three copies of the same 30 letters, so a seed can occur up to three times, 30 positions
  // apart; the ACGT source repeats every 4.
  sources[2] += sources[2] + sources[2];
  plain_mapping plain;
  const int events = 12;
  std::string file_text;
  for (int e = 0; e < events; e++)
    for (int p = 0; p < rc.per_event; p++) {
      const std::string &src = sources[rng() % sources.size()];
      // Lengths run from 3 to the source size less 2. Some fragments are thus shorter than a seed,
      // and the modulus for the start below is at least 2.
      const int length = 3 + static_cast<int>(rng() % (src.size() - 4));
      const int start = static_cast<int>(rng() % (src.size() - length));
      std::string f = src.substr(start, length);
      for (char &c : f)
        if (rng() % 25 == 0) c = "ACGTN*?"[rng() % 7];
      plain.comments.push_back("ev" + std::to_string(e) + "_" + std::to_string(p));
      file_text += ">" + plain.comments.back() + "\n" + f + "\n";
      // The file keeps the '*' and '?', so the reader has to drop them itself. An N is a capital
      // letter and remains a wildcard.
      if (rc.central) f.erase(std::remove_if(f.begin(), f.end(), [](char c) { return c < 'A' || c > 'Z'; }), f.end());
      plain.fragments.push_back(f);  // bubble paths keep their upper-case letters only
    }
  const std::string check_path = write_test_file("to_check.fa", file_text);

  std::vector<std::vector<read_record>> sets(read_sets);
  for (int s = 0; s < read_sets; s++)
    for (int i = 0; i < 300; i++) {
      const std::string &f = plain.fragments[rng() % plain.fragments.size()];
      const int length = static_cast<int>(rng() % 40);
      // From 8 letters before the fragment to just past its end, so reads overhang on both sides;
      // letters outside the fragment are random.
      const int start = static_cast<int>(rng() % (f.size() + 10)) - 8;
      std::string read;
      for (int j = start; j < start + length; j++)
        read += j >= 0 && j < static_cast<int>(f.size()) && f[j] != '*' && f[j] != '?' ? f[j] : "ACGT"[rng() % 4];
      for (char &c : read)
        if (rng() % 30 == 0) c = "ACGTN"[rng() % 5];
      if (rng() % 2) read = reverse_complement(read);
      // Done after the reversal, so the Y stands in the read as written to the file.
      if (!read.empty() && rng() % 15 == 0) read[rng() % read.size()] = 'Y';  // no complement
      // Still counts as a read of the set, though it is too short to map.
      if (read.empty()) read = "A";
      // The quality alphabet contains '@' and '+', so a quality line can begin like a header or a
      // separator line.
      read_record r{read, random_letters(rng, static_cast<int>(read.size()) + static_cast<int>(rng() % 2),
                                         "!#%&+05:?@AIJ~")};
      sets[s].push_back(r);
    }
  std::vector<std::string> read_paths;
  for (int s = 0; s < read_sets; s++) {
    std::string text;
    for (const read_record &r : sets[s])
      text += rc.quality ? "@r\n" + r.letters + "\n+\n" + r.quality + "\n" : ">r\n" + r.letters + "\n";
    read_paths.push_back(write_test_file("reads" + std::to_string(s) + (rc.quality ? ".fq" : ".fa") +
                                             (rc.gzip ? ".gz" : ""),
                                         text, rc.gzip));
  }

  std::vector<char *> read_names;
  // These pointers refer into read_paths, which must stay unchanged while the options are in use.
  for (std::string &p : read_paths) read_names.push_back(&p[0]);
  run_options options;
  options.k = k;
  options.read_files = read_names.data();
  options.read_sets = read_sets;
  options.min_coverage = rc.min_coverage;
  options.max_substitutions = rc.max_substitutions;
  options.index_stride = rc.stride;
  options.sequences_per_event = rc.per_event;
  options.central_position_mode = rc.central;
  options.quality = rc.quality;
  const int fragments = events * rc.per_event;

  // Records and index of the file to check, fresh for every run below.
  std::unique_ptr<starter_index> index;
  starter **all = nullptr;
  // Mapping adds to the counters inside the records, so each run needs new ones; otherwise it
  // would add to the totals of the run before.
  auto start = [&]() {
    if (all) free_starters(all, fragments);
    file_to_check file(check_path.c_str());
    ASSERT_TRUE(file.open());
    file.read(options.central_position_mode);
    index.reset(new starter_index(k));
    all = index_starters_from_input_file(file, options, events, *index);
  };
  // Copies the counters out, because the next start() frees the records.
  auto results = [&]() {
    std::vector<std::vector<fragment_result>> got(read_sets, std::vector<fragment_result>(fragments));
    for (int s = 0; s < read_sets; s++)
      for (int f = 0; f < fragments; f++) {
        fragment_result &g = got[s][f];
        g.count = all[f]->number_mapped_reads[s];
        g.central = all[f]->central_reads[s];
        g.coverage.assign(all[f]->read_coherent_positions[s], all[f]->read_coherent_positions[s] + all[f]->length);
        g.average.assign(all[f]->sum_quality_per_position[s], all[f]->sum_quality_per_position[s] + all[f]->length);
        // Without quality the plain mapping leaves zeros, so the stored averages are left out of
        // the comparison.
        if (!rc.quality) g.average.assign(all[f]->length, 0);
        g.coherent = all[f]->read_coherent[s];
      }
    return got;
  };
  // Also closes the file, so each temporary file can be read back just once.
  auto text_of = [](FILE *f) {
    rewind(f);
    std::string text;
    for (int c; (c = fgetc(f)) != EOF;) text += static_cast<char>(c);
    fclose(f);
    return text;
  };

  // Has to come before plain_map, which looks its seeds up in the index built here.
  start();
  plain.results.resize(read_sets);
  plain.accepted_reads.resize(read_sets);
  for (int s = 0; s < read_sets; s++)
    plain_map(plain, *index, s, sets[s], rc.quality, rc.min_coverage, rc.max_substitutions, rc.central);

  // One read set after the other, with the mapping file.
  FILE *align = tmpfile();
  ASSERT_NE(align, nullptr);
  std::vector<read_set_tally> tallies;
  for (int s = 0; s < read_sets; s++) tallies.push_back(read_coherence(*index, options, all, s, align));
  const std::string lines = text_of(align);
  // Once checked against the plain mapping, this serves as the yardstick for the threaded runs.
  const auto one_thread = results();
  for (int s = 0; s < read_sets; s++)
    for (int f = 0; f < fragments; f++)
      EXPECT_EQ(one_thread[s][f], plain.results[s][f]) << "read set " << s << ", fragment " << f << " "
                                                        << plain.fragments[f];
  EXPECT_EQ(lines, plain.mapping_lines);
  for (int s = 0; s < read_sets; s++) {
    EXPECT_EQ(tallies[s].reads_read, static_cast<long long>(sets[s].size())) << "read set " << s;
    EXPECT_EQ(tallies[s].reads_accepted, plain.accepted_reads[s]) << "read set " << s;
  }

  // All read sets at once, one call each.
  start();
  std::vector<std::thread> threads;
  // The index and records are shared while each thread has its own read set; s is captured by
  // value because the loop goes on changing it.
  for (int s = 0; s < read_sets; s++)
    threads.emplace_back([&, s] { read_coherence(*index, options, all, s, nullptr); });
  for (std::thread &t : threads) t.join();
  EXPECT_TRUE(results() == one_thread);

  // Threads sharing the work of all read sets, with and without the mapping
  // file, in blocks of the usual size and in many small ones.
  for (int t : {2, 3, 8, 15}) {
    start();
    align = tmpfile();
    ASSERT_NE(align, nullptr);
    map_read_sets(*index, options, all, align, 0, read_sets, t);
    // The lines must come out in plain read order, whichever thread finishes first.
    EXPECT_EQ(text_of(align), plain.mapping_lines) << t << " threads";
    EXPECT_TRUE(results() == one_thread) << t << " threads";
    start();
    const std::vector<read_set_tally> shared = map_read_sets(*index, options, all, nullptr, 0, read_sets, t);
    EXPECT_TRUE(results() == one_thread) << t << " threads";
    for (int s = 0; s < read_sets; s++)
      EXPECT_EQ(shared[s].reads_accepted, plain.accepted_reads[s]) << t << " threads, read set " << s;
    for (FILE *mapping : {tmpfile(), static_cast<FILE *>(nullptr)}) {
      start();
      // Built anew for each run, since a run reads its files through to the end.
      std::vector<std::unique_ptr<fastx_block_reader>> small = read_set_readers(read_names.data(), read_sets, 97);
      const std::vector<read_set_tally> tally = map_read_sets(*index, options, all, mapping, 0, read_sets, t, &small);
      if (mapping) {
        EXPECT_EQ(text_of(mapping), plain.mapping_lines) << t << " threads, small blocks";
      }
      EXPECT_TRUE(results() == one_thread) << t << " threads, small blocks";
      for (int s = 0; s < read_sets; s++) {
        EXPECT_EQ(tally[s].reads_read, static_cast<long long>(sets[s].size())) << t << " threads, small blocks";
        EXPECT_EQ(tally[s].reads_accepted, plain.accepted_reads[s]) << t << " threads, small blocks";
      }
    }
  }

  free_starters(all, fragments);
}

// With -1 substitutions the general mode must accept nothing and the central mode only exact
// overlaps. Strides of 2 and 3 index fewer seeds, which the plain mapping follows because it asks
// the same index.
INSTANTIATE_TEST_SUITE_P(
    Modes, ReferenceMapping,
    ::testing::Values(random_case{false, 1, false, false, 1, 1, 1}, random_case{false, 1, true, true, 1, 2, 2},
                      random_case{false, 1, true, false, 2, 0, 1}, random_case{false, 1, false, true, 1, -1, 1},
                      random_case{true, 2, true, false, 1, 1, 1}, random_case{true, 2, false, true, 1, -1, 1},
                      random_case{true, 2, true, true, 3, 3, 2}, random_case{false, 4, true, false, 1, 1, 1},
                      random_case{false, 4, false, true, 1, 0, 3}));

}  // namespace
