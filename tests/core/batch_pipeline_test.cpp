// The ordered batch pipeline: every batch finished once, in order, whatever
// the threads, BGZF files inflated by the pipeline's threads included; parts
// of batches applied in order on their own chains; a finish that says stop
// gives up the files after its own; a step that throws
// ends the run with the out-of-memory message.
#include "batch_pipeline.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "gzip_text.h"
#include "output_file.h"
#include "test_output.h"

namespace {

// Carries the letter total from a worker's work() to finish(), which both cast the base batch back
// to this type.
struct counted_batch : pipeline_batch {
  long long letters = 0;
};

// Stages that check the pipeline's promises from inside its calls. Workers count letters without
// touching shared state, and finish() files each batch's count under its file while checking that
// batches arrive in sequence and that finishes do not overlap where they must not. The totals are
// read once the run is over.
class counting_stages : public pipeline_stages {
 public:

  // The default stop_file of -1 equals no file index, so finish() then returns true for each
  // batch.
  explicit counting_stages(int files, bool in_file_order, int stop_file = -1)
      : finished_(static_cast<size_t>(files)), busy_(static_cast<size_t>(files)), in_file_order_(in_file_order),
        stop_file_(stop_file) {}
  std::unique_ptr<pipeline_batch> make_batch() override { return std::unique_ptr<pipeline_batch>(new counted_batch); }
  std::unique_ptr<pipeline_worker> make_worker() override { return std::unique_ptr<pipeline_worker>(new worker); }
  bool finish(pipeline_batch &b) override {
    const counted_batch &batch = static_cast<const counted_batch &>(b);
    // One finish at a time per file; in file order, one at a time.
    std::atomic<bool> &busy = busy_[in_file_order_ ? 0 : static_cast<size_t>(batch.file)];
    // exchange() sets the flag and returns its former value, so a second finish entering before
    // the first clears it is reported. In file order all files share flag 0, which widens the
    // check to the whole run.
    EXPECT_FALSE(busy.exchange(true)) << "two finishes at once";
    {
      // Without file order, finishes of different files may overlap, and they all append to this
      // one vector.
      std::lock_guard<std::mutex> hold(order_lock_);
      order.push_back(batch.file);
    }
    std::vector<long long> &f = finished_[static_cast<size_t>(batch.file)];
    // The number of counts already kept for the file is the batch number due next: after batches 0
    // and 1 the size is 2. A skipped, repeated or early batch breaks the equality.
    EXPECT_EQ(batch.number, static_cast<long long>(f.size())) << "file " << batch.file;
    f.push_back(batch.letters);
    // Pauses of 0, 50 or 100 microseconds keep the busy flag raised long enough for an overlapping
    // finish to be noticed.
    std::this_thread::sleep_for(std::chrono::microseconds(batch.number % 3 * 50));
    busy = false;
    // False comes only with the batch that ends the stop file, so that file is still counted in
    // full.
    return batch.file != stop_file_ || !batch.block.file_end;
  }
  long long letters(int file) const {
    long long n = 0;
    for (long long l : finished_[static_cast<size_t>(file)]) n += l;
    return n;
  }
  long long batches(int file) const { return static_cast<long long>(finished_[static_cast<size_t>(file)].size()); }
  std::vector<int> order;

 private:
  class worker : public pipeline_worker {
   public:
    void work(pipeline_batch &b) override {
      counted_batch &batch = static_cast<counted_batch &>(b);
      // A new parser for each batch means no parsing state is carried from one block to the next.
      fastx_block_parser parser(fastx_rule::per_record);
      parser.start(batch.block);
      fastx_record r;
      batch.letters = 0;
      while (parser.next(r)) batch.letters += static_cast<long long>(r.length);
      // Delays of up to 199 microseconds let later batches overtake earlier ones, so the order
      // seen in finish() has to come from the pipeline.
      std::this_thread::sleep_for(std::chrono::microseconds(random_() % 200));
    }
    // Each worker owns its generator, so drawing a delay needs no lock.
    std::mt19937 random_{std::random_device{}()};
  };
  std::vector<std::vector<long long>> finished_;
  std::vector<std::atomic<bool>> busy_;
  bool in_file_order_;
  std::mutex order_lock_;
  int stop_file_;
};

TEST(BatchPipeline, EveryBatchOnceInOrderOnAnyThreads) {
  // Plain files, an empty one, BGZF files of many chunks of blocks, and gzip
  // streams of a block and of several.
  std::vector<std::unique_ptr<TempFile>> files;
  std::vector<long long> letters;
  const int reads[] = {300, 600, 0, 1200, 40000, 2500, 60000};
  for (int f = 0; f < 7; f++) {
    std::string text;
    long long n = 0;
    for (int r = 0; r < reads[f]; r++) {
      // Lengths run from 0 to 136 and start over, so empty reads and blocks with differing numbers
      // of records both occur.
      const std::string read(static_cast<size_t>(r % 137), 'A');
      text += ">r\n" + read + "\n";
      n += static_cast<long long>(read.size());
    }
    // Files 0 to 2 are plain text, 3 and 6 gzip, 4 and 5 BGZF. File 2 has no reads and is still
    // expected to total 0.
    files.emplace_back(new TempFile(f < 3 ? text : f == 3 || f == 6 ? gzip_text(text) : bgzf_text(text)));
    letters.push_back(n);
  }
  for (bool in_file_order : {true, false}) {
    for (int threads : {1, 2, 5, 16}) {
      std::vector<std::unique_ptr<fastx_block_reader>> readers;
      // Readers are consumed by a run, so each combination of order and thread count opens the
      // files afresh.
      for (auto &f : files) readers.emplace_back(new fastx_block_reader(f->path(), fastx_rule::per_record, 5000));
      counting_stages stages(7, in_file_order);
      run_pipeline(readers, {threads, in_file_order}, stages);
      for (int f = 0; f < 7; f++) EXPECT_EQ(stages.letters(f), letters[static_cast<size_t>(f)]) << f;
      if (in_file_order) {
        // Only file order promises this; otherwise batches of different files may be finished
        // interleaved.
        EXPECT_TRUE(std::is_sorted(stages.order.begin(), stages.order.end()));
      }
    }
  }
}

TEST(BatchPipeline, StopGivesUpTheFilesAfter) {
  std::vector<std::unique_ptr<TempFile>> files;
  std::string text;
  for (int r = 0; r < 2000; r++) text += ">r\nACGTACGTAC\n";
  for (int f = 0; f < 4; f++) files.emplace_back(new TempFile(text));
  for (bool in_file_order : {true, false}) {
    for (int threads : {1, 3, 8}) {
      std::vector<std::unique_ptr<fastx_block_reader>> readers;
      for (auto &f : files) readers.emplace_back(new fastx_block_reader(f->path(), fastx_rule::per_record, 300));
      // File 1 is the stop file. Files 0 and 1 must still give all 2000 * 10 = 20000 letters,
      // whatever the order of finishing.
      counting_stages stages(4, in_file_order, 1);
      run_pipeline(readers, {threads, in_file_order}, stages);
      EXPECT_EQ(stages.letters(0), 20000);
      EXPECT_EQ(stages.letters(1), 20000);
      // Without file order, batches of files 2 and 3 may be finished before file 1 ends, so their
      // totals are not fixed and go unchecked.
      if (in_file_order) {
        EXPECT_EQ(stages.letters(2), 0);
        EXPECT_EQ(stages.letters(3), 0);
      }
    }
  }
}

// Batches split into parts: each part of each batch applied once, part j of
// a file in batch order and one at a time (running ahead of the finishes),
// all of a batch's parts before its finish; a batch that ends its file (a failure met in it) is the last of
// that file applied.
class part_stages : public counting_stages {
 public:
  // The base class is given -1 so that its own stop rule stays off; here the end of a file is
  // decided by the worker through ends_file. The counters and flags hold one entry for each pair
  // of file and part.
  part_stages(int files, int parts, bool in_file_order, int stop_file)
      : counting_stages(files, in_file_order, -1), parts_(parts), stop_file_(stop_file),
        applied_(static_cast<size_t>(files * parts)), busy_(static_cast<size_t>(files * parts)) {}
  int parts() const override { return parts_; }
  std::unique_ptr<pipeline_worker> make_worker() override {
    class worker : public pipeline_worker {
     public:
      // Wraps the counting worker, so letters are still counted before the batch is marked.
      worker(std::unique_ptr<pipeline_worker> inner, int stop_file) : inner_(std::move(inner)), stop_file_(stop_file) {}
      void work(pipeline_batch &b) override {
        inner_->work(b);
        // Batch 2 is the third of its file, so a stopped file must show exactly three batches
        // applied and finished.
        b.ends_file = b.file == stop_file_ && b.number == 2;
      }

     private:
      std::unique_ptr<pipeline_worker> inner_;
      int stop_file_;
    };
    return std::unique_ptr<pipeline_worker>(new worker(counting_stages::make_worker(), stop_file_));
  }
  void apply(pipeline_batch &b, int part) override {
    // Flattens file and part into one index: with 4 parts, part 2 of file 1 is chain 1 * 4 + 2 =
    // 6.
    const size_t chain = static_cast<size_t>(b.file * parts_ + part);
    EXPECT_FALSE(busy_[chain].exchange(true)) << "a part applied twice at once";
    // The counter doubles as the number of the batch due next on this chain, so equality proves
    // that none was skipped, repeated or applied out of order.
    EXPECT_EQ(b.number, applied_[chain]) << "file " << b.file << " part " << part;
    applied_[chain]++;
    // Pauses of 0 to 90 microseconds depend on batch and part, so the chains of one file drift
    // apart.
    std::this_thread::sleep_for(std::chrono::microseconds((b.number + part) % 4 * 30));
    busy_[chain] = false;
  }
  bool finish(pipeline_batch &b) override {
    // Having applied batch n leaves a chain's counter at n + 1 or more. The test is greater-than,
    // not equality, because a chain may already have moved on to later batches.
    for (int j = 0; j < parts_; j++)
      EXPECT_GT(applied_[static_cast<size_t>(b.file * parts_ + j)].load(), b.number) << "part " << j;
    // The base result can be ignored: with its stop file at -1 it is true for each batch. The call
    // is made for its order checks and letter counts.
    counting_stages::finish(b);
    return !b.ends_file;
  }
  long long applied(int file, int part) const { return applied_[static_cast<size_t>(file * parts_ + part)]; }

 private:
  int parts_, stop_file_;
  std::vector<std::atomic<long long>> applied_;
  std::vector<std::atomic<bool>> busy_;
};

TEST(BatchPipeline, PartsAppliedInOrderBeforeTheFinish) {
  std::vector<std::unique_ptr<TempFile>> files;
  std::string text;
  for (int r = 0; r < 2000; r++) text += ">r\nACGTACGTAC\n";
  for (int f = 0; f < 3; f++) files.emplace_back(new TempFile(f == 2 ? bgzf_text(text) : text));
  for (bool in_file_order : {true, false}) {
    for (int threads : {1, 2, 5, 15}) {
      for (int stop_file : {-1, 1}) {
        std::vector<std::unique_ptr<fastx_block_reader>> readers;
        for (auto &f : files) readers.emplace_back(new fastx_block_reader(f->path(), fastx_rule::per_record, 300));
        part_stages stages(3, 4, in_file_order, stop_file);
        run_pipeline(readers, {threads, in_file_order}, stages);
        EXPECT_EQ(stages.letters(0), 20000);
        // Guards the test itself: with only a few batches, the chains would have little chance to
        // run out of step.
        EXPECT_GT(stages.batches(0), 50);
        for (int j = 0; j < 4; j++) {
          // Equal counts show that no part was applied to a batch that was never finished, and
          // none was left out.
          EXPECT_EQ(stages.applied(0, j), stages.batches(0)) << threads;
          if (stop_file == 1) {
            // Batches 0, 1 and 2 are applied, the marked one included; nothing of file 1 may be
            // applied after it.
            EXPECT_EQ(stages.applied(1, j), 3) << threads;
          }
        }
        if (stop_file == 1) {
          EXPECT_EQ(stages.batches(1), 3);
          if (in_file_order) {
            EXPECT_EQ(stages.letters(2), 0);
          }
        } else {
          EXPECT_EQ(stages.letters(1), 20000);
          EXPECT_EQ(stages.letters(2), 20000);
        }
      }
    }
  }
}

// Files that cannot be opened come as one batch each, flagged.
TEST(BatchPipeline, UnopenableFileIsOneFlaggedBatch) {
  class stages_t : public counting_stages {
   public:
    stages_t() : counting_stages(2, true) {}
    bool finish(pipeline_batch &b) override {
      // The flag adds 1 when set, so the final count of 1 shows both that the missing file was
      // reported and that it was reported once.
      flagged += b.open_failed;
      return counting_stages::finish(b);
    }
    int flagged = 0;
  } stages;
  TempFile one(">a\nAC\n");
  std::vector<std::unique_ptr<fastx_block_reader>> readers;
  readers.emplace_back(new fastx_block_reader("/nonexistent/reads.fa", fastx_rule::per_record, 100));
  readers.emplace_back(new fastx_block_reader(one.path(), fastx_rule::per_record, 100));
  run_pipeline(readers, {3, true}, stages);
  EXPECT_EQ(stages.flagged, 1);
  // The flagged batch's finish returns true, so the run goes on to the second file and counts its
  // two letters.
  EXPECT_EQ(stages.letters(1), 2);
}

// A step that throws ends the process as memory running out does, at once,
// with status 1, and a result not finished is not left in place.
enum class thrower { worker, finish, batch };
// Counting stages that throw at one chosen step: while making a batch, in a worker, or in a
// finish. The other steps keep their normal behaviour, so the failure can come from only one place
// in each run.
class throwing_stages : public counting_stages {
 public:
  explicit throwing_stages(thrower where) : counting_stages(1, true), where_(where) {}
  std::unique_ptr<pipeline_batch> make_batch() override {
    if (where_ == thrower::batch) throw std::bad_alloc();
    return counting_stages::make_batch();
  }
  std::unique_ptr<pipeline_worker> make_worker() override {
    class worker : public pipeline_worker {
     public:
      explicit worker(std::unique_ptr<pipeline_worker> inner, bool throws) : inner_(std::move(inner)), throws_(throws) {}
      void work(pipeline_batch &b) override {
        // Waiting for the fourth batch lets the pipeline get going, so the exception comes with
        // other batches possibly in progress.
        if (throws_ && b.number == 3) throw std::bad_alloc();
        inner_->work(b);
      }

     private:
      std::unique_ptr<pipeline_worker> inner_;
      bool throws_;
    };
    return std::unique_ptr<pipeline_worker>(new worker(counting_stages::make_worker(), where_ == thrower::worker));
  }
  bool finish(pipeline_batch &b) override {
    // This is not a bad_alloc, yet the test expects the same message and status, so the kind of
    // exception must make no difference.
    if (where_ == thrower::finish && b.number == 5) throw std::length_error("vector");
    return counting_stages::finish(b);
  }

 private:
  thrower where_;
};

// A death test's child runs the test body again, with a folder and a read
// file of its own, and ends in exit(): its exit handler tells whether the
// result was left (status 4), and removes the child's files.
char child_folder[64], child_reads[64];
// Receives nothing but the status, which is why the paths lie in globals. It looks for the result
// before deleting it, and leaves through _exit so that no further exit handlers run.
void check_and_clean_child(int status) {
  const std::string result = std::string(child_folder) + "/result";
  const bool left = access(result.c_str(), F_OK) == 0;
  unlink(result.c_str());
  rmdir(child_folder);
  unlink(child_reads);
  _exit(left ? 4 : status);
}

TEST(BatchPipelineDeathTest, AStepThatThrowsEndsTheRunAsOutOfMemory) {
  // The child starts from a fresh process image, which matters because the pipeline under test
  // uses threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string text;
  for (int r = 0; r < 3000; r++) text += ">r\nACGTACGTAC\n";
  const TempFile reads(text);
  char folder[] = "/tmp/verilap_pipeline_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string result = std::string(folder) + "/result";
  for (thrower where : {thrower::worker, thrower::finish, thrower::batch}) {
    for (int threads : {1, 2, 8}) {
      // The child's status tells the outcomes apart: 1 is the expected failure, 0 means the
      // pipeline returned normally, 3 that the output could not be opened, and 4 that a result was
      // left behind. The handler is installed before the output is opened, so it is in place for a
      // failure from then on.
      EXPECT_EXIT(
          {
            snprintf(child_folder, sizeof child_folder, "%s", folder);
            snprintf(child_reads, sizeof child_reads, "%s", reads.path());
            set_fatal_exit_handler(check_and_clean_child);
            output_file out;
            if (!out.open(result.c_str())) _exit(3);
            fputs("half", out.stream());
            std::vector<std::unique_ptr<fastx_block_reader>> readers;
            readers.emplace_back(new fastx_block_reader(reads.path(), fastx_rule::per_record, 100));
            throwing_stages stages(where);
            run_pipeline(readers, {threads, true}, stages);
            check_and_clean_child(0);
          },
          ::testing::ExitedWithCode(1), "cannot allocate memory for variable read_batch, exit")
          << threads;
    }
  }
  // rmdir removes only an empty folder, and this one was never written to by the parent.
  rmdir(folder);
}

}  // namespace
