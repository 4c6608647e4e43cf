// Differential test of the read bank's record parser: a literal byte-by-byte
// reading of the same rules, over a file image cut into 16384-byte chunks,
// must give the same records (name, sequence and the rest of the header
// with the quality) for random FASTA and FASTQ texts, many of them ending
// near a chunk boundary.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Bank.h"
#include "graph_test_util.h"

namespace {

// One parsed record. extra holds the header after the name's delimiter and then the quality bytes,
// in one string, as bank.extra_text delivers them.
struct Record {
  std::string name, seq, extra;
  bool operator==(const Record &o) const { return name == o.name && seq == o.seq && extra == o.extra; }
};

// Long texts are shown by their length and ends.
std::string shown(const std::string &s) {
  if (s.size() <= 60) return testing::PrintToString(s);
  return testing::PrintToString(s.substr(0, 20)) + "...(" + std::to_string(s.size()) + ")..." +
         testing::PrintToString(s.substr(s.size() - 20));
}
std::ostream &operator<<(std::ostream &os, const Record &r) {
  return os << "{" << shown(r.name) << ", " << shown(r.seq) << ", " << shown(r.extra) << "}";
}

// next() builds records with get() and gets(), which both draw their bytes through refill(). They
// share chunk_, pos_ and len_, so a word or line may start in one chunk and end in a later one.
class ReferenceParser {
 public:
  explicit ReferenceParser(std::string data) : data_(std::move(data)) {}

  std::vector<Record> all() {
    std::vector<Record> records;
    Record r;
    while (next(r)) records.push_back(r);
    return records;
  }

 private:
  static constexpr int kChunk = 16384;

  bool used_up() const { return pos_ == len_; }
  // A refill; false when it delivers nothing.
  bool refill() {
    // A text of exactly 16384 bytes fills its chunk and leaves at_end_ false until one more refill
    // finds n = 0. A text of 16385 bytes sets it on the second refill, which brings 1 byte.
    const size_t n = std::min<size_t>(kChunk, data_.size() - read_);
    chunk_ = data_.substr(read_, n);
    read_ += n;
    pos_ = 0;
    len_ = static_cast<int>(n);
    if (len_ < kChunk) at_end_ = true;
    return len_ > 0;
  }
  int get() {
    if (used_up() && (at_end_ || !refill())) return -1;
    // The cast keeps a byte of 0xFF at 255, distinct from the -1 that marks the end.
    return static_cast<unsigned char>(chunk_[pos_++]);
  }
  static bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

  // One word or line; -1 when the input is exhausted before anything is read.
  int gets(std::string &text, char *delimiter, bool append, bool line) {
    if (delimiter) *delimiter = 0;
    if (!append) text.clear();
    if (used_up() && (at_end_ || !refill())) return -1;
    for (;;) {
      // Input that runs out here, after the first check passed, ends the text without a delimiter.
      // That is no failure: the caller gets the length read so far.
      if (used_up() && (at_end_ || !refill())) break;
      int p = pos_;
      while (p < len_ && !(line ? chunk_[p] == '\n' : space(chunk_[p]))) p++;
      text.append(chunk_, pos_, p - pos_);
      if (p < len_) {
        if (delimiter) *delimiter = chunk_[p];
        pos_ = p + 1;
        break;
      }
      pos_ = len_;
    }
    // When appending, the size counts earlier lines too: "ACGT" plus a line "GG\r" loses its '\r',
    // while a text that is only "\r" keeps it.
    if (line && text.size() >= 2 && text.back() == '\r') text.pop_back();
    return static_cast<int>(text.size());
  }

  bool next(Record &r) {
    // pending_ is set when the previous sequence ended at a header character, which is already
    // consumed. Searching again would skip that record.
    if (!pending_) {
      int c;
      do {
        c = get();
        if (c < 0) return false;
      } while (c != '>' && c != '@');
      pending_ = static_cast<char>(c);
    }
    r.seq.clear();
    r.extra.clear();
    char delimiter;
    if (gets(r.name, &delimiter, false, false) < 0) return false;
    // A name ended by '\n' has no header remainder, and reading on would take the first sequence
    // line.
    if (delimiter != '\n') gets(r.extra, nullptr, true, true);
    int stop = -1;
    for (;;) {
      const int x = get();
      if (x < 0) break;
      if (x == '\n') continue;
      // Only the first byte of a line is tested, so these characters further inside a line stay
      // part of the sequence.
      if (x == '+' || x == '>' || x == '@') {
        stop = x;
        break;
      }
      r.seq += static_cast<char>(x);
      gets(r.seq, nullptr, true, true);
    }
    if (stop == '>' || stop == '@') pending_ = static_cast<char>(stop);
    if (stop == '+') {
      for (int c = get(); c >= 0 && c != '\n'; c = get()) {
      }
      // Quality ends by length, since its lines may begin with '@' or '>'. One line is tried even
      // for an empty sequence, and the header remainder already in r.extra counts towards the
      // length.
      while (gets(r.extra, nullptr, true, true) >= 0 && r.extra.size() < r.seq.size()) {
      }
      pending_ = 0;
    }
    return true;
  }

  std::string data_, chunk_;
  size_t read_ = 0;
  int pos_ = 0, len_ = 0;
  bool at_end_ = false;
  char pending_ = 0;
};

std::string random_text(std::mt19937 &gen) {
  auto below = [&](int n) { return static_cast<int>(gen() % static_cast<unsigned>(n)); };
  auto pick = [&](const char *set) { return set[below(static_cast<int>(strlen(set)))]; };
  const std::string eol = below(3) == 0 ? "\r\n" : "\n";
  std::string t;
  for (int records = below(6); records > 0; records--) {
    const bool fastq = below(2) == 0;
    t += fastq ? '@' : '>';
    for (int n = below(5); n > 0; n--) t += pick("ab1>@+");
    if (below(3) == 0) t += std::string(1, pick(" \t\r")) + "comment x";
    t += eol;
    std::string seq;
    for (int lines = below(4); lines > 0; lines--) {
      std::string line;
      for (int n = below(12); n > 0; n--) line += pick("ACGTNacgt>@+");
      // A line starting with one of these would end the sequence early, and seq would no longer
      // give the right quality length.
      if (!line.empty() && strchr("+>@", line[0])) line[0] = 'A';
      seq += line;
      t += line + eol;
      if (below(5) == 0) t += eol;
    }
    if (fastq || below(10) == 0) {
      t += "+";
      if (below(3) == 0) t += "r1";
      t += eol;
      std::string quality;
      for (size_t n = 0; n < seq.size(); n++) quality += pick("I@>+#!");
      if (below(3) == 0 && quality.size() > 1) {
        t += quality.substr(0, quality.size() / 2) + eol + quality.substr(quality.size() / 2) + eol;
      } else {
        t += quality + eol;
      }
      if (below(6) == 0) t += "junk";  // skipped by the search for the next header
    }
  }
  if (below(4) == 0) t += pick(">@");
  if (below(4) == 0 && !t.empty() && t.back() == '\n') t.pop_back();
  return t;
}

TEST(BankReference, RandomTextsAndChunkBoundaries) {
  std::mt19937 gen(7);
  for (int round = 0; round < 600; round++) {
    std::string text = random_text(gen);
    if (round % 2) {
      // A long first record puts the end of the file a few bytes around a
      // chunk boundary.
      const long target = 16384L * (1 + round % 3) + static_cast<long>(gen() % 9) - 4;
      // The 4 bytes are ">L\n" and the line feed after the fill. With target 16380 and a text of
      // 100 bytes, fill is 16276 and the file has 3 + 16276 + 1 + 100 = 16380 bytes.
      const long fill = target - static_cast<long>(text.size()) - 4;
      if (fill > 0) text = ">L\n" + std::string(fill, 'C') + "\n" + text;
    }
    TempFile file(text);
    std::vector<char *> names{const_cast<char *>(file.path())};
    captured_output said(stdout);
    Bank bank(names.data(), 1);
    EXPECT_EQ(said.take(), "");
    std::vector<Record> got;
    char *seq, *name;
    int len, name_len;
    // Each record is copied by its length before the next call, which may overwrite the buffers.
    while (bank.get_next_seq_from_file(&seq, &name, &len, &name_len, 0))
      got.push_back({std::string(name, name_len), std::string(seq, len),
                     std::string(bank.extra_text.chars ? bank.extra_text.chars : "", bank.extra_text.len)});
    EXPECT_FALSE(bank.get_next_seq_from_file(&seq, &name, &len, &name_len, 0));
    SCOPED_TRACE("round " + std::to_string(round) + " size " + std::to_string(text.size()));
    const std::vector<Record> want = ReferenceParser(text).all();
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i], want[i]) << "record " << i;
    if (HasFailure()) return;
  }
}

}  // namespace
