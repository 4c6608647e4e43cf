/*
 * Writes the results as tab-separated text, one row for each event, path and read set, nested in
 * that order. The coherence and rank of an event are computed once from all its paths and repeated
 * on each of its rows. Figures that do not apply leave their cell empty but keep its tab, so every
 * row has the columns of the header.
 */
#include "result_table.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "event_figures.h"
#include "report_text.h"

void write_result_table(FILE *out, starter **all_starters, int number_of_events, int paths_per_event,
                        const read_set_label *read_sets, int number_of_read_sets, bool quality) {
  fputs("event\tevent_name\tpath\tpath_name\tread_set\tsample\tread_file\tmapped_reads\tcentral_reads\tread_coherent"
        "\tquality\trank\tevent_coherent\n",
        out);
  const bool bubbles = paths_per_event == 2, ranked = paths_per_event > 1;
  std::vector<int32_t> rows;
  std::string event_name;
  for (int e = 0; e < number_of_events; e++) {
    // The paths of an event are neighbours: with 2 per event, event index 3 starts at record 6.
    // The cast makes the product size_t, so it cannot overflow int.
    starter **paths = all_starters + static_cast<size_t>(e) * paths_per_event;
    const bool coherent = event_coherent(paths, paths_per_event, number_of_read_sets);
    // NAN stands for no rank, as for events of a single path, and gives an empty cell below.
    const double rank = ranked ? event_rank(paths, paths_per_event, number_of_read_sets, rows) : NAN;
    // The name ends at the first blank, tab or bar: "ev7|path1" gives "ev7".
    event_name.assign(paths[0]->comment, strcspn(paths[0]->comment, " \t|"));
    for (int p = 0; p < paths_per_event; p++)
      for (int s = 0; s < number_of_read_sets; s++) {
        const starter *path = paths[p];
        fprintf(out, "%d\t", e + 1);
        write_table_field(out, event_name.c_str());
        fprintf(out, "\t%d\t", p + 1);
        write_table_field(out, path->comment);
        fprintf(out, "\t%d\t", s + 1);
        write_table_field(out, read_sets[s].name.c_str());
        fputc('\t', out);
        write_table_field(out, read_sets[s].file.c_str());
        fprintf(out, "\t%d\t", path->number_mapped_reads[s]);
        if (bubbles) fprintf(out, "%d", path->central_reads[s]);
        fprintf(out, "\t%d\t", path->read_coherent[s] == 1 ? 1 : 0);
        if (quality) fprintf(out, "%d", path->quality_figures[s]);
        fputc('\t', out);
        if (!std::isnan(rank)) fprintf(out, "%.9g", rank);
        fprintf(out, "\t%d\n", coherent ? 1 : 0);
      }
  }
}
