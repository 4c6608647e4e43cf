#include "result_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "run_summary.h"
#include "starter_fixture.h"

namespace {

// Runs a writer into a temporary stream and returns its text.
template <typename Write>
std::string text_of(Write write) {
  FILE *f = tmpfile();
  write(f);
  std::string out;
  rewind(f);
  for (int c; (c = fgetc(f)) != EOF;) out += static_cast<char>(c);
  fclose(f);
  return out;
}

// Field `column` (from 0) of row `row` (from 0, after the header).
std::string field(const std::string &table, int row, int column) {
  size_t at = table.find('\n');
  for (int r = 0; r < row; r++) at = table.find('\n', at + 1);
  std::string line = table.substr(at + 1, table.find('\n', at + 1) - at - 1);
  for (int c = 0; c < column; c++) line.erase(0, line.find('\t') + 1);
  return line.substr(0, line.find('\t'));
}

TEST(ResultTable, FieldsStayInTheirColumns) {
  starter_fixture records(2);
  // A bubble with a tab in its header, read by set 1 only; a second one
  // without any read, whose rank is undefined.
  starter *p1 = records.add("b0\tup", "ACGTA", "", "");
  starter *p2 = records.add("b0 lo", "ACTTA", "", "");
  p1->number_mapped_reads[0] = 7;
  p1->central_reads[0] = 2;
  p2->number_mapped_reads[0] = 3;
  p1->read_coherent[0] = p2->read_coherent[0] = 1;
  records.add("b1", "AAAAA", "", "");
  records.add("b1", "AAAAC", "", "");
  const read_set_label sets[] = {{"one\tset.fa", "one"}, {"two.fa", "two"}};
  const std::string table = text_of([&](FILE *f) { write_result_table(f, records.all(), 2, 2, sets, 2, false); });
  int rows = 0, tabs = 0;
  for (char c : table) rows += c == '\n', tabs += c == '\t';
  EXPECT_EQ(rows, 1 + 2 * 2 * 2);
  EXPECT_EQ(tabs, 12 * rows);  // thirteen columns on every line
  EXPECT_EQ(field(table, 0, 1), "b0");       // event name: the first word
  EXPECT_EQ(field(table, 0, 3), "b0 up");    // the tab became a blank
  EXPECT_EQ(field(table, 0, 5), "one");
  EXPECT_EQ(field(table, 0, 6), "one set.fa");
  EXPECT_EQ(field(table, 1, 5), "two");
  EXPECT_EQ(field(table, 0, 7), "7");
  EXPECT_EQ(field(table, 0, 8), "2");
  EXPECT_EQ(field(table, 0, 10), "");        // no qualities
  EXPECT_EQ(field(table, 0, 11), "0");       // set 2 read nothing: rank 0
  EXPECT_EQ(field(table, 0, 12), "1");
  EXPECT_EQ(field(table, 4, 11), "");        // no read at all: no rank
  EXPECT_EQ(field(table, 4, 12), "0");
}

TEST(ResultTable, RankInFullPrecision) {
  starter_fixture records(2);
  starter *p1 = records.add("b", "ACGTA", "", "");
  starter *p2 = records.add("b", "ACTTA", "", "");
  p1->number_mapped_reads[0] = 6, p1->number_mapped_reads[1] = 4;
  p2->number_mapped_reads[0] = 11;
  const read_set_label sets[] = {{"a.fa", "a"}, {"b.fa", "b"}};
  const std::string table = text_of([&](FILE *f) { write_result_table(f, records.all(), 1, 2, sets, 2, false); });
  EXPECT_EQ(field(table, 0, 11), "0.508747041");  // the line results round it to 0.50875
}

TEST(RunSummary, MultiqcKeysAreQuotedAndEscaped) {
  starter_fixture records(1);
  records.add("s", "ACGTA");
  const read_set_label sets[] = {{"dir/say \"hi\".fa", "say \"hi\""}};
  read_set_tally tally{10, 4};
  const run_figures run{records.all(), 1, 1, sets, 1, &tally, multiqc_sections_of("verilap", "runs/a \"b\".tsv")};
  const std::string reads = text_of([&](FILE *f) { write_multiqc_reads(f, run); });
  EXPECT_NE(reads.find("  \"say \\\"hi\\\"\":\n    accepted: 4\n    not_accepted: 6\n"), std::string::npos) << reads;
  // The section is the summary's own: its id and title come from its path.
  EXPECT_EQ(reads.substr(0, reads.find("parent_description")),
            "id: \"verilap_runs_a__b__reads\"\nparent_id: \"verilap_runs_a__b_\"\n"
            "parent_name: \"verilap runs/a \\\"b\\\"\"\n");
  EXPECT_NE(reads.find("  id: \"verilap_runs_a__b__reads_plot\"\n  title: \"verilap runs/a \\\"b\\\": Reads\"\n"),
            std::string::npos)
      << reads;
  const std::string summary = text_of([&](FILE *f) { write_run_summary(f, run); });
  EXPECT_EQ(summary,
            "read_set\tsample\tread_file\treads_read\treads_accepted\tevents\tevents_coherent\n"
            "1\tsay \"hi\"\tdir/say \"hi\".fa\t10\t4\t1\t0\n");
}

}  // namespace
