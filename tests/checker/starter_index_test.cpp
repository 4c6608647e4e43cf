/*
 * Writes small sequence files, indexes them with 5-letter seeds and checks which fragment and
 * position each seed leads back to. The fixture does the whole run in its constructor: it sets the
 * options, writes the file, reads it, stores the starters and fills the index. The tests then look
 * at the stored starters, at seed occurrences, at the captured progress text, or at the exit
 * message when a record has no usable sequence.
 */
#include "starter_index.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "checker_test_files.h"
#include "nucleotide.h"
#include "run_settings.h"
#include "file_to_check.h"
#include "test_output.h"

namespace {

// Counts and indexes a file to check as the checker does, k = 5.
struct indexed_file {
  indexed_file(const std::string &name, const std::string &text, int per_event, bool central, int stride,
               int read_sets = 2)
      : index(5) {
    options.k = 5;
    options.read_sets = read_sets;
    options.sequences_per_event = per_event;
    options.central_position_mode = central;
    options.index_stride = stride;
    path = write_test_file(name, text);
    file_to_check file(path.c_str());
    EXPECT_TRUE(file.open());
    const int number_of_starters = file.read(central);
    // Integer division drops an incomplete last event: 3 records with 2 per event give 3 / 2 * 2 =
    // 2 fragments. The destructor frees by this count, not by the number of records read.
    fragments = number_of_starters / per_event * per_event;
    all_starters = index_starters_from_input_file(file, options, number_of_starters / per_event, index);
  }
  ~indexed_file() { free_starters(all_starters, fragments); }
  // Occurrences of a seed, as (fragment id, position).
  std::vector<std::pair<int, int>> occurrences(const char *seed) const {
    uint64_t offset, count;
    std::vector<std::pair<int, int>> found;
    // A seed absent from the table gives an empty list, so offset and count are used only after a
    // successful lookup.
    if (!get_seed_info(index.table(), seed, 5, &offset, &count)) return found;
    const couple *occurrences = index.occurrences();
    for (uint64_t i = 0; i < count; i++) found.emplace_back(occurrences[offset + i].seq, occurrences[offset + i].pos);
    return found;
  }
  run_options options;
  starter_index index;
  std::string path;
  int fragments;
  starter **all_starters;
};

using occurrence_list = std::vector<std::pair<int, int>>;

TEST(StarterIndex, BubblePathsKeepTheirLowerCaseFlanksApart) {
  // The capture must begin before the fixture is built, because the progress text is printed while
  // its constructor runs.
  captured_output progress(stdout);
  indexed_file f("bubbles.fa", ">p1\nggacGTACGTAcggt\n>p2\nGTACCTA\n>p3\nAC\n", 2, true, 1);
  EXPECT_EQ(progress.take(), "\r0 fragments stored\r2 fragments stored\n");
  ASSERT_EQ(f.fragments, 2);  // the third record fills no event
  const starter *p1 = f.all_starters[0], *p2 = f.all_starters[1];
  EXPECT_STREQ(p1->left_extension, "ggac");
  EXPECT_STREQ(p1->sequence, "GTACGTA");
  EXPECT_STREQ(p1->right_extension, "cggt");
  EXPECT_EQ(p1->length, 7);
  EXPECT_STREQ(p1->comment, "p1");
  EXPECT_STREQ(p2->left_extension, "");
  EXPECT_STREQ(p2->right_extension, "");
  for (const starter *p : {p1, p2})
    for (int s = 0; s < 2; s++) {
      EXPECT_EQ(p->number_mapped_reads[s], 0);
      for (int i = 0; i < p->length; i++) {
        EXPECT_EQ(p->read_coherent_positions[s][i], 0);
        EXPECT_EQ(p->sum_quality_per_position[s][i], 0);
      }
    }
  // Lower-case flanks are never indexed.
  EXPECT_EQ(f.occurrences("GTACG"), (occurrence_list{{0, 0}}));
  EXPECT_EQ(f.occurrences("GGACG"), occurrence_list{});
}

TEST(StarterIndex, StrideIndexesEveryStrideThWindow) {
  // All six 5-mers of ACGTTGCAAC differ; with stride 2 windows 0, 2 and 4 are indexed.
  indexed_file f("stride.fa", ">s\nACGTTGCAAC\n", 1, false, 2);
  const char *text = f.all_starters[0]->sequence;
  for (int p = 0; p <= 5; p++) {
    std::string seed(text + p, 5);
    occurrence_list expected;
    // Windows 0, 2 and 4 expect one pair such as (0, 2); windows 1, 3 and 5 expect an empty list.
    if (p % 2 == 0) expected.emplace_back(0, p);
    EXPECT_EQ(f.occurrences(seed.c_str()), expected) << p;
  }
}

TEST(StarterIndex, WindowsWithOtherLettersAreSkippedAndOccurrencesKeepInputOrder) {
  indexed_file f("order.fa", ">a\nacgtNacgtac\n>b\nGGACGTAACGTA\n", 1, false, 1, 1);
  // Outside central mode lower-case letters become part of the sequence in upper case, and no left
  // flank is set.
  EXPECT_STREQ(f.all_starters[0]->sequence, "ACGTNACGTAC");
  EXPECT_EQ(f.all_starters[0]->left_extension, nullptr);
  // In ACGTNACGTAC the only full match starts at 5, after the N. GGACGTAACGTA holds it at 2 and
  // again at 7.
  EXPECT_EQ(f.occurrences("ACGTA"), (occurrence_list{{0, 5}, {1, 2}, {1, 7}}));
  EXPECT_EQ(f.occurrences("ACGTN"), occurrence_list{});
  EXPECT_EQ(f.occurrences("ACGTG"), occurrence_list{});  // N codes like G, but was never indexed
}

TEST(StarterIndex, ProgressCountsEveryThousandFragments) {
  std::string text;
  for (int i = 0; i < 2500; i++) text += ">f\nACGTACGTAC\n";
  captured_output progress(stdout);
  indexed_file f("many.fa", text, 1, false, 1);
  EXPECT_EQ(progress.take(),
            "\r0 fragments stored\r1000 fragments stored\r2000 fragments stored\r2500 fragments stored\n");
  // Each ACGTACGTAC holds CGTAC at positions 1 and 5, so 2500 records give 5000 occurrences.
  EXPECT_EQ(f.occurrences("CGTAC").size(), 5000u);
}

TEST(StarterIndexDeathTest, RecordsMissingBeforeTheCountEndTheRun) {
  // The blank sequence sits between two good records, so the run must stop at record 2 and not go
  // on to the third.
  EXPECT_EXIT(indexed_file("empty_sequence.fa", ">a\nACGTAC\n>b\n\n>c\nGGGGGG\n", 1, false, 1),
              testing::ExitedWithCode(1), "no sequence could be read for record 2, exit\n$");
  EXPECT_EXIT(indexed_file("cut.fq", "@a\nACGTAC\n+\nIIIIII\n@b\nACG\n", 1, false, 1), testing::ExitedWithCode(1),
              "^file .*cut.fq: no sequence could be read for record 2, exit\n$");
}

}  // namespace
