/*
 * Turns the paths, held in one flat array where each event takes consecutive entries, into the two
 * result streams. The print_results functions and print_generic_results differ only in the paths
 * per event, the record printer they hand to print_events and the summary line. print_events walks
 * the events, picks the stream and passes the printer the index of the event's first path. With
 * qualities on, settle_quality_figures has to run before any printer, since print_fields only
 * reads the stored figures.
 */
#include "result_writer.h"

#include <vector>

#include "event_figures.h"
#include "nucleotide.h"

namespace {

// "C<j>_<count>|" per read set, then with qualities "Q<j>_<value>|".
void print_fields(FILE *out, const starter *path, int number_of_read_sets, bool quality) {
  for (int s = 0; s < number_of_read_sets; s++) fprintf(out, "C%d_%d|", s + 1, path->number_mapped_reads[s]);
  if (!quality) return;
  for (int s = 0; s < number_of_read_sets; s++)
    fprintf(out, "Q%d_%d|", s + 1, path->quality_figures[s]);
}

// Writes every event to its stream; returns the number of coherent events.
int print_events(FILE *coherent_out, FILE *uncoherent_out, starter **all_starters, int number_of_read_sets,
                 int number_of_events, record_form form, int paths_per_event,
                 void (*print_event)(FILE *, starter **, int, int, record_form)) {
  int coherent = 0;
  for (int e = 0; e < number_of_events; e++) {
    // Event 3 of a run with 2 paths per event starts at path 6. The coherence test takes a pointer
    // moved to that path, the printer the whole array and the index.
    const int first = e * paths_per_event;
    const bool ok = event_coherent(all_starters + first, paths_per_event, number_of_read_sets);
    if (ok) coherent++;
    print_event(ok ? coherent_out : uncoherent_out, all_starters, first, number_of_read_sets, form);
  }
  return coherent;
}

}  // namespace

void settle_quality_figures(starter **all_starters, int number_of_fragments, int number_of_read_sets, bool bubbles,
                            int k) {
  for (int f = 0; f < number_of_fragments; f++) {
    starter *path = all_starters[f];
    // Each path's quality_figures needs room for number_of_read_sets values; k matters only when
    // the paths are not bubbles.
    for (int s = 0; s < number_of_read_sets; s++)
      path->quality_figures[s] = bubbles ? central_quality(path, s) : summed_quality(path, s, k);
  }
}

void print_couple_i(FILE *out, starter **all_starters, int first, int number_of_read_sets, record_form form) {
  const starter *p1 = all_starters[first], *p2 = all_starters[first + 1];
  // The FASTA shape returns before the rank is computed, so these records carry none, unlike those
  // of print_quadruplet_i.
  if (form.standard_fasta) {
    for (const starter *p : {p1, p2}) {
      fprintf(out, ">%s%s|", "", p->comment);
      print_fields(out, p, number_of_read_sets, form.quality);
      fprintf(out, "\n%s%s%s\n", p->left_extension, p->sequence, p->right_extension);
    }
    return;
  }
  std::vector<int32_t> rows;
  const double rank = event_rank(all_starters + first, 2, number_of_read_sets, rows);
  // The line opens with the rank in six decimals, while the fields of each path repeat it in five:
  // 0.5 gives 0.500000 here and rank_0.50000 below.
  fprintf(out, "%2f ", rank);
  for (const starter *p : {p1, p2}) {
    fprintf(out, ">%s%s|", "", p->comment);
    print_fields(out, p, number_of_read_sets, form.quality);
    fprintf(out, "rank_%.5f;%s%s%s", rank, p->left_extension, p->sequence, p->right_extension);
    // The semicolon after the first path and the line feed after the second keep both paths on one
    // line.
    fputc(p == p1 ? ';' : '\n', out);
  }
}

void print_quadruplet_i(FILE *out, starter **all_starters, int first, int number_of_read_sets, record_form form) {
  starter **paths = all_starters + first;
  std::vector<int32_t> rows;
  const double rank = event_rank(paths, 4, number_of_read_sets, rows);
  // The rank belongs to the whole event, so all four records repeat the same value. Only the
  // sequence is written, without the extensions that print_couple_i adds around it.
  for (int i = 0; i < 4; i++) {
    fprintf(out, ">%s|", paths[i]->comment);
    print_fields(out, paths[i], number_of_read_sets, form.quality);
    if (form.standard_fasta)
      fprintf(out, "rank_%.5f\n%s\n", rank, paths[i]->sequence);
    else
      fprintf(out, "rank_%.5f;%s%c", rank, paths[i]->sequence, i < 3 ? ';' : '\n');
  }
}

void print_sequence_i(FILE *out, starter **all_starters, int first, int number_of_read_sets, record_form form) {
  const starter *p = all_starters[first];
  fprintf(out, ">%s|", p->comment);
  print_fields(out, p, number_of_read_sets, form.quality);
  // The fields already end with '|', so the one-line form reads "|;" before the sequence, and the
  // FASTA form breaks the line there instead.
  fprintf(out, "%s%s\n", form.standard_fasta ? "\n" : ";", p->sequence);
}

void print_results_2_paths_per_event(FILE *coherent_out, FILE *uncoherent_out, starter **all_starters,
                                     int number_of_read_sets, int number_of_events, record_form form) {
  const int coherent = print_events(coherent_out, uncoherent_out, all_starters, number_of_read_sets,
                                    number_of_events, form, 2, print_couple_i);
  printf("Among %d bubbles: %d are read coherent\n", number_of_events, coherent);
}

void print_results_invs(FILE *coherent_out, FILE *uncoherent_out, starter **all_starters, int number_of_read_sets,
                        int number_of_events, record_form form) {
  const int coherent = print_events(coherent_out, uncoherent_out, all_starters, number_of_read_sets,
                                    number_of_events, form, 4, print_quadruplet_i);
  printf("Among %d inversions:\n\t%d read coherent and\n\t%d not read coherent\n", number_of_events, coherent,
         number_of_events - coherent);
}

void print_generic_results(FILE *coherent_out, FILE *uncoherent_out, starter **all_starters,
                           int number_of_read_sets, int number_of_events, record_form form) {
  const int coherent = print_events(coherent_out, uncoherent_out, all_starters, number_of_read_sets,
                                    number_of_events, form, 1, print_sequence_i);
  printf("Among %d sequences:\n\t%d read coherent and\n\t%d not read coherent\n", number_of_events, coherent,
         number_of_events - coherent);
}
