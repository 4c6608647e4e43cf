#include "MappingPass.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "Bank.h"
#include "DeBruijnGraph.h"
#include "GraphIndex.h"
#include "GraphMessages.h"
#include "ReadMapper.h"
#include "fatal.h"

namespace {

constexpr long long kProgressEvery = 100000;
// A batch ends after this many reads or letters, or at the end of its file.
constexpr int kBatchReads = 2048;
constexpr size_t kBatchLetters = 1 << 20;

// Reads of one file, one after the other, and what mapping found for them.
struct read_batch {
  int file = 0;
  bool file_end = false;  // the last batch of its file
  std::vector<char> letters;
  std::vector<size_t> starts;  // of every read in letters, then the end
  std::vector<placement> found;
  std::vector<uint32_t> first_found;  // of every read in found, then the end
  std::vector<Edge_dbg *> paths;

  int reads() const { return static_cast<int>(starts.size()) - 1; }
  void reset(int f) {
    file = f;
    file_end = false;
    // A batch that held a very long read gives its room back.
    if (letters.capacity() > 2 * kBatchLetters) std::vector<char>().swap(letters);
    letters.clear();
    starts.assign(1, 0);
  }
  bool full() const { return reads() >= kBatchReads || letters.size() >= kBatchLetters; }
  void add(const char *read, int len) {
    letters.insert(letters.end(), read, read + len);
    letters.push_back(0);
    starts.push_back(letters.size());
  }
};

// A fatal condition handed over by a thread of the pass: of the bank on the
// reading thread, of a graph's coverage recording on the recording thread.
struct pass_stopped {
  int status;
  std::string message;
};
[[noreturn]] void stop_pass(int status, const char *message) { throw pass_stopped{status, message}; }

class Pass {
 public:
  Pass(Bank &bank, const GraphIndex &index, const std::vector<DBG *> &graphs, int max_substitutions, int threads,
       std::vector<GraphMessages> &messages)
      : bank_(bank),
        index_(index),
        graphs_(graphs),
        max_substitutions_(max_substitutions),
        threads_(threads < 1 ? 1 : threads),
        messages_(messages),
        slots_(2 * static_cast<size_t>(threads_) + 2),
        mapped_slot_(slots_.size(), false),
        mapped_(graphs.size(), 0),
        reads_mapped_(graphs.size() * static_cast<size_t>(bank.nb_files), 0),
        last_read_mapped_(graphs.size(), -1),
        recorded_graphs_(static_cast<int>(graphs.size())) {}

  pass_counts run() {
    std::thread reader(&Pass::read_all, this);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads_; t++) workers.emplace_back(&Pass::map_batches, this);
    set_thread_fatal_deferral(stop_pass);
    record_batches();
    set_thread_fatal_deferral(nullptr);
    reader.join();
    for (std::thread &w : workers) w.join();
    if (stopped_) {
      fputs(stop_message_.c_str(), stderr);
      fatal_exit(stop_status_);
    }
    for (int g = 0; g < recorded_graphs_; g++) messages_[g].out("\r");
    const bool failed = recorded_graphs_ < static_cast<int>(graphs_.size());
    return {mapped_, reads_per_file_, too_long_, reads_mapped_, failed ? recorded_graphs_ : -1, failure_status_};
  }

 private:
  read_batch &slot(long long i) { return slots_[static_cast<size_t>(i % static_cast<long long>(slots_.size()))]; }

  // The next free slot, for batch `filled_`.
  read_batch *acquire(int file) {
    std::unique_lock<std::mutex> lock(mutex_);
    slot_freed_.wait(lock, [&] { return filled_ - recorded_ < static_cast<long long>(slots_.size()); });
    read_batch *b = &slot(filled_);
    lock.unlock();
    b->reset(file);
    return b;
  }
  void publish() {
    std::lock_guard<std::mutex> lock(mutex_);
    filled_++;
    batch_filled_.notify_one();
  }

  void read_all() {
    set_thread_fatal_deferral(stop_pass);
    bool holding = false;  // a batch has been acquired and not yet published
    try {
      for (int j = 0; j < bank_.nb_files; j++) {
        {
          // Opening a file may write a message: after everything before it.
          std::unique_lock<std::mutex> lock(mutex_);
          slot_freed_.wait(lock, [&] { return recorded_ == filled_; });
        }
        // The bank keeps its first file open: a pipe is read once.
        if (!bank_.files[j].source) bank_.open_stream(j);
        read_batch *b = acquire(j);
        holding = true;
        char *read;
        int len;
        while (bank_.get_next_seq_from_file(&read, &len, j)) {
          b->add(read, len);
          if (b->full()) {
            holding = false;
            publish();
            b = acquire(j);
            holding = true;
          }
        }
        bank_.close_stream(j);
        b->file_end = true;
        holding = false;
        publish();
      }
    } catch (pass_stopped &s) {
      stopped_ = true;
      stop_status_ = s.status;
      stop_message_ = s.message;
      if (holding) publish();
    }
    set_thread_fatal_deferral(nullptr);
    std::lock_guard<std::mutex> lock(mutex_);
    reading_done_ = true;
    batch_filled_.notify_all();
    batch_mapped_.notify_all();
  }

  void map_batches() {
    ReadMapper mapper(index_, max_substitutions_);
    for (;;) {
      std::unique_lock<std::mutex> lock(mutex_);
      batch_filled_.wait(lock, [&] { return taken_ < filled_ || reading_done_; });
      if (taken_ == filled_) return;
      read_batch &b = slot(taken_++);
      lock.unlock();
      b.found.clear();
      b.paths.clear();
      b.first_found.clear();
      for (int r = 0; r < b.reads(); r++) {
        b.first_found.push_back(static_cast<uint32_t>(b.found.size()));
        mapper.map_read(b.letters.data() + b.starts[r], static_cast<int>(b.starts[r + 1] - b.starts[r] - 1), b.found,
                        b.paths);
      }
      b.first_found.push_back(static_cast<uint32_t>(b.found.size()));
      lock.lock();
      mapped_slot_[&b - slots_.data()] = true;
      batch_mapped_.notify_all();
    }
  }

  void record_batches() {
    for (;;) {
      std::unique_lock<std::mutex> lock(mutex_);
      const size_t s = static_cast<size_t>(recorded_ % static_cast<long long>(slots_.size()));
      batch_mapped_.wait(lock, [&] { return mapped_slot_[s] || (reading_done_ && recorded_ == filled_); });
      if (!mapped_slot_[s]) return;
      lock.unlock();
      record(slots_[s]);
      lock.lock();
      mapped_slot_[s] = false;
      recorded_++;
      slot_freed_.notify_all();
    }
  }

  void progress() {
    for (int g = 0; g < recorded_graphs_; g++)
      messages_[g].out("\r %lld read%s mapped among %lld read%s tested", mapped_[g], mapped_[g] < 2 ? "" : "s",
                       tested_, tested_ > 1 ? "s" : "");
  }

  // A graph whose recording hits a fatal condition (an edge without its
  // reverse) ends the run where a run on the graphs one after the other would
  // have: after the graphs before it, mapped to the end and reported. Its
  // messages stop with the fatal one, and neither it nor the graphs after it
  // are recorded further. The first graph's messages are already written: the
  // run ends at once.
  void stop_graph(int g, const pass_stopped &s) {
    if (g == 0) {
      set_thread_fatal_deferral(nullptr);
      fputs(s.message.c_str(), stderr);
      fatal_exit(s.status);
    }
    messages_[g].err("%s", s.message.c_str());
    recorded_graphs_ = g;
    failure_status_ = s.status;
  }

  void record(const read_batch &b) {
    for (int r = 0; r < b.reads(); r++) {
      if (tested_ % kProgressEvery == 0) progress();
      tested_++;
      const int len = static_cast<int>(b.starts[r + 1] - b.starts[r] - 1);
      if (len > kLongestMappedRead) too_long_file_++;
      for (uint32_t i = b.first_found[r]; i < b.first_found[r + 1]; i++) {
        const placement &p = b.found[i];
        if (p.graph >= recorded_graphs_) continue;
        left_.assign(b.paths.begin() + p.left, b.paths.begin() + p.left + p.left_count);
        right_.assign(b.paths.begin() + p.right, b.paths.begin() + p.right + p.right_count);
        bool recorded;
        try {
          recorded = graphs_[p.graph]->populate_given_paths(left_, right_, p.node, p.offset, b.file, len, index_.k,
                                                            &messages_[p.graph]);
        } catch (pass_stopped &s) {
          stop_graph(p.graph, s);
          continue;
        }
        if (recorded) {
          mapped_[p.graph]++;
          if (last_read_mapped_[p.graph] == tested_) continue;  // its other strand was recorded already
          last_read_mapped_[p.graph] = tested_;
          reads_mapped_[static_cast<size_t>(p.graph) * static_cast<size_t>(bank_.nb_files) + b.file]++;
        }
      }
    }
    if (b.file_end) {
      progress();
      reads_per_file_.push_back(tested_ - tested_before_file_);
      too_long_.push_back(too_long_file_);
      too_long_file_ = 0;
      tested_before_file_ = tested_;
    }
  }

  Bank &bank_;
  const GraphIndex &index_;
  const std::vector<DBG *> &graphs_;
  const int max_substitutions_;
  const int threads_;
  std::vector<GraphMessages> &messages_;

  // Batch i lives in slot i % size until it is recorded. Under mutex_: the
  // counts of batches filled, taken by a mapping thread and recorded, and
  // which slots are mapped.
  std::vector<read_batch> slots_;
  std::mutex mutex_;
  std::condition_variable batch_filled_, batch_mapped_, slot_freed_;
  long long filled_ = 0, taken_ = 0, recorded_ = 0;
  std::vector<bool> mapped_slot_;
  bool reading_done_ = false;
  // Set by the reading thread before reading_done_.
  bool stopped_ = false;
  int stop_status_ = 0;
  std::string stop_message_;

  // The recording thread's.
  std::vector<long long> mapped_;
  std::vector<long long> reads_mapped_;
  std::vector<long long> last_read_mapped_;  // per graph: the last read (its number tested_) counted there
  int recorded_graphs_;                       // graphs 0 to recorded_graphs_ - 1 are still recorded
  int failure_status_ = 0;                    // of the graph recorded_graphs_, when it stopped
  long long tested_ = 0;
  std::vector<long long> reads_per_file_;
  long long tested_before_file_ = 0;
  std::vector<long long> too_long_;
  long long too_long_file_ = 0;
  std::vector<Edge_dbg *> left_, right_;
};

}  // namespace

pass_counts map_reads(Bank &bank, const GraphIndex &index, const std::vector<DBG *> &graphs, int max_substitutions,
                      int threads, std::vector<GraphMessages> &messages) {
  return Pass(bank, index, graphs, max_substitutions, threads, messages).run();
}
