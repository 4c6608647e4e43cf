/*
 * Runs a range of read sets through the batch pipeline and collects a tally for each. A worker
 * parses a block into a batch, maps its reads and, when the records are updated in parts, splits
 * the mappings by fragment. The mappings then reach the shared records through apply(), part by
 * part, or whole in finish(), which also keeps the counts, notes a failure and decides coherence
 * after the last batch. A failure is held until the pipeline has returned, and only then ends the
 * process.
 */
#include "read_set_mapping.h"

#include <memory>
#include <utility>
#include <vector>

#include "batch_pipeline.h"
#include "fatal.h"
#include "read_batch.h"
#include "read_coherence.h"

namespace {

// Text of a read file taken at a time.
constexpr size_t block_bytes = 1 << 19;

struct checker_batch : pipeline_batch {
  read_batch reads;
};

// Changed in finish() only, and indexed by the batch's file number, which counts from first_set.
struct read_set_state {
  long long reads = 0;     // records of the batches applied
  long long accepted = 0;  // reads with an accepted mapping, in the batches applied
  bool failed = false;     // its reads up to `failure` are applied
  read_failure failure;
};

class read_set_stages : public pipeline_stages {
 public:
  read_set_stages(const starter_index &index, const run_options &options, starter **all_starters, FILE *align_file,
                  int first_set, int end_set, read_progress *progress, int parts)
      : index_(index),
        options_(options),
        all_starters_(all_starters),
        align_file_(align_file),
        first_(first_set),
        sets_(static_cast<size_t>(end_set - first_set)),
        progress_(progress),
        parts_(parts) {}

  std::unique_ptr<pipeline_batch> make_batch() override { return std::unique_ptr<pipeline_batch>(new checker_batch); }

  std::unique_ptr<pipeline_worker> make_worker() override {
    return std::unique_ptr<pipeline_worker>(new worker(*this));
  }

  // Batches of one read set must come here in read order. With parts, their mappings must have
  // gone through apply() before, since decide_coherence() needs the complete coverage counters.
  bool finish(pipeline_batch &b) override {
    checker_batch &batch = static_cast<checker_batch &>(b);
    // Two numberings meet here: with first_set 3, file 1 is read set 4 in the options and records,
    // but entry 1 of sets_ and of the progress line.
    const int s = first_ + batch.file;
    read_set_state &st = sets_[static_cast<size_t>(batch.file)];
    if (parts_ == 0) apply_batch(batch.reads, all_starters_, index_.k(), options_, align_file_);
    st.accepted += batch.reads.accepted_reads;
    st.reads += batch.reads.records;
    if (progress_) progress_->update(batch.file, st.reads);
    // The counts above already include the reads before the failure. Returning here leaves the
    // coherence of this read set undecided, as its coverage is incomplete.
    if (batch.reads.failed) {
      st.failed = true;
      st.failure = std::move(batch.reads.failure);
      return false;
    }
    if (batch.reads.last) decide_coherence(all_starters_, index_.fragments(), index_.k(), options_.min_coverage, s);
    return true;
  }

  int parts() const override { return parts_; }
  void apply(pipeline_batch &b, int part) override {
    apply_part(static_cast<checker_batch &>(b).reads, part, all_starters_, index_.k(), options_.quality);
  }

  // The failure of the first read set, in order, that failed; null if none.
  const read_failure *first_failure() const {
    // sets_ is in read-set order, so when sets 1 and 3 both failed, set 1 is reported whichever
    // failed first in time.
    for (const read_set_state &s : sets_)
      if (s.failed) return &s.failure;
    return nullptr;
  }

  std::vector<read_set_tally> reads() const {
    std::vector<read_set_tally> counts;
    for (const read_set_state &s : sets_) counts.push_back({s.reads, s.accepted});
    return counts;
  }

 private:
  class worker : public pipeline_worker {
   public:
    // Each worker has its own mapper and parser and only reads the stages, which have to outlive
    // it.
    explicit worker(const read_set_stages &stages)
        : stages_(stages), mapper_(stages.index_, stages.options_, stages.all_starters_), parser_(fastx_rule::per_file) {}
    void prepare(pipeline_batch &b) override {
      checker_batch &batch = static_cast<checker_batch &>(b);
      const run_options &options = stages_.options_;
      const int s = stages_.first_ + batch.file;
      const char *name = options.read_files[s];
      read_batch &reads = batch.reads;
      // A file that cannot be opened becomes a failed batch without records, so it takes the same
      // way through work() and finish() as a damaged one.
      if (batch.open_failed) {
        reads.clear();
        reads.records = 0;
        reads.failed = true;
        char message[4096];
        snprintf(message, sizeof message, "cannot open reads file %s, exit\n", name);
        reads.failure = {1, message};
      } else {
        parse_read_block(batch.block, name, options.quality, stages_.index_.k(), parser_, reads);
      }
      reads.read_set = s;
      reads.number = batch.number;
      // A failed batch is not marked last even at the end of its file: last means that the read
      // set is complete.
      reads.last = batch.block.file_end && !reads.failed;
    }
    void work(pipeline_batch &b) override {
      read_batch &reads = static_cast<checker_batch &>(b).reads;
      mapper_.map(reads);
      if (stages_.parts_ > 0) split_by_fragment(reads, stages_.parts_, stages_.index_.fragments());
      // Its reads up to the failure are applied, none after.
      b.ends_file = reads.failed;
    }

   private:
    const read_set_stages &stages_;
    read_mapper mapper_;
    fastx_block_parser parser_;
  };

  const starter_index &index_;
  const run_options &options_;
  starter **all_starters_;
  FILE *align_file_;
  const int first_;
  std::vector<read_set_state> sets_;
  read_progress *progress_;
  // The parts a batch's mappings are applied in, side by side (0: applied
  // whole in finish(), as the mapping file's lines need).
  const int parts_;
};

}  // namespace

std::vector<std::unique_ptr<fastx_block_reader>> read_set_readers(char *const *names, int count, size_t bytes) {
  std::vector<std::unique_ptr<fastx_block_reader>> readers;
  for (int s = 0; s < count; s++)
    readers.emplace_back(new fastx_block_reader(names[s], fastx_rule::per_file, bytes ? bytes : block_bytes));
  return readers;
}

std::vector<read_set_tally> map_read_sets(const starter_index &index, const run_options &options,
                                          starter **all_starters, FILE *align_file, int first_set, int end_set,
                                          int threads, std::vector<std::unique_ptr<fastx_block_reader>> *opened,
                                          read_progress *progress) {
  std::vector<std::unique_ptr<fastx_block_reader>> own;
  // Reader 0 belongs to first_set, hence the shift of the names; readers passed in `opened` must
  // follow the same order.
  if (!opened) {
    own = read_set_readers(options.read_files + first_set, end_set - first_set);
    opened = &own;
  }
  read_failure failure;
  bool failed = false;
  std::vector<read_set_tally> reads;
  {
    pipeline_settings settings;
    // A count below 1 becomes 1. Four threads without a mapping file give four parts; one thread,
    // or any mapping file, gives 0 parts, and finish() applies each batch whole.
    settings.threads = threads < 1 ? 1 : threads;
    // The fragments' entries are updated by as many threads side by side.
    const int parts = settings.threads > 1 && !align_file ? settings.threads : 0;
    read_set_stages stages(index, options, all_starters, align_file, first_set, end_set, progress, parts);
    // With a mapping file, its lines come read set after read set.
    settings.in_file_order = align_file != nullptr;
    run_pipeline(*opened, settings, stages);
    // The failure is copied because the pointer leads into the stages, which are destroyed at the
    // end of this block, before fatal() is called.
    if (const read_failure *f = stages.first_failure()) {
      failure = *f;
      failed = true;
    }
    reads = stages.reads();
  }
  // The message goes through "%s" because it can hold a file name, where a percent sign would be
  // read as a format.
  if (failed) fatal(failure.status, "%s", failure.message.c_str());
  return reads;
}

// The range holds one read set, so the result has exactly one tally to take.
read_set_tally read_coherence(const starter_index &index, const run_options &options, starter **all_starters,
                              int read_set, FILE *align_file) {
  return map_read_sets(index, options, all_starters, align_file, read_set, read_set + 1, 1)[0];
}
