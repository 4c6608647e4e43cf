// The file to check read through the core reader (one pass, blocks of any
// size) against the line reader it replaced (tests/checker/reference_file_to_check.h:
// a counting pass, a rewind, one record per call), on random texts of both
// formats, well formed or not, plain and gzip, damaged or not: the same
// count, the same records and comments, the same message and status.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "checker_test_files.h"
#include "file_to_check.h"
#include "gzip_text.h"
#include "reference_file_to_check.h"
#include "starter_index.h"
#include "test_output.h"

namespace {

// The fields of a fragment record that the reading sets.
std::string describe(const char *sequence, const char *left, const char *right, const char *comment) {
  std::string text = "[" + std::string(sequence) + "|";
  text += left ? std::string("<") + left + ">" : "-";
  text += right ? std::string("<") + right + ">" : "-";
  return text + "|" + comment + "]\n";
}

// The reading as the checker did it: count, then the records of whole events.
step_output reference_reading(const std::string &path, bool central, int per_event) {
  using namespace reference;
  std::string transcript;
  step_output out = run_captured([&] {
    input_file *handle = open_input(path.c_str());
    if (!handle) fatal(1, "cannot open file %s, exit\n", path.c_str());
    text_buffer line = allocate_text_buffer(line_buffer_size, "line");
    const int count = number_of_sequences_in_file(handle, path.c_str(), line);
    transcript += "count " + std::to_string(count) + "\n";
    text_buffer sequence = allocate_text_buffer(sequence_buffer_size, "temp_fragment");
    text_buffer comment = allocate_text_buffer(comment_buffer_size, "temp_fragment2");
    const int fragments = count / per_event * per_event;
    for (int f = 0; f < fragments; f++) {
      const int length =
          get_next_sequence_and_comments_for_starters(handle, path.c_str(), sequence, comment, central, line);
      if (length <= 0) fatal(1, "file %s: no sequence could be read for record %d, exit\n", path.c_str(), f + 1);
      const std::string text(sequence.text, static_cast<size_t>(length));
      char *formatted = reference::format_comment(comment.text);
      if (central) {
        // The upper-case letters, and the lower-case runs at both ends.
        std::string upper;
        for (char c : text)
          if (c >= 'A' && c <= 'Z') upper += c;
        size_t lead = 0, tail = text.size();
        while (lead < text.size() && text[lead] >= 'a' && text[lead] <= 'z') lead++;
        while (tail > 0 && text[tail - 1] >= 'a' && text[tail - 1] <= 'z') tail--;
        transcript += describe(upper.c_str(), text.substr(0, lead).c_str(), text.substr(tail).c_str(), formatted);
      } else {
        transcript += describe(text.c_str(), nullptr, nullptr, formatted);
      }
      free(formatted);
    }
    free_text_buffer(line);
    free_text_buffer(sequence);
    free_text_buffer(comment);
    close_input(handle);
  });
  out.out = transcript;
  return out;
}

step_output core_reading(const std::string &path, bool central, int per_event, size_t block_bytes) {
  std::string transcript;
  step_output out = run_captured([&] {
    file_to_check file(path.c_str(), block_bytes);
    if (!file.open()) fatal(1, "cannot open file %s, exit\n", path.c_str());
    const int count = file.read(central);
    transcript += "count " + std::to_string(count) + "\n";
    const int fragments = count / per_event * per_event;
    for (int f = 0; f < fragments; f++) {
      starter *record = file.take(f);
      transcript += describe(record->sequence, record->left_extension, record->right_extension, record->comment);
      EXPECT_EQ(static_cast<size_t>(record->length), strlen(record->sequence));
      free_starter(record);
    }
  });
  out.out = transcript;
  return out;
}

// Random texts: records of both formats with their odd forms (header runs,
// empty and multi-line sequences, quality lines that begin with '@', lost or
// extra lines, blank lines, CR LF, CRs inside lines, NUL bytes, a first line
// of neither format, no final line feed).
std::string random_text(std::mt19937 &random) {
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto letters = [&](int n) {
    static const char alphabet[] = "ACGTACGTacgtNn";
    std::string s;
    for (int i = 0; i < n; i++) s += alphabet[pick(sizeof alphabet - 1)];
    return s;
  };
  auto quality = [&](int n) {
    static const char alphabet[] = "I5@>+#";
    std::string s;
    for (int i = 0; i < n; i++) s += alphabet[pick(sizeof alphabet - 1)];
    return s;
  };
  const bool fastq = pick(2) == 0;
  const bool crlf = pick(4) == 0;
  std::vector<std::string> lines;
  if (pick(12) == 0) lines.push_back(pick(2) ? "" : letters(1 + pick(5)));  // neither format
  const int records = pick(8);
  for (int r = 0; r < records; r++) {
    const std::string name = (pick(6) == 0 ? "" : "s" + std::to_string(r)) + (pick(4) == 0 ? " desc x=1" : "");
    const int length = pick(7) == 0 ? 0 : 1 + pick(12);
    const std::string seq = letters(length);
    if (!fastq) {
      lines.push_back(">" + name);
      if (pick(6) == 0) lines.push_back(">more");
      for (size_t at = 0; at < seq.size() || (at == 0 && pick(3) == 0);) {
        const size_t piece = 1 + static_cast<size_t>(pick(6));
        lines.push_back(seq.substr(at, piece));
        at += piece;
      }
      if (pick(10) == 0) lines.push_back("");
      if (pick(15) == 0) lines.push_back(pick(2) ? "@x" : "+");
    } else {
      lines.push_back("@" + name);
      if (pick(10) == 0) lines.push_back("@again");
      if (pick(20) != 0) lines.push_back(seq);
      if (pick(20) != 0) lines.push_back(pick(3) ? "+" : "+" + name);
      if (pick(20) != 0) lines.push_back(quality(pick(8) == 0 ? pick(5) : length));
      if (pick(12) == 0) lines.push_back(pick(2) ? "" : (pick(2) ? ">f" : letters(3)));
    }
  }
  if (pick(8) == 0) lines.push_back(pick(2) ? ">" : "@");
  std::string text;
  for (size_t i = 0; i < lines.size(); i++) {
    std::string line = lines[i];
    if (pick(40) == 0 && !line.empty()) line.insert(static_cast<size_t>(pick(static_cast<int>(line.size()))), "\r");
    if (pick(60) == 0) line.insert(static_cast<size_t>(pick(static_cast<int>(line.size()) + 1)), 1, '\0');
    text += line;
    if (i + 1 < lines.size() || pick(4) != 0) text += crlf ? "\r\n" : "\n";
  }
  if (pick(30) == 0) text = "\n" + text;
  return text;
}

// Random gzip damage: cut short, or a byte of the compressed data or of the
// trailer changed.
std::string damaged(std::string gz, std::mt19937 &random) {
  if (gz.size() < 20) return gz;
  if (random() % 2) {
    gz.resize(10 + random() % (gz.size() - 10));
  } else {
    gz[10 + random() % (gz.size() - 10)] ^= static_cast<char>(1 + random() % 255);
  }
  return gz;
}

TEST(FileToCheckReference, RandomFilesReadAsTheLineReaderReadThem) {
  std::mt19937 random(20261221);
  const size_t block_sizes[] = {1, 2, 3, 5, 8, 17, 64, 333, 4096, 1 << 20};
  int failures_seen = 0, stray_seen = 0;
  for (int round = 0; round < 3000; round++) {
    const std::string text = random_text(random);
    const int form = static_cast<int>(random() % 6);  // 0-3 plain, 4 gzip, 5 damaged gzip
    const std::string stored = form < 4 ? text : form == 4 ? gzip_text(text) : damaged(gzip_text(text), random);
    const std::string path = write_test_file(form < 4 ? "check.fa" : "check.fa.gz", stored);
    const bool central = random() % 3 == 0;
    const int per_event = 1 << (random() % 3);
    const size_t block = block_sizes[random() % (sizeof block_sizes / sizeof block_sizes[0])];
    const step_output expected = reference_reading(path, central, per_event);
    const step_output got = core_reading(path, central, per_event, block);
    SCOPED_TRACE(testing::PrintToString(text) + " form " + std::to_string(form) + " central " +
                 std::to_string(central) + " per event " + std::to_string(per_event) + " block " +
                 std::to_string(block));
    ASSERT_EQ(got.out, expected.out);
    ASSERT_EQ(got.err, expected.err);
    ASSERT_EQ(got.status, expected.status);
    failures_seen += expected.status != -1;
    stray_seen += expected.err.find("could not determine") != std::string::npos;
  }
  // The texts reach the failures as well as the whole readings.
  EXPECT_GT(failures_seen, 300);
  EXPECT_GT(stray_seen, 3);
}

}  // namespace
