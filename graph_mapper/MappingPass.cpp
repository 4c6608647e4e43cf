#include "MappingPass.h"

#include <climits>
#include <cstdio>
#include <string>

#include "DeBruijnGraph.h"
#include "GraphIndex.h"
#include "GraphMessages.h"
#include "ReadMapper.h"
#include "ReadSets.h"
#include "batch_pipeline.h"
#include "fatal.h"
#include "progress_line.h"
#include "read_file_names.h"

namespace {

constexpr long long kProgressEvery = 100000;
// The longest read held.
constexpr size_t kMaxReadLetters = size_t{1} << 30;

// The reads of one block and what mapping found for them.
struct graph_batch : pipeline_batch {
  std::vector<int> lengths;  // of every read, in order
  std::vector<placement> found;
  std::vector<uint32_t> first_found;  // of every read in found, then the end
  std::vector<Edge_dbg *> paths;
  std::vector<Edge_dbg *> reverses;  // of the edges of `paths`
  // What recording each placement of `found` does (DBG::plan_coverage), and
  // the counters it raises: runs [runs, runs + run_numbers) of `runs`, edges
  // [edges, edges + edge_count) of `edges`.
  struct planned {
    coverage_plan plan;
    uint32_t runs, run_numbers, edges, edge_count;
  };
  std::vector<planned> plans;
  std::vector<uint64_t> runs, edges;
  // Reading stopped after these reads with this message.
  bool failed = false;
  std::string failure;
};

// A fatal condition of a graph's coverage recording, handed over.
struct pass_stopped {
  int status;
  std::string message;
};
[[noreturn]] void stop_pass(int status, const char *message) { throw pass_stopped{status, message}; }

// Fatal conditions handed over while it lives, on this thread; not after it,
// even when an exception (memory exhausted) leaves its scope.
struct pass_stopped_deferral {
  pass_stopped_deferral() { set_thread_fatal_deferral(stop_pass); }
  ~pass_stopped_deferral() { set_thread_fatal_deferral(nullptr); }
  pass_stopped_deferral(const pass_stopped_deferral &) = delete;
  pass_stopped_deferral &operator=(const pass_stopped_deferral &) = delete;
};

class Pass : public pipeline_stages {
 public:
  Pass(const ReadSets &sets, const GraphIndex &index, const std::vector<DBG *> &graphs, int max_substitutions,
       std::vector<GraphMessages> &messages)
      : sets_(sets),
        index_(index),
        graphs_(graphs),
        max_substitutions_(max_substitutions),
        messages_(messages),
        mapped_(graphs.size(), 0),
        reads_mapped_(graphs.size() * static_cast<size_t>(sets.nb_files), 0),
        last_read_mapped_(graphs.size(), -1),
        recorded_graphs_(static_cast<int>(graphs.size())) {}

  std::unique_ptr<pipeline_batch> make_batch() override { return std::unique_ptr<pipeline_batch>(new graph_batch); }
  std::unique_ptr<pipeline_worker> make_worker() override { return std::unique_ptr<pipeline_worker>(new worker(*this)); }

  bool finish(pipeline_batch &b) override {
    graph_batch &batch = static_cast<graph_batch &>(b);
    const char *path = sets_.paths[static_cast<size_t>(batch.file)].c_str();
    if (batch.open_failed) {
      progress_message("error opening file: %s\n", path);
      sets_.explain_open_failure(static_cast<size_t>(batch.file), batch.open_errno);
      return stop(1, "");
    }
    if (batch.block.first && !check_first_block(batch.block, path)) return false;
    {
      pass_stopped_deferral deferral;
      record(batch);
    }
    if (stopped_) return false;
    if (batch.failed) return stop(1, batch.failure);
    return true;
  }

  pass_counts counts() {
    if (stopped_) {
      write_message(stderr, "%s", stop_message_.c_str());
      fatal_exit(stop_status_);
    }
    for (int g = 0; g < recorded_graphs_; g++) messages_[g].out("\r");
    const bool failed = recorded_graphs_ < static_cast<int>(graphs_.size());
    return {mapped_, reads_per_file_, too_long_, reads_mapped_, failed ? recorded_graphs_ : -1, failure_status_};
  }

 private:
  class worker : public pipeline_worker {
   public:
    explicit worker(const Pass &pass) : pass_(pass), mapper_(pass.index_, pass.max_substitutions_), parser_(fastx_rule::per_record) {}
    void work(pipeline_batch &b) override {
      graph_batch &batch = static_cast<graph_batch &>(b);
      batch.lengths.clear();
      batch.found.clear();
      batch.paths.clear();
      batch.reverses.clear();
      batch.first_found.clear();
      batch.plans.clear();
      batch.runs.clear();
      batch.edges.clear();
      batch.failed = false;
      if (!batch.open_failed) {
        parser_.start(batch.block);
        const char *path = pass_.sets_.paths[static_cast<size_t>(batch.file)].c_str();
        fastx_record r;
        while (parser_.next(r)) {
          if (r.length >= kMaxReadLetters) {
            batch.failed = true;
            batch.failure = std::string(path) + ": a record or line of more than 1 GiB cannot be held\n";
            break;
          }
          read_.assign(r.letters, r.letters + r.length);
          read_.push_back('\0');
          batch.first_found.push_back(static_cast<uint32_t>(batch.found.size()));
          batch.lengths.push_back(static_cast<int>(r.length));
          mapper_.map_read(read_.data(), static_cast<int>(r.length), batch.found, batch.paths, batch.reverses);
          plan(batch, static_cast<int>(r.length));
        }
        if (!batch.failed && batch.block.failed) {
          batch.failed = true;
          batch.failure = "error reading file " + std::string(path) + ": " + batch.block.failure + "\n";
        }
      }
      batch.first_found.push_back(static_cast<uint32_t>(batch.found.size()));
    }

   private:
    // What recording the placements of the last read mapped does, found here
    // so that the in-order step only raises counters.
    void plan(graph_batch &batch, int len) {
      for (size_t i = batch.plans.size(); i < batch.found.size(); i++) {
        const placement &p = batch.found[i];
        graph_batch::planned planned;
        planned.runs = static_cast<uint32_t>(batch.runs.size());
        planned.edges = static_cast<uint32_t>(batch.edges.size());
        const Edge_dbg *const *paths = batch.paths.data();
        const Edge_dbg *const *reverses = batch.reverses.data();
        planned.plan = pass_.graphs_[p.graph]->plan_coverage(
            paths + p.left, reverses + p.left, p.left_count, paths + p.right, reverses + p.right, p.right_count, p.node,
            p.offset, len, pass_.index_.k, batch.runs, batch.edges);
        planned.run_numbers = static_cast<uint32_t>(batch.runs.size()) - planned.runs;
        planned.edge_count = static_cast<uint32_t>(batch.edges.size()) - planned.edges;
        batch.plans.push_back(planned);
      }
    }

    const Pass &pass_;
    ReadMapper mapper_;
    fastx_block_parser parser_;
    std::vector<char> read_;
  };

  bool stop(int status, const std::string &message) {
    stopped_ = true;
    stop_status_ = status;
    stop_message_ = message;
    return false;
  }

  // What the first block of a read file says about the file as a whole.
  bool check_first_block(const record_block &block, const char *path) {
    const char mark = block.blank ? '>' : block.mark;
    const char *look = block.compressed ? nullptr : not_gzip_look(path, block.head);
    if (look && mark != '>' && mark != '@')
      return stop(1, std::string(path) + " is named .gz but is not gzip: it looks like " + look + "\n");
    if (mark == '{') return stop(1, std::string(path) + " looks like a graph file: the graph comes first\n");
    if (look) write_message(stderr, "warning: %s is named .gz but is not gzip: read as %s\n", path, look);
    warn_of_named_format(path, block.format);
    return true;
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
      stop(s.status, s.message);
      return;
    }
    messages_[g].err("%s", s.message.c_str());
    recorded_graphs_ = g;
    failure_status_ = s.status;
  }

  void record(const graph_batch &b) {
    const int reads = static_cast<int>(b.lengths.size());
    for (int r = 0; r < reads && !stopped_; r++) {
      if (tested_ % kProgressEvery == 0) progress();
      tested_++;
      const int len = b.lengths[static_cast<size_t>(r)];
      if (len > kLongestMappedRead) too_long_file_++;
      for (uint32_t i = b.first_found[r]; i < b.first_found[r + 1]; i++) {
        const placement &p = b.found[i];
        if (p.graph >= recorded_graphs_) continue;
        const graph_batch::planned &plan = b.plans[i];
        bool recorded = plan.plan == coverage_plan::raises;
        if (recorded) {
          graphs_[p.graph]->raise_planned(b.runs.data() + plan.runs, plan.run_numbers, b.edges.data() + plan.edges,
                                          plan.edge_count, b.file);
        } else if (plan.plan == coverage_plan::unsure) {
          left_.assign(b.paths.begin() + p.left, b.paths.begin() + p.left + p.left_count);
          right_.assign(b.paths.begin() + p.right, b.paths.begin() + p.right + p.right_count);
          try {
            recorded = graphs_[p.graph]->populate_given_paths(left_, right_, p.node, p.offset, b.file, len, index_.k,
                                                              &messages_[p.graph]);
          } catch (pass_stopped &s) {
            stop_graph(p.graph, s);
            if (stopped_) return;
            continue;
          }
        }
        if (recorded) {
          mapped_[p.graph]++;
          if (last_read_mapped_[p.graph] == tested_) continue;  // its other strand was recorded already
          last_read_mapped_[p.graph] = tested_;
          reads_mapped_[static_cast<size_t>(p.graph) * static_cast<size_t>(sets_.nb_files) + b.file]++;
        }
      }
    }
    if (b.block.file_end && !b.failed) {
      progress();
      reads_per_file_.push_back(tested_ - tested_before_file_);
      too_long_.push_back(too_long_file_);
      too_long_file_ = 0;
      tested_before_file_ = tested_;
    }
  }

 private:
  const ReadSets &sets_;
  const GraphIndex &index_;
  const std::vector<DBG *> &graphs_;
  const int max_substitutions_;
  std::vector<GraphMessages> &messages_;

  // The finishing step's, one batch at a time.
  bool stopped_ = false;
  int stop_status_ = 0;
  std::string stop_message_;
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

pass_counts map_reads(ReadSets &sets, const GraphIndex &index, const std::vector<DBG *> &graphs, int max_substitutions,
                      int threads, std::vector<GraphMessages> &messages, size_t block_bytes) {
  if (threads < 1) threads = 1;
  std::vector<std::unique_ptr<fastx_block_reader>> readers = sets.readers(block_bytes, threads == 1, block_threads(threads));
  Pass pass(sets, index, graphs, max_substitutions, messages);
  pipeline_settings settings;
  settings.threads = threads;
  settings.in_file_order = true;
  run_pipeline(readers, settings, pass);
  return pass.counts();
}
