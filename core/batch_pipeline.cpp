#include "batch_pipeline.h"

#include <semaphore.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "fatal.h"

namespace {

struct file_state {
  fastx_block_reader *reader;
  bool opened = false;
  bool reading = false;    // a thread is reading its next block
  bool ended = false;      // its last batch has been read
  bool finishing = false;  // a thread is finishing one of its batches
  long long read = 0;      // batches read
  long long finished = 0;  // batches finished
  bool complete = false;   // its last batch is finished
  // The inflating of its BGZF blocks, or of its gzip stream ahead of the
  // reading, which any thread may share.
  std::shared_ptr<byte_source::shared_inflating> inflating;
  std::vector<pipeline_batch *> ready;  // mapped, waiting for their turn
  std::vector<long long> applied;  // per part, the batches whose part is run
  std::vector<char> applying;      // per part, a thread is running it
  long long apply_end = LLONG_MAX;  // the batches from this one on are not applied
};

// A part of a batch whose turn has come.
struct part_turn {
  int file = -1;
  pipeline_batch *batch = nullptr;
  int part = 0;
};

class pipeline {
 public:
  pipeline(std::vector<std::unique_ptr<fastx_block_reader>> &files, const pipeline_settings &settings,
           pipeline_stages &stages)
      : settings_(settings), stages_(stages), stop_(static_cast<int>(files.size())) {
    threads_ = std::max(1, settings.threads);
    parts_ = std::max(0, stages.parts());
    for (std::unique_ptr<fastx_block_reader> &f : files) {
      files_.emplace_back();
      files_.back().applied.assign(static_cast<size_t>(parts_), 0);
      files_.back().applying.assign(static_cast<size_t>(parts_), 0);
      files_.back().reader = f.get();
      files_.back().opened = f->opened();
      files_.back().inflating = f->shared_inflating_work();
    }
    // The threads, and one that only reads.
    wake_.resize(static_cast<size_t>(threads_) + 1);
    for (sem_t &s : wake_) sem_init(&s, 0, 0);
  }
  ~pipeline() {
    for (sem_t &s : wake_) sem_destroy(&s);
  }

  // The helpers wait for the batches, made once the threads that could be
  // started are known: the run goes on with those.
  void run() {
    std::vector<std::thread> helpers;
    std::unique_lock<std::mutex> lock(mutex_);
    int started = 1;
    std::string failure;
    // Room for the run itself, held while the threads are started: when not
    // all of them can be (their stacks took the address space), the batches
    // and the mapping still find some.
    std::unique_ptr<char[]> room(new (std::nothrow) char[16 << 20]);
    for (int t = 1; t < threads_ && failure.empty(); t++) {
      try {
        helpers.emplace_back(&pipeline::guarded, this, &pipeline::steps);
        started++;
      } catch (const std::system_error &e) {
        failure = e.code().message();
      }
    }
    if (!failure.empty()) {
      fprintf(stderr, "warning: %d of %d threads could not be started (%s): running on %d\n", threads_ - started,
              threads_, failure.c_str(), started);
      threads_ = started;
    }
    room.reset();
    // One thread maps: the files are read beside it, on a thread that only
    // reads (inflating gzip), as a gzip file's own inflating thread would.
    if (threads_ == 1) {
      try {
        helpers.emplace_back(&pipeline::guarded, this, &pipeline::read_steps);
        reading_thread_ = true;
      } catch (const std::system_error &) {
      }
    }
    // Two batches per thread in flight.
    try {
      for (int b = 0; b < 2 * (threads_ + reading_thread_); b++) {
        slots_.push_back(stages_.make_batch());
        free_.push_back(slots_.back().get());
      }
    } catch (...) {
      lock.unlock();
      abandon(std::current_exception());
    }
    if (lock.owns_lock()) lock.unlock();
    guarded(&pipeline::steps);
    for (std::thread &t : helpers) t.join();
    if (failure_) end_run(failure_);
  }

 private:
  bool given_up(int f) const { return f >= stop_; }

  // The file whose batches are finished now, in file order.
  int head() const {
    while (head_ < stop_ && files_[static_cast<size_t>(head_)].complete) head_++;
    return head_;
  }

  // The files whose batches may be finished (and applied) now.
  int last_in_turn() const { return settings_.in_file_order ? std::min(head() + 1, stop_) : stop_; }

  // The file with a batch to finish now; -1 if none.
  int finishable() const {
    const int last = last_in_turn();
    for (int f = head(); f < last; f++) {
      const file_state &s = files_[static_cast<size_t>(f)];
      if (s.finishing) continue;
      for (const pipeline_batch *b : s.ready)
        if (b->number == s.finished && b->parts_applied == parts_) return f;
    }
    return -1;
  }

  // A part of a batch to apply now; no file if none.
  part_turn applicable() const {
    const int last = last_in_turn();
    for (int f = head(); f < last; f++) {
      const file_state &s = files_[static_cast<size_t>(f)];
      // The parts' next batches are mostly the same few: each is looked up once.
      long long looked_up = -1;
      pipeline_batch *found = nullptr;
      for (int j = 0; j < parts_; j++) {
        const long long next = s.applied[static_cast<size_t>(j)];
        if (s.applying[static_cast<size_t>(j)] || next >= s.apply_end) continue;
        if (next != looked_up) {
          looked_up = next;
          found = nullptr;
          for (pipeline_batch *b : s.ready)
            if (b->number == next) found = b;
        }
        if (found) return {f, found, j};
      }
    }
    return {};
  }

  // Frees the batches of file `s` that no thread is applying.
  void release_ready(file_state &s) {
    auto kept = s.ready.begin();
    for (pipeline_batch *b : s.ready) {
      if (b->parts_applying > 0)
        *kept++ = b;
      else
        free_.push_back(b);
    }
    s.ready.erase(kept, s.ready.end());
  }

  // The file to read next; -1 if none may be read now.
  int readable() const {
    if (free_.empty()) return -1;
    const int first = head();
    int open = 0;
    long long held_after_head = 0;
    for (int f = first; f < stop_; f++) {
      const file_state &s = files_[static_cast<size_t>(f)];
      if (s.opened && !s.ended) open++;
      if (f > first) held_after_head += s.read - s.finished;
    }
    // In file order, the files after the head hold at most half the batches,
    // so the head always has batches to go on with.
    const bool after_head_allowed = !settings_.in_file_order || 2 * held_after_head + 2 <= static_cast<long long>(slots_.size());
    for (int f = first; f < stop_; f++) {
      const file_state &s = files_[static_cast<size_t>(f)];
      if (s.ended || s.reading) continue;
      if (f > first && !after_head_allowed) return -1;
      // One file at a time when a gzip file has an inflating thread of its own.
      if (!s.opened && open >= (threads_ == 1 ? 1 : threads_)) return -1;
      return f;
    }
    return -1;
  }

  // A file whose inflating ahead waits for a thread, urgent (what the
  // reading waits for next) or not; -1 if none.
  int inflatable(bool urgent) const {
    for (int f = head(); f < stop_; f++) {
      const file_state &s = files_[static_cast<size_t>(f)];
      if (s.inflating && s.inflating->urgent() == urgent && s.inflating->waiting()) return f;
    }
    return -1;
  }

  // A step that throws (memory exhausted) ends the run: the other threads
  // stop after the step they are taking, and the run ends on the calling
  // thread once they are all done.
  void abandon(std::exception_ptr e) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!failure_) failure_ = e;
    aborted_ = true;
    wake_all();
  }

  [[noreturn]] static void end_run(std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::bad_alloc &) {
    } catch (const std::length_error &) {
    } catch (const std::exception &what) {
      fatal(1, "error while mapping the reads: %s, exit\n", what.what());
    } catch (...) {
      fatal(1, "error while mapping the reads, exit\n");
    }
    fatal_alloc("read_batch");
  }

  bool all_done() const {
    if (busy_ > 0) return false;
    return head() >= stop_;
  }

  // A thread with nothing to do sleeps on its own semaphore; a hand-over
  // wakes the thread that went to sleep last, whose core and caches are the
  // likeliest to be warm, so a few threads do the work when reading is the
  // bottleneck. (Signalling one condition variable shared by all would wake
  // them in turn, and may wait until the waiters it woke before are running:
  // the reading thread would stall on hand-overs.)
  void sleep(std::unique_lock<std::mutex> &lock, int self) {
    sleepers_.push_back(self);
    lock.unlock();
    while (sem_wait(&wake_[static_cast<size_t>(self)]) != 0 && errno == EINTR) {
    }
    lock.lock();
  }
  void wake_one() {
    if (sleepers_.empty()) return;
    sem_post(&wake_[static_cast<size_t>(sleepers_.back())]);
    sleepers_.pop_back();
  }
  void wake_all() {
    while (!sleepers_.empty()) wake_one();
  }

  // Wakes one more thread when more than the step just taken is there to do
  // (both of them beside a thread that only reads: either may be the one).
  void pass_on() {
    // The cheapest tests first: this runs under the lock at every step.
    if (to_map_.empty() && readable() < 0 && finishable() < 0 && inflatable(true) < 0 && inflatable(false) < 0 &&
        applicable().file < 0)
      return;
    if (reading_thread_)
      wake_all();
    else
      wake_one();
  }

  void read_steps() {
    preparer_ = stages_.make_worker();
    std::unique_lock<std::mutex> lock(mutex_);
    const int self = next_id_++;
    for (;;) {
      if (aborted_) return;
      int f = finishable();
      if (f >= 0) {
        finish(lock, f);
        continue;
      }
      f = readable();
      if (f >= 0) {
        read(lock, f);
        continue;
      }
      const part_turn p = applicable();
      if (p.file >= 0) {
        apply(lock, p);
        continue;
      }
      if (all_done()) {
        wake_all();
        return;
      }
      sleep(lock, self);
    }
  }

  // A thread's steps; what one of them throws ends the run (abandon).
  void guarded(void (pipeline::*thread_steps)()) {
    try {
      (this->*thread_steps)();
    } catch (...) {
      abandon(std::current_exception());
    }
  }
  void steps() {
    std::unique_ptr<pipeline_worker> worker = stages_.make_worker();
    std::unique_lock<std::mutex> lock(mutex_);
    const int self = next_id_++;
    bool decoding_ahead = false;  // the last step decoded a gzip stream ahead
    for (;;) {
      if (aborted_) return;
      // A thread that decodes a stream ahead goes on with it while there is
      // room: the decoding is serial, and hops between threads would leave
      // gaps in it.
      if (decoding_ahead) {
        const int f = ahead_of_reading();
        if (f >= 0) {
          inflate(lock, f);
          continue;
        }
        decoding_ahead = false;
      }
      // Beside a thread that only reads, that thread finishes the batches.
      int f = reading_thread_ ? -1 : finishable();
      if (f >= 0) {
        finish(lock, f);
        continue;
      }
      f = reading_thread_ ? -1 : readable();
      if (f >= 0) {
        read(lock, f);
        continue;
      }
      const part_turn p = reading_thread_ ? part_turn() : applicable();
      if (p.file >= 0) {
        apply(lock, p);
        continue;
      }
      // Blocks inflated ahead are what the reading waits for next.
      f = inflatable(true);
      if (f >= 0) {
        inflate(lock, f);
        continue;
      }
      if (!to_map_.empty()) {
        pipeline_batch *b = to_map_.front();
        to_map_.pop_front();
        if (given_up(b->file)) {
          free_.push_back(b);
          continue;
        }
        busy_++;
        pass_on();
        lock.unlock();
        if (!b->prepared) worker->prepare(*b);
        worker->work(*b);
        lock.lock();
        busy_--;
        file_state &s = files_[static_cast<size_t>(b->file)];
        if (b->ends_file) s.apply_end = std::min(s.apply_end, b->number + 1);
        if (given_up(b->file))
          free_.push_back(b);
        else
          s.ready.push_back(b);
        step_done();
        continue;
      }
      f = ahead_of_reading();
      if (f >= 0) {
        inflate(lock, f);
        decoding_ahead = true;
        continue;
      }
      if (all_done()) {
        wake_all();
        return;
      }
      sleep(lock, self);
    }
  }

  // A file whose stream may be decoded ahead now; -1 if none. That pays only
  // while other threads are idle too: otherwise the reader would wait for the
  // decoding instead of doing it while the others map.
  int ahead_of_reading() const { return sleepers_.empty() ? -1 : inflatable(false); }

  // A step has ended: the thread that took it goes on to the next step
  // itself, and wakes another as it takes that one when more is there to do
  // (pass_on); beside a thread that only reads, what the step made may be
  // work the thread cannot take.
  void step_done() {
    if (reading_thread_) pass_on();
  }

  void inflate(std::unique_lock<std::mutex> &lock, int f) {
    const std::shared_ptr<byte_source::shared_inflating> inflating = files_[static_cast<size_t>(f)].inflating;
    busy_++;
    pass_on();
    lock.unlock();
    inflating->inflate_one();
    lock.lock();
    busy_--;
    step_done();
  }

  void read(std::unique_lock<std::mutex> &lock, int f) {
    file_state &s = files_[static_cast<size_t>(f)];
    pipeline_batch *b = free_.back();
    free_.pop_back();
    s.reading = true;
    const bool opening = !s.opened;
    s.opened = true;
    busy_++;
    pass_on();
    lock.unlock();
    b->file = f;
    b->number = s.read;
    b->open_failed = false;
    b->prepared = false;
    b->ends_file = false;
    b->parts_applied = 0;
    b->parts_applying = 0;
    bool got = true;
    if (opening && !s.reader->opened() && !s.reader->open(threads_ == 1 && !reading_thread_, block_threads(threads_))) {
      b->open_failed = true;
      b->open_errno = errno;
      b->block.length = 0;
      b->block.records = 0;
      b->block.file_end = true;
      b->block.failed = false;
    } else {
      got = s.reader->next(b->block);
    }
    if (got && preparer_) {
      preparer_->prepare(*b);
      b->prepared = true;
    }
    lock.lock();
    busy_--;
    s.reading = false;
    s.inflating = s.reader->shared_inflating_work();
    if (!got) {  // cannot happen: the last block marks the end
      s.ended = true;
      free_.push_back(b);
    } else {
      s.read++;
      if (b->block.file_end) s.ended = true;
      to_map_.push_back(b);
    }
    step_done();
  }

  void apply(std::unique_lock<std::mutex> &lock, const part_turn &p) {
    file_state &s = files_[static_cast<size_t>(p.file)];
    const size_t j = static_cast<size_t>(p.part);
    s.applying[j] = 1;
    p.batch->parts_applying++;
    busy_++;
    pass_on();
    lock.unlock();
    stages_.apply(*p.batch, p.part);
    lock.lock();
    busy_--;
    s.applying[j] = 0;
    s.applied[j]++;
    p.batch->parts_applied++;
    p.batch->parts_applying--;
    // Given up while it was applied: the batch is finished no further.
    if (given_up(p.file) || s.complete) release_ready(s);
    step_done();
    if (all_done()) wake_all();
  }

  void finish(std::unique_lock<std::mutex> &lock, int f) {
    file_state &s = files_[static_cast<size_t>(f)];
    auto it = std::find_if(s.ready.begin(), s.ready.end(), [&](const pipeline_batch *b) { return b->number == s.finished; });
    pipeline_batch *b = *it;
    s.ready.erase(it);
    s.finishing = true;
    busy_++;
    pass_on();
    lock.unlock();
    const bool go_on = stages_.finish(*b);
    lock.lock();
    busy_--;
    s.finishing = false;
    s.finished++;
    if (b->block.file_end) s.complete = true;
    if (!go_on) {
      stop_ = std::min(stop_, f + 1);
      s.complete = true;
      for (size_t g = static_cast<size_t>(stop_); g < files_.size(); g++) release_ready(files_[g]);
      release_ready(s);
    }
    free_.push_back(b);
    step_done();
    if (all_done()) wake_all();
  }

  const pipeline_settings &settings_;
  pipeline_stages &stages_;
  int threads_;
  int parts_;
  std::vector<file_state> files_;
  std::vector<std::unique_ptr<pipeline_batch>> slots_;
  std::vector<pipeline_batch *> free_;
  std::deque<pipeline_batch *> to_map_;
  int stop_;
  mutable int head_ = 0;
  int busy_ = 0;
  bool reading_thread_ = false;  // one mapping thread, and one that reads beside it
  std::unique_ptr<pipeline_worker> preparer_;  // that thread's, which prepares what it reads
  bool aborted_ = false;
  std::exception_ptr failure_;   // of the first step that threw
  std::mutex mutex_;
  std::vector<sem_t> wake_;     // one per thread
  std::vector<int> sleepers_;  // the threads asleep, the last to sleep last
  int next_id_ = 0;
};

}  // namespace

int block_threads(int threads) { return threads < 2 ? 0 : threads; }

void run_pipeline(std::vector<std::unique_ptr<fastx_block_reader>> &files, const pipeline_settings &settings,
                  pipeline_stages &stages) {
  if (files.empty()) return;
  pipeline(files, settings, stages).run();
}
