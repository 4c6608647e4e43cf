/*
 * Reports a finished run, as a tab-separated table and as YAML content for MultiQC. The writers
 * only read run_figures: read counts come from the tallies, while coherent_events recounts the
 * events from the paths for each row that shows them. Each MultiQC writer calls write_section_head
 * first, then adds the settings of its plot, and ends with the data block, keyed by sample or by
 * rank bin.
 */
#include "run_summary.h"

#include <cmath>
#include <vector>

#include "event_figures.h"
#include "report_text.h"

namespace {

// Counts against read set s alone, which is stricter than the split of the result streams. An
// event with one path coherent only in set 1 and the other only in set 2 goes to the coherent
// stream, yet counts for neither set here.
int coherent_events(const run_figures &run, int s) {
  int coherent = 0;
  for (int e = 0; e < run.number_of_events; e++)
    coherent += event_coherent_with(run.all_starters + static_cast<size_t>(e) * run.paths_per_event,
                                    run.paths_per_event, s);
  return coherent;
}

// MultiQC names a sample after its key: the read set's name.
void write_sample_key(FILE *out, const run_figures &run, int s) {
  // Two spaces place the key under "data:", and the callers indent its figures by four. Names must
  // differ between read sets, because a YAML mapping cannot hold the same key twice.
  fputs("  ", out);
  write_yaml_string(out, run.read_sets[s].name.c_str());
  fputs(":\n", out);
}

void write_section_head(FILE *out, const run_figures &run, const char *id, const char *name,
                        const char *description, const char *plot_type) {
  write_multiqc_head(out, run.sections, "Read coherence of the checked sequences with each read set.", id, name,
                     description, plot_type);
}

}  // namespace

void write_run_summary(FILE *out, const run_figures &run) {
  fputs("read_set\tsample\tread_file\treads_read\treads_accepted\tevents\tevents_coherent\n", out);
  for (int s = 0; s < run.number_of_read_sets; s++) {
    fprintf(out, "%d\t", s + 1);
    write_table_field(out, run.read_sets[s].name.c_str());
    fputc('\t', out);
    write_table_field(out, run.read_sets[s].file.c_str());
    fprintf(out, "\t%lld\t%lld\t%d\t%d\n", run.tallies[s].reads_read, run.tallies[s].reads_accepted,
            run.number_of_events, coherent_events(run, s));
  }
}

void write_multiqc_table(FILE *out, const run_figures &run) {
  write_section_head(out, run, "read_sets", "Read sets",
                     "Reads of each read set, reads accepted on at least one sequence, and events whose paths are "
                     "all read-coherent with the read set.",
                     "table");
  // The keys under "headers:" must match the field names written in the data rows below, as
  // MultiQC ties a column's title and format to its data by that key.
  fputs("headers:\n"
        "  reads_read: {title: \"Reads\", description: \"Reads read\", format: \"{:,.0f}\"}\n"
        "  reads_accepted: {title: \"Accepted\", description: \"Reads accepted on at least one sequence\", "
        "format: \"{:,.0f}\"}\n"
        "  events: {title: \"Events\", description: \"Events checked\", format: \"{:,.0f}\"}\n"
        "  events_coherent: {title: \"Coherent\", description: \"Events read-coherent with the read set\", "
        "format: \"{:,.0f}\"}\n"
        "data:\n",
        out);
  for (int s = 0; s < run.number_of_read_sets; s++) {
    write_sample_key(out, run, s);
    fprintf(out, "    reads_read: %lld\n    reads_accepted: %lld\n    events: %d\n    events_coherent: %d\n",
            run.tallies[s].reads_read, run.tallies[s].reads_accepted, run.number_of_events,
            coherent_events(run, s));
  }
}

void write_multiqc_reads(FILE *out, const run_figures &run) {
  write_section_head(out, run, "reads", "Reads", "Reads of each read set accepted on at least one sequence, or not.",
                     "bargraph");
  fputs("  ylab: \"Reads\"\n"
        "categories:\n"
        "  accepted: {name: \"Accepted\", color: \"#2b8cbe\"}\n"
        "  not_accepted: {name: \"Not accepted\", color: \"#bdbdbd\"}\n"
        "data:\n",
        out);
  for (int s = 0; s < run.number_of_read_sets; s++) {
    write_sample_key(out, run, s);
    // The two parts add up to the reads read: 1000 read and 300 accepted give 300 and 700.
    fprintf(out, "    accepted: %lld\n    not_accepted: %lld\n", run.tallies[s].reads_accepted,
            run.tallies[s].reads_read - run.tallies[s].reads_accepted);
  }
}

void write_multiqc_ranks(FILE *out, const run_figures &run) {
  write_section_head(out, run, "ranks", "Event ranks",
                     "Events by rank (how unevenly the reads of the alleles spread over the read sets), in bins "
                     "of 0.1; events without any read have no rank.",
                     "bargraph");
  fputs("  ylab: \"Events\"\n"
        "  tt_percentages: false\n"
        "categories:\n"
        "  events: {name: \"Events\"}\n"
        "data:\n",
        out);
  int bins[11] = {0};  // ten bins of 0.1, then the undefined ranks
  std::vector<int32_t> rows;
  for (int e = 0; e < run.number_of_events; e++) {
    const float rank = event_rank(run.all_starters + static_cast<size_t>(e) * run.paths_per_event,
                                  run.paths_per_event, run.number_of_read_sets, rows);
    // NaN has to be tested first: it fails every comparison, and converting it to int is
    // undefined. Otherwise 0.37 goes to bin 3, and 1 is held in bin 9 instead of reaching the slot
    // of undefined ranks.
    if (std::isnan(rank)) bins[10]++;
    else bins[rank >= 1 ? 9 : rank <= 0 ? 0 : static_cast<int>(rank * 10)]++;
  }
  // Empty bins are written too, so the plot keeps the same ten ranges for every run.
  for (int b = 0; b < 10; b++)
    fprintf(out, "  \"rank %.1f-%.1f\":\n    events: %d\n", b / 10.0, (b + 1) / 10.0, bins[b]);
  fprintf(out, "  \"rank undefined\":\n    events: %d\n", bins[10]);
}
