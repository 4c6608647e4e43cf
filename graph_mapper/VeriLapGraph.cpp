// verilap_graph: maps reads onto a de Bruijn graph and writes the graph back
// with its coverage (coverage mode) or pruned and compacted (modify mode).
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Bank.h"
#include "DeBruijnGraph.h"
#include "GraphSummary.h"
#include "Loader.h"
#include "ReadMapper.h"
#include "fatal.h"
#include "nucleotide.h"
#include "report_text.h"
#include "seed_index.h"

namespace {

const char *const version = "1.0.0 Beta";

[[noreturn]] void print_usage_and_exit(const char *name) {
  fprintf(stderr, "NAME\n%s, version %s\n", name, version);
  fprintf(stderr, "\t -h prints this message and exit\n");
  fprintf(stderr,
          "\nUSAGE\n%s input_graph <readsC1.fasta/fastq[.gz]> [<readsC2.fasta/fastq[.gz]> [<readsC3.fasta/fastq[.gz] ...] "
          "-M -t type [-k value] [-c min_coverage] [-d max_substitutions] [-o name] [-h] \n",
          name);
  fprintf(stderr, "\nDESCRIPTION\n");
  fprintf(stderr, "%s maps the provided reads on the graph\n", name);
  fprintf(stderr, "With option \"-t coverage\": outputs an equivalent graph removing uncovered edges and adding:\n");
  fprintf(stderr, "\t for each node: the coverage per sample and per position\n");
  fprintf(stderr, "\t for each edge: the number of mapped reads per sample using this edge\n");
  fprintf(stderr, "With option \"-t modify\": outputs the same simplified graph:\n");
  fprintf(stderr, "\t removing low covered edges and nodes (less that min_coverage)\n");
  fprintf(stderr, "\t then phasing simple non branching paths\n");
  fprintf(stderr,
          "If -M option is specified, the input is considered as a Fanbrook output - thus composed of multiple "
          "independant graphes\n");
  fprintf(stderr, "\nMANDATORY\n");
  fprintf(stderr, "\t -t <type> \n");
  fprintf(stderr, "\t\t \"c\" \"coverage\" \n");
  fprintf(stderr, "\t\t \"m\" \"modify\" \n");
  fprintf(stderr, "\nOPTIONS\n");
  fprintf(stderr, "-M: the input is considered as a Fanbrook output\n");
  fprintf(stderr, "\t -o file_name: write obtained graph. Default: standard output \n");
  fprintf(stderr, "\t -k size_seed: will use seeds of length size_seed. Default: 25.\n");
  fprintf(stderr,
          "\t -c min_coverage: Will consider an edge as coherent if coverage (number of reads from all sets using this "
          "edge) is at least min_coverage. Default: 2 \n");
  fprintf(stderr,
          "\t -d max_substitutions: Will map a read on the graph with at most max_substitutions substitutions. "
          "Default: 1 \n");
  fatal_exit(0);
}

// "+": parsing stops at the first argument that is not an option; "-:"
// takes "--word" as the option '-' with the value "word".
const char *const option_letters = "+hqd:c:k:o:t:M-:";

// Word options that take the next argument as their value.
bool word_takes_value(const char *word) { return strcmp(word, "summary") == 0; }

// Whether -q is among the options. It must act before anything is printed,
// and the read bank, made before the options are read, may announce a list
// file.
bool quiet_asked(int argc, char **argv, int first_option) {
  opterr = 0;
  optind = first_option;
  bool quiet = false;
  for (int c; (c = getopt(argc, argv, option_letters)) != -1;) {
    if (c == 'q') quiet = true;
    if (c == '-' && word_takes_value(optarg) && optind < argc) optind++;
  }
  opterr = 1;
  return quiet;
}

// The per graph and read set table, then its MultiQC files beside it.
void write_summaries(const char *path, const std::vector<graph_read_set_figures> &figures, const Bank &bank) {
  std::vector<char *> read_files;
  for (int j = 0; j < bank.nb_files; j++) read_files.push_back(bank.files[j].path);
  using writer = void (*)(FILE *, const std::vector<graph_read_set_figures> &, char *const *);
  const struct {
    const char *suffix;
    writer write;
  } files[] = {{nullptr, write_graph_summary},
               {"_verilap_graph_mqc.yaml", write_graph_multiqc_table},
               {"_verilap_graph_reads_mqc.yaml", write_graph_multiqc_reads}};
  for (const auto &f : files) {
    const std::string name = f.suffix ? multiqc_file_name(path, f.suffix) : path;
    FILE *out = fopen(name.c_str(), "w");
    if (!out) fatal(1, "Cannot open the summary file %s for writing; exit\n", name.c_str());
    f.write(out, figures, read_files.data());
    if (ferror(out) | fclose(out)) fatal(1, "Error while writing the summary file %s; exit\n", name.c_str());
  }
}

const char *was_were(int n) { return n > 1 ? "were" : "was"; }

bool same_file(const char *a, const char *b) {
  struct stat sa, sb;
  return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

int main(int argc, char **argv) {
  setvbuf(stdout, nullptr, _IONBF, 0);
  size_seeds = 25;
  const char *name = argv[0];
  if (argc < 3 || argv[2][0] == '-') print_usage_and_exit(name);

  const char *graph_path = argv[1];
  int first_option = 2;
  while (first_option < argc && argv[first_option][0] != '-') first_option++;
  const int nb_read_files = first_option - 2;
  // -q: standard output carries the graph alone; the progress and option
  // text, and the messages that go with it, move to standard error.
  const bool quiet = quiet_asked(argc, argv, first_option);
  const int graph_fd = quiet ? dup(STDOUT_FILENO) : STDOUT_FILENO;
  if (quiet && (graph_fd < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0))
    fatal(1, "Cannot set standard output apart for the graph; exit\n");
  // A single list file names the read sets: their number is the bank's.
  Bank bank(argv + 2, nb_read_files);
  const int nb_read_sets = bank.nb_files;

  bool modify = false, type_given = false, multi = false;
  int min_coverage = 2, max_substitutions = 1;
  const char *output_path = nullptr;
  const char *summary_path = nullptr;
  optind = first_option;
  int c;
  while ((c = getopt(argc, argv, option_letters)) != -1) {
    switch (c) {
      case 't':
        type_given = true;
        if (!strcmp(optarg, "m") || !strcmp(optarg, "modify")) {
          modify = true;
          printf("%s will modify the graph\n", name);
        } else if (!strcmp(optarg, "c") || !strcmp(optarg, "coverage")) {
          modify = false;
          printf("%s will compute the coverage of the graph\n", name);
        }
        break;
      case 'M':
        multi = true;
        printf("-M option caught: The input graph is considered as generated by Fanbrook\n");
        break;
      case 'c':
        min_coverage = atoi(optarg);
        if (min_coverage <= 0) min_coverage = 1;
        printf(" Will consider an edge as coherent if coverage (number of reads from all sets using this edge) is at "
               "least %d.\n",
               min_coverage);
        break;
      case 'd':
        max_substitutions = atoi(optarg);
        if (max_substitutions < 0) max_substitutions = 0;
        printf(" Will map a read on the graph with at most %d substitutions.\n", max_substitutions);
        break;
      case 'k': {
        const int k = atoi(optarg);
        if (k < 5) {
          fprintf(stderr, "%d too small to be used as seed length. quorvin continues with seeds of length 5\n", k);
          size_seeds = 5;
        } else if (k & 1) {
          size_seeds = k;
          printf(" Will use seeds of length %d\n", size_seeds);
        } else {
          size_seeds = k - 1;
          printf("Need odd kmer size to avoid palindromes. I've set kmer size to %d.\n", size_seeds);
        }
        break;
      }
      case 'o': output_path = optarg; break;
      case 'q': break;  // applied before the bank was made
      case '-':
        if (!strcmp(optarg, "version")) {
          printf("veriLap graph version %s\n", version);
          fatal_exit(0);
        }
        if (word_takes_value(optarg)) {
          if (optind >= argc) {
            fprintf(stderr, "%s: option '--%s' requires an argument\n", name, optarg);
            print_usage_and_exit(name);
          }
          summary_path = argv[optind++];
          printf(" Will output the mapping summary in file: %s\n", summary_path);
          break;
        }
        printf(" what next ? %s\n", optarg);
        break;
      default: print_usage_and_exit(name);  // -h, an unknown letter, a missing value
    }
  }
  if (!type_given) {
    fprintf(stderr, "Error, -t is mandatory, please chose between \"modify\" or \"coverage\"\n");
    print_usage_and_exit(name);
  }
  // The multi-graph writer reads the graph file again while writing: opening
  // it as the output would empty it first.
  if (multi && output_path && same_file(graph_path, output_path))
    fatal(1, "The result cannot be written over the input graph file %s with -M; exit\n", output_path);

  init_static_variables(true);
  set_seed_info_settings();
  printf("load graph(s)...");
  std::vector<DBG *> graphs;
  if (multi)
    graphs = load_fanbrook_json(graph_path);
  else
    graphs.push_back(load_json(graph_path));

  std::vector<graph_read_set_figures> figures;
  std::vector<read_set_counts> per_set;
  for (size_t k = 0; k < graphs.size(); k++) {
    DBG *graph = graphs[k];
    printf("graph %d...", static_cast<int>(k));
    graph->alloc_coverage_quality(nb_read_sets);
    graph->max_substitutions = max_substitutions;
    printf(" checked...");
    graph->depth_first_check();
    printf(" indexed\n");
    graph->index_nodes();
    bank.rewind_all();
    printf("Mapping the reads... \n");
    per_set.assign(static_cast<size_t>(nb_read_sets), read_set_counts());
    const long mapped = map_reads(&bank, graph, per_set.data());
    printf("done, %ld reads were mapped with a unique best match\n", mapped);
    if (summary_path) add_graph_figures(*graph, static_cast<int>(k), per_set.data(), nb_read_sets, figures);
    if (modify) {
      printf("Remove uncovered edges... ");
      int n = graph->remove_uncovered_edges(min_coverage, nb_read_sets);
      printf("done, %d edge(s) covered with less than %d reads were removed\n", n, min_coverage);
      printf("Remove uncovered nodes... ");
      n = graph->remove_uncovered_nodes(min_coverage, nb_read_sets);
      printf("done, %d nodes(s) on which all positions are covered with less than %d reads %s removed\n", n,
             min_coverage, was_were(n));
      printf("Simplify simple paths... ");
      n = graph->simplify_simple_paths_couples();
      printf("done, %d nodes couple%s merged: into [==]  \n", n, n > 1 ? "s [=]->[=] were" : " [=]->[=] was");
      printf("Remove unreachable nodes... ");
      n = graph->depth_first_clean();
      printf("done, %d unreachable nodes(s)  %s removed\n", n, was_were(n));
    }
  }

  printf("Write the obtained graph%s... \n", multi && graphs.size() > 1 ? "s" : "");
  FILE *out;
  if (output_path) {
    out = fopen(output_path, "w");
    if (!out) fatal(1, "Cannot open the output file %s for writing; exit\n", output_path);
  } else {
    // Standard output is unbuffered; the graph text goes through a buffered
    // stream on the same descriptor, flushed before anything else is printed.
    const int fd = dup(graph_fd);
    out = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (!out && quiet) fatal(1, "Error while writing the result graph to standard output; exit\n");
    if (!out) out = stdout;
  }
  if (multi) {
    DBG::output_graphs(graph_path, out, nb_read_sets, !modify, graphs);
  } else {
    int edge_counter = 0;
    graphs[0]->output_graph(out, nb_read_sets, edge_counter, !modify, true);
  }
  const bool write_failed = out != stdout && (ferror(out) | fclose(out));
  if (write_failed && output_path) fatal(1, "Error while writing the output file %s; exit\n", output_path);
  if (write_failed) fatal(1, "Error while writing the result graph to standard output; exit\n");
  if (summary_path) write_summaries(summary_path, figures, bank);
  if (output_path)
    printf("All done, result graph is in file %s - good bye\n", output_path);
  else
    printf("All done, good bye\n");
  return 0;
}
