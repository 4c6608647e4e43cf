#include "read_set_mapping.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "fatal.h"
#include "read_batch.h"
#include "read_coherence.h"

namespace {

struct read_set_state {
  read_set_state(const char *name, bool quality, int k) : reader(name, quality, k) {}
  read_set_reader reader;
  bool opened = false;     // its first batch has been taken
  bool reading = false;    // a thread is filling a batch from it
  bool exhausted = false;  // its last batch has been parsed
  long long taken = 0;     // batches taken for parsing
  long long applied = 0;   // batches applied
  long long accepted = 0;  // reads with an accepted mapping, in the batches applied
  bool applying = false;   // a thread is applying its batches
  bool complete = false;   // every read applied, coherence decided
  bool failed = false;     // its reads up to `failure` are applied
  read_failure failure;
  std::vector<read_batch *> ready;  // mapped, waiting for the batches before them
};

class mapping_phase {
 public:
  mapping_phase(const starter_index &index, const run_options &options, starter **all_starters, FILE *align_file,
                int first_set, int end_set, int threads, read_progress *progress)
      : index_(index),
        options_(options),
        all_starters_(all_starters),
        align_file_(align_file),
        first_(first_set),
        end_(end_set),
        stop_(end_set),
        open_limit_(open_read_set_limit(threads, end_set - first_set, align_file != nullptr)),
        progress_(progress) {
    for (int s = first_set; s < end_set; s++)
      sets_.emplace_back(new read_set_state(options.read_files[s], options.quality, index.k()));
    // Each thread holds at most one batch; the others wait for their turn
    // to be applied.
    batches_.resize(2 * static_cast<size_t>(threads) + 2);
    for (std::unique_ptr<read_batch> &b : batches_) {
      b.reset(new read_batch);
      free_.push_back(b.get());
    }
    for (std::unique_ptr<read_set_state> &s : sets_) s->ready.reserve(batches_.size());
  }

  // The work of every mapping thread; returns when no read is left.
  void work();

  // The failure of the first read set, in order, that failed; null if none.
  const read_failure *first_failure() const {
    for (const std::unique_ptr<read_set_state> &s : sets_)
      if (s->failed) return &s->failure;
    return nullptr;
  }

  std::vector<read_set_tally> reads() const {
    std::vector<read_set_tally> counts;
    for (const std::unique_ptr<read_set_state> &s : sets_) counts.push_back({s->reader.reads(), s->accepted});
    return counts;
  }

 private:
  read_set_state &set(int s) { return *sets_[static_cast<size_t>(s - first_)]; }
  int choose_read_set(bool *reads_left);
  void apply_ready(std::unique_lock<std::mutex> &lock);

  const starter_index &index_;
  const run_options &options_;
  starter **all_starters_;
  FILE *align_file_;
  const int first_, end_;
  int stop_;  // read sets from here on are given up (a read set before failed)
  const int open_limit_;
  read_progress *progress_;  // told under mutex_
  std::vector<std::unique_ptr<read_set_state>> sets_;
  std::vector<std::unique_ptr<read_batch>> batches_;
  std::vector<read_batch *> free_;
  std::mutex mutex_;
  std::condition_variable wake_;
};

// The first open read set nobody reads, or else the first unopened one while
// fewer than the limit are open; -1 when none may be read now. With a mapping
// file, only the first read set with reads left.
int mapping_phase::choose_read_set(bool *reads_left) {
  int chosen = -1, unopened = -1, open = 0;
  *reads_left = false;
  for (int s = first_; s < stop_; s++) {
    read_set_state &st = set(s);
    if (st.exhausted) continue;
    *reads_left = true;
    if (st.opened) {
      open++;
      if (!st.reading && chosen < 0) chosen = s;
    } else if (unopened < 0) {
      unopened = s;
    }
    if (align_file_) break;
  }
  if (chosen < 0 && unopened >= 0 && open < open_limit_) chosen = unopened;
  return chosen;
}

void mapping_phase::work() {
  read_mapper mapper(index_, options_, all_starters_);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    bool reads_left;
    const int s = choose_read_set(&reads_left);
    if (!reads_left) return;
    if (s < 0 || free_.empty()) {
      wake_.wait(lock);
      continue;
    }
    read_set_state &st = set(s);
    read_batch *batch = free_.back();
    free_.pop_back();
    st.opened = st.reading = true;
    batch->read_set = s;
    batch->number = st.taken++;
    lock.unlock();
    st.reader.fill(*batch);
    lock.lock();
    st.reading = false;
    if (progress_) progress_->update(s - first_, st.reader.reads());
    if (batch->last || batch->failed) st.exhausted = true;
    if (batch->failed) stop_ = std::min(stop_, s + 1);
    wake_.notify_all();
    lock.unlock();
    mapper.map(*batch);
    lock.lock();
    st.ready.push_back(batch);
    apply_ready(lock);
  }
}

// Applies, read set by read set, every batch whose turn has come, unless
// another thread is applying that read set's batches.
void mapping_phase::apply_ready(std::unique_lock<std::mutex> &lock) {
  for (int s = first_; s < end_; s++) {
    if (align_file_ && s > first_ && !set(s - 1).complete) return;
    read_set_state &st = set(s);
    if (st.applying) continue;
    st.applying = true;
    for (;;) {
      auto next = std::find_if(st.ready.begin(), st.ready.end(),
                               [&](const read_batch *b) { return b->number == st.applied; });
      if (next == st.ready.end()) break;
      read_batch *batch = *next;
      *next = st.ready.back();
      st.ready.pop_back();
      lock.unlock();
      const long long accepted = apply_batch(*batch, all_starters_, index_.k(), options_, align_file_);
      if (batch->last)
        decide_coherence(all_starters_, index_.fragments(), index_.k(), options_.min_coverage, s);
      lock.lock();
      st.applied++;
      st.accepted += accepted;
      st.complete = batch->last;
      if (batch->failed) {
        st.failed = true;
        st.failure = std::move(batch->failure);
      }
      free_.push_back(batch);
      wake_.notify_all();
    }
    st.applying = false;
  }
}

}  // namespace

int open_read_set_limit(int threads, int read_sets, bool align_file_open) {
  if (align_file_open) return 1;
  return std::max(1, std::min(read_sets, (threads + 1) / 2));
}

std::vector<read_set_tally> map_read_sets(const starter_index &index, const run_options &options,
                                          starter **all_starters, FILE *align_file, int first_set, int end_set,
                                          int threads, read_progress *progress) {
  if (threads < 1) threads = 1;
  read_failure failure;
  bool failed = false;
  std::vector<read_set_tally> reads;
  {
    mapping_phase phase(index, options, all_starters, align_file, first_set, end_set, threads, progress);
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; t++) helpers.emplace_back(&mapping_phase::work, &phase);
    phase.work();
    for (std::thread &t : helpers) t.join();
    if (const read_failure *f = phase.first_failure()) {
      failure = *f;
      failed = true;
    }
    reads = phase.reads();
  }
  if (failed) fatal(failure.status, "%s", failure.message.c_str());
  return reads;
}

read_set_tally read_coherence(const starter_index &index, const run_options &options, starter **all_starters,
                              int read_set, FILE *align_file) {
  return map_read_sets(index, options, all_starters, align_file, read_set, read_set + 1, 1)[0];
}
