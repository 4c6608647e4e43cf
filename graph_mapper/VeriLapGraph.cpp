// verilap_graph: maps reads onto a de Bruijn graph and writes the graph back
// with its coverage (coverage mode) or pruned and compacted (modify mode).
#include <fcntl.h>
#include <getopt.h>
#include <malloc.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <omp.h>

#include "CoverageCounters.h"
#include "DeBruijnGraph.h"
#include "GraphSummary.h"
#include "GraphIndex.h"
#include "GraphMessages.h"
#include "Loader.h"
#include "MappingPass.h"
#include "NodeTable.h"
#include "PartialCoverage.h"
#include "ReadMapper.h"
#include "ReadSets.h"
#include "fatal.h"
#include "nucleotide.h"
#include "partial_file.h"
#include "progress_line.h"
#include "output_file.h"
#include "project_version.h"
#include "report_text.h"
#include "read_set_names.h"
#include "seed_index.h"
#include "usage_errors.h"

namespace {

const char *const version = "1.0.0 Beta";

// The usage text, then the end of the run. Asked for (-h, --help), it goes
// to standard output with status 0; after a usage error, to standard error
// with status 1.
[[noreturn]] void print_usage_and_exit(const char *name, int status) {
  FILE *out = status == 0 ? stdout : stderr;
  fprintf(out, "NAME\n%s, version %s\n", name, version);
  fprintf(out, "\t -h prints this message and exit\n");
  fprintf(out,
          "\nUSAGE\n%s input_graph <readsC1.fasta/fastq[.gz]> [<readsC2.fasta/fastq[.gz]> [<readsC3.fasta/fastq[.gz] ...] "
          "-M -t type [-k value] [-c min_coverage] [-d max_substitutions] [-o name] [-h] \n",
          name);
  fprintf(out, "\nDESCRIPTION\n");
  fprintf(out, "%s maps the provided reads on the graph\n", name);
  fprintf(out, "With option \"-t coverage\": outputs the same graph (no edge or node removed), adding:\n");
  fprintf(out, "\t for each node: the coverage per sample and per position\n");
  fprintf(out, "\t for each edge: the number of mapped reads per sample using this edge\n");
  fprintf(out, "With option \"-t modify\": outputs the same simplified graph:\n");
  fprintf(out, "\t removing low covered edges and nodes (less that min_coverage)\n");
  fprintf(out, "\t then phasing simple non branching paths\n");
  fprintf(out,
          "If -M option is specified, the input is considered as a Fanbrook output - thus composed of multiple "
          "independant graphes\n");
  fprintf(out, "\nMANDATORY\n");
  fprintf(out, "\t -t <type> \n");
  fprintf(out, "\t\t \"c\" \"coverage\" \n");
  fprintf(out, "\t\t \"m\" \"modify\" \n");
  fprintf(out, "\nOPTIONS\n");
  fprintf(out, "-M: the input is considered as a Fanbrook output\n");
  fprintf(out, "\t -o file_name: write obtained graph. Default: standard output \n");
  fprintf(out, "\t -k size_seed: will use seeds of length size_seed. Default: 25.\n");
  fprintf(out,
          "\t -c min_coverage: Will consider an edge or a node position as coherent if coverage (number of reads of "
          "one read set using it) is at least min_coverage (modify mode). Default: 2 \n");
  fprintf(out,
          "\t -d max_substitutions: Will map a read on the graph with at most max_substitutions substitutions. "
          "Default: 1 \n");
  fprintf(out, "\t -p threads: will map the reads with up to this many threads. Default: the number of processors.\n");
  fprintf(out,
          "\t -q: standard output carries the graph alone; the progress text goes to standard error\n");
  fprintf(out, "\t -s: silent: no progress text and no per-node lines; errors and warnings stay\n");
  fprintf(out,
          "\t --tsv file_name: write the coverage of every node and read set as a tab-separated table (graph, node, "
          "length, read_set, read_set_name, average_coverage, positions_covered, reads_on_edges)\n");
  fprintf(out,
          "\t --wide-counters: count up to 65535 reads of a read set per node position and edge (2 bytes each in "
          "place of 1; the cap is 255 without it)\n");
  fprintf(out,
          "\t --all-components: with -t modify, keep every component of the pruned graph, not only the one of the "
          "first node\n");
  fprintf(out,
          "\t --names=A,B,...: the read sets' names in the tables and MultiQC files, one per read set. Default: "
          "the read files' names\n");
  fprintf(out,
          "\t --summary file: also write per graph and read set figures to file, with MultiQC files beside it\n");
  fprintf(out, "\t --version: prints the version and exit\n");
  fprintf(out, "\t --help: prints this message and exit\n");
  fprintf(out,
          "\nSPLIT RUNS\n\t --partial=file [--first-set=n] [--sets-in-run=total]: write the coverage of these read "
          "sets, the n-th and the next of a run of total read sets, in place of the graph\n");
  fprintf(out,
          "\t %s merge input_graph <partial1> [<partial2> ...] [options]: write the graph of the whole run from the "
          "partial results of its parts, in read-set order, with the same options\n",
          name);
  fatal_exit(status);
}

const char *was_were(int n) { return n > 1 ? "were" : "was"; }

[[noreturn]] void print_version_and_exit() {
  printf("veriLap graph version %s\n", version);
  print_project_version(stdout);
  fatal_exit(0);
}

// -h, --help and --version also work where the graph file or the first read
// file is expected; any other argument there is left to the caller.
void standalone_option(const char *arg, const char *name) {
  if (!strcmp(arg, "-h") || !strcmp(arg, "--help")) print_usage_and_exit(name, 0);
  if (!strcmp(arg, "--version")) print_version_and_exit();
}

// Settings of one run, from the command line.
struct run_settings {
  const char *graph_path = nullptr;
  bool modify = false;
  bool type_given = false;
  bool multi = false;
  // -t modify keeps every component of the pruned graph, not only the one of
  // the first node (--all-components).
  bool all_components = false;
  int k = 25;  // -k: seed length
  int min_coverage = 2;
  int max_substitutions = 1;
  int threads = omp_get_num_procs();
  const char *output_path = nullptr;
  const char *summary_path = nullptr;  // --summary
  bool wide_counters = false;          // --wide-counters: 16-bit counters
  const char *table_path = nullptr;    // --tsv
  const char *names = nullptr;         // of the read sets, --names=A,B,...
  // A merge (`verilap_graph merge`) takes partial files in place of read files.
  bool merging = false;
  // A shard of a larger run writes its partial coverage in place of the graph.
  shard_options shard;
};

// "+": parsing stops at the first argument that is not an option; ":": a
// missing value is told from an unknown letter; "-:" takes "--word" as the
// option '-' with the value "word".
const char *const option_letters = "+:hqsd:c:k:o:p:t:M-:";

// Word options that take the next argument as their value.
bool word_takes_value(const char *word) { return strcmp(word, "summary") == 0 || strcmp(word, "tsv") == 0; }

// Where the progress text goes: -q moves it to standard error, -s drops it.
// They must act before anything is printed, and the read sets, made before
// the options are read, may announce a list file.
struct progress_choice {
  bool quiet = false;
  bool silent = false;
};

progress_choice progress_asked(int argc, char **argv, int first_option) {
  opterr = 0;
  optind = first_option;
  progress_choice choice;
  for (int c; (c = getopt(argc, argv, option_letters)) != -1;) {
    if (c == 'q') choice.quiet = true;
    if (c == 's') choice.silent = true;
    if (c == '-' && word_takes_value(optarg) && optind < argc) optind++;
  }
  opterr = 1;
  return choice;
}

// The names of the summary table and of the MultiQC files beside it.
std::vector<std::string> summary_names(const char *summary_path) {
  if (!summary_path) return {};
  return {summary_path, multiqc_file_name(summary_path, "_verilap_graph_mqc.yaml"),
          multiqc_file_name(summary_path, "_verilap_graph_reads_mqc.yaml")};
}

// Writes the summary table and its MultiQC files into `files`, to be
// committed with the graph.
void write_summaries(const std::vector<std::string> &names, const graph_run_figures &figures,
                     output_file (&files)[3]) {
  using writer = void (*)(FILE *, const graph_run_figures &);
  const writer writers[] = {write_graph_summary, write_graph_multiqc_table, write_graph_multiqc_reads};
  for (int i = 0; i < 3; i++) {
    if (!files[i].open(names[i].c_str()))
      fatal(1, "Cannot open the summary file %s for writing: %s; exit\n", names[i].c_str(), strerror(errno));
    writers[i](files[i].stream(), figures);
    if (!files[i].close()) fatal(1, "Error while writing the summary file %s; exit\n", names[i].c_str());
  }
}

// Every read file can be opened: a missing one ends the run before the graph
// is loaded, not after the reads of the files before it were mapped. Pipes
// and devices are only checked for access, as opening one would consume it.
void check_read_files(const ReadSets &sets) {
  for (size_t i = 0; i < sets.paths.size(); i++) {
    const char *path = sets.paths[i].c_str();
    struct stat st;
    bool readable = stat(path, &st) == 0;
    if (readable && S_ISREG(st.st_mode)) {
      const int fd = open(path, O_RDONLY);
      readable = fd >= 0;
      if (fd >= 0) close(fd);
    } else if (readable) {
      readable = access(path, R_OK) == 0;
    }
    if (!readable) {
      const int error = errno;
      printf("error opening file: %s\n", path);
      sets.explain_open_failure(i, error);
      fatal_exit(1);
    }
  }
}

// Ends the run with `failure` when the result file `path` could not be
// created (no such folder, no right to write there), before any work is done.
// Targets that exist and are not regular files (links, descriptor names,
// devices, pipes) are left unopened until their result is written.
void check_output_can_be_created(const char *path, const char *failure) {
  struct stat st;
  if (lstat(path, &st) == 0 && !S_ISREG(st.st_mode)) return;
  output_file probe;
  if (!probe.open(path)) fatal(1, failure, path, strerror(errno));
  probe.discard();
}

// Options from argv[first_option] on, applied in command-line order, each
// printing its message when it is met.
void parse_options(int argc, char **argv, int first_option, const usage_errors &errors, run_settings &run) {
  const char *const name = errors.program;
  optind = first_option;
  opterr = 0;  // mistakes are reported below, naming the program
  int c;
  while ((c = getopt(argc, argv, option_letters)) != -1) {
    switch (c) {
      case 't':
        run.type_given = true;
        if (!strcmp(optarg, "m") || !strcmp(optarg, "modify")) {
          run.modify = true;
          printf("%s will modify the graph\n", name);
        } else if (!strcmp(optarg, "c") || !strcmp(optarg, "coverage")) {
          run.modify = false;
          printf("%s will compute the coverage of the graph\n", name);
        } else {
          fatal(1, "Unknown type %s: use \"coverage\" (c) or \"modify\" (m)\n", optarg);
        }
        break;
      case 'M':
        run.multi = true;
        printf("-M option caught: The input graph is considered as generated by Fanbrook\n");
        break;
      case 'c':
        run.min_coverage = errors.whole_number("-c", optarg);
        if (run.min_coverage <= 0) run.min_coverage = 1;
        printf(" Will consider an edge as coherent if coverage (number of reads from all sets using this edge) is at "
               "least %d.\n",
               run.min_coverage);
        break;
      case 'd':
        run.max_substitutions = errors.whole_number("-d", optarg);
        if (run.max_substitutions < 0) run.max_substitutions = 0;
        printf(" Will map a read on the graph with at most %d substitutions.\n", run.max_substitutions);
        break;
      case 'k': {
        const int k = errors.whole_number("-k", optarg);
        if (k < 5) {
          fprintf(stderr, "%d too small to be used as seed length. verilap_graph continues with seeds of length 5\n", k);
          run.k = 5;
        } else if (k & 1) {
          run.k = k;
          printf(" Will use seeds of length %d\n", run.k);
        } else {
          run.k = k - 1;
          printf("Need odd kmer size to avoid palindromes. I've set kmer size to %d.\n", run.k);
        }
        break;
      }
      case 'o': run.output_path = optarg; break;
      case 'q':  // -q and -s are applied before the read sets were made
      case 's': break;
      case 'p':
        run.threads = errors.whole_number("-p", optarg);
        if (run.threads < 1) run.threads = 1;
        printf(" Will use up to %d mapping threads.\n", run.threads);
        break;
      case 'h': print_usage_and_exit(name, 0);
      case '-':
        if (!strcmp(optarg, "version")) print_version_and_exit();
        if (!strcmp(optarg, "help")) print_usage_and_exit(name, 0);
        if (!run.merging && run.shard.take(optarg, errors)) break;
        if (const char *names = errors.word_value(optarg, "names", "A,B,...")) {
          run.names = names;
          break;
        }
        if (!strcmp(optarg, "wide-counters")) {
          run.wide_counters = true;
          printf(" Will count up to 65535 reads per node position and edge.\n");
          break;
        }
        if (!strcmp(optarg, "all-components")) {
          run.all_components = true;
          printf(" Will keep every component of the pruned graph\n");
          break;
        }
        // --summary FILE or --summary=FILE.
        if (!strcmp(optarg, "summary") || !strncmp(optarg, "summary=", 8)) {
          if (optarg[7] == '=' ? optarg[8] == '\0' : optind >= argc) {
            fprintf(stderr, "%s: option '--summary' requires an argument\n", name);
            print_usage_and_exit(name, 1);
          }
          run.summary_path = optarg[7] == '=' ? optarg + 8 : argv[optind++];
          printf(" Will output the mapping summary in file: %s\n", run.summary_path);
          break;
        }
        // --tsv FILE or --tsv=FILE.
        if (!strcmp(optarg, "tsv") || !strncmp(optarg, "tsv=", 4)) {
          if (optarg[3] == '=' ? optarg[4] == '\0' : optind >= argc) errors.fail("option '--tsv' requires an argument");
          run.table_path = optarg[3] == '=' ? optarg + 4 : argv[optind++];
          printf(" Will output the node coverage table in file: %s\n", run.table_path);
          break;
        }
        errors.unknown_word(optarg);
      default: errors.bad_letter(c, optopt);
    }
  }
  if (optind < argc) errors.fail("%s after the options: name the read files before the options", argv[optind]);
  if (!run.type_given) {
    fprintf(stderr, "Error, -t is mandatory, please chose between \"modify\" or \"coverage\"\n");
    print_usage_and_exit(name, 1);
  }
  if (run.all_components && !run.modify)
    errors.fail("--all-components keeps the components of a pruned graph: it goes with -t modify");
  // Coverage is compared with counters that stop at their cap: a higher -c
  // would prune every edge and node.
  const unsigned cap = run.wide_counters ? CoverageCounters::kWideCap : CoverageCounters::kNarrowCap;
  if (run.modify && static_cast<unsigned>(run.min_coverage) > cap) {
    if (run.wide_counters)
      errors.fail("-c %d is above %u, the most a counter holds even with --wide-counters: nothing could be kept",
                  run.min_coverage, cap);
    errors.fail("-c %d is above %u, the most a counter holds: nothing could be kept; --wide-counters counts up to %u",
                run.min_coverage, cap, CoverageCounters::kWideCap);
  }
}

// What ties the partial coverage of a shard, or that a merge reads, to the run.
graph_run run_identity(const run_settings &run, const file_identity &graph_file, const std::string &program_version) {
  graph_run identity;
  identity.program_version = program_version.c_str();
  identity.graph_file = graph_file;
  identity.k = run.k;
  identity.min_coverage = run.min_coverage;
  identity.max_substitutions = run.max_substitutions;
  identity.modify = run.modify;
  identity.multi = run.multi;
  identity.wide = run.wide_counters;
  return identity;
}

// The counters of the first `count` graphs.
std::vector<const CoverageCounters *> counters_of(const std::vector<DBG *> &graphs, size_t count) {
  std::vector<const CoverageCounters *> counters;
  for (size_t k = 0; k < count; k++) counters.push_back(&graphs[k]->counters);
  return counters;
}

}  // namespace

int main(int argc, char **argv) {
  setvbuf(stdout, nullptr, _IONBF, 0);
  const char *name = argv[0];
  run_settings run;
  // "verilap_graph merge <graph> <partial> ... [options]": the arguments
  // after "merge" read like those of a run, with partial files for read files.
  run.merging = argc > 1 && !strcmp(argv[1], "merge");
  if (run.merging) {
    argc--;
    argv++;
  }
  const usage_errors errors{name, print_usage_and_exit};
  if (argc >= 2) standalone_option(argv[1], name);
  if (argc < 3) print_usage_and_exit(name, 1);
  if (argv[1][0] == '-' && argv[1][1] != '\0')
    errors.fail("option %s before the graph: name the graph and the %s files first, then the options", argv[1],
                run.merging ? "partial" : "read");
  if (argv[2][0] == '-') {
    standalone_option(argv[2], name);
    fprintf(stderr, "Error, no %s file: name the %s files after the graph, before the options\n",
            run.merging ? "partial" : "read", run.merging ? "partial" : "read");
    print_usage_and_exit(name, 1);
  }

  run.graph_path = argv[1];
  int first_option = 2;
  while (first_option < argc && argv[first_option][0] != '-') first_option++;
  const int nb_read_files = first_option - 2;
  // -q: standard output carries the graph alone; the progress and option
  // text, and the messages that go with it, move to standard error. -s: the
  // progress text is dropped and those messages go to standard error.
  const progress_choice progress = progress_asked(argc, argv, first_option);
  const bool quiet = progress.quiet || progress.silent;
  const int graph_fd = quiet ? dup(STDOUT_FILENO) : STDOUT_FILENO;
  const int progress_fd = progress.silent ? open("/dev/null", O_WRONLY) : STDERR_FILENO;
  if (quiet && (graph_fd < 0 || progress_fd < 0 || dup2(progress_fd, STDOUT_FILENO) < 0))
    fatal(1, "Cannot set standard output apart for the graph; exit\n");
  if (progress.silent) drop_progress_text();
  // A single list file names the read sets. A merge has partial files in
  // their place, and no read sets.
  ReadSets *bank = run.merging ? nullptr : new ReadSets(argv + 2, nb_read_files);
  int nb_read_sets = run.merging ? 0 : bank->nb_files;

  parse_options(argc, argv, first_option, errors, run);
  std::vector<const char *> inputs(argv + 1, argv + first_option);
  for (int j = 0; bank && j < bank->nb_files; j++) inputs.push_back(bank->paths[j].c_str());
  if (!run.merging) run.shard.check(nb_read_sets);
  if (run.shard.partial && run.output_path)
    fatal(1, "a shard run writes partial results in place of results: -o does not go with --partial, exit\n");
  if (run.shard.partial && run.summary_path)
    fatal(1, "a shard run writes partial results in place of results: --summary does not go with --partial, exit\n");
  if (run.shard.partial && run.table_path)
    fatal(1, "a shard run writes partial results in place of results: --tsv does not go with --partial, exit\n");
  const std::vector<std::string> summary_files = summary_names(run.summary_path);
  std::vector<const char *> outputs{run.shard.partial ? run.shard.partial : run.output_path};
  if (run.table_path) outputs.push_back(run.table_path);
  for (const std::string &f : summary_files) outputs.push_back(f.c_str());
  refuse_outputs_over_inputs(inputs, outputs);
  if (bank) check_read_files(*bank);
  std::vector<read_set_label> labels;
  if (bank) {
    const std::vector<const char *> paths(inputs.begin() + (first_option - 1), inputs.end());
    const std::vector<std::string> names = read_set_names(run.names, paths, errors);
    for (size_t j = 0; j < paths.size(); j++) labels.push_back({paths[j], names[j]});
  }
  output_file result;
  if (run.output_path && !result.open(run.output_path, graph_fd))
    fatal(1, "Cannot open the output file %s for writing: %s; exit\n", run.output_path, strerror(errno));
  if (run.shard.partial)
    check_output_can_be_created(run.shard.partial, "cannot open %s for writing partial results: %s, exit\n");
  for (const std::string &f : summary_files)
    check_output_can_be_created(f.c_str(), "Cannot open the summary file %s for writing: %s; exit\n");
  if (run.table_path)
    check_output_can_be_created(run.table_path, "Cannot open the table file %s for writing: %s; exit\n");

  printf("Init static variables\n");
  printf("load graph(s)...");
  progress_line_open(STDOUT_FILENO);  // a graph file refused ends it
  std::vector<DBG *> graphs;
  graph_file_bytes graph_file;
  graph_file.keep_text = run.multi;  // the writer rewrites the file around the graphs
  graph_file.identify = run.merging || run.shard.partial;
  if (run.multi)
    graphs = load_fanbrook_json(run.graph_path, &graph_file);
  else
    graphs.push_back(load_json(run.graph_path, &graph_file));
  progress_line_closed();
  // The graph text and what parsing it needed are freed: their pages go back
  // to the system, so that the index and the counters built next add to the
  // graph alone whatever the heap's layout.
  malloc_trim(0);

  // Partials of one project version only merge with each other.
  const std::string partial_version = std::string("verilap ") + project_version;
  const graph_run identity =
      run.merging || run.shard.partial ? run_identity(run, graph_file.identity, partial_version) : graph_run{};
  std::vector<long> mapped;
  pass_counts counts;
  if (run.merging) {
    graph_read_sets read_sets;
    partial_merge partials = check_graph_partials(argv + 2, nb_read_files, identity, graphs, mapped, read_sets);
    nb_read_sets = partials.sets_in_run();
    name_merged_read_sets(read_sets.labels, run.names, errors);
    labels = read_sets.labels;
    counts.reads_per_file = read_sets.reads_tested;
    counts.reads_mapped = read_sets.reads_mapped;
    for (DBG *graph : graphs) graph->alloc_coverage(nb_read_sets, run.wide_counters);
    read_graph_partials(partials, graphs);
    warn_saturated(counters_of(graphs, graphs.size()), nb_read_sets, 1, nullptr);
  }

  // Every graph is checked before any is mapped. The run ends at the first
  // graph that fails, after mapping and reporting the graphs before it.
  size_t checked = 0;
  std::string tail, head;
  while (checked < graphs.size()) {
    if (!run.merging) graphs[checked]->alloc_coverage(nb_read_sets, run.wide_counters);
    if (!graphs[checked]->links_overlap(run.k, tail, head, run.threads)) break;
    checked++;
  }
  std::vector<GraphIndex::graph_seeds> seeds;
  std::vector<GraphMessages> messages;
  auto report_indexed = [&](size_t k) {
    printf("graph %d... checked... indexed\n", static_cast<int>(k));
    printf("total seeds in fragments %lli  size %lli MB \n", seeds[k].windows, (seeds[k].windows * 8) >> 20);
    report_distinct_seeds(static_cast<uint64_t>(seeds[k].distinct));
    printf("Mapping the reads... \n");
  };
  if (!run.merging && checked > 0) {
    // The reads are read once for all graphs. Graph 0's part of the messages
    // is written as it comes, each other graph's after the part of the graph
    // before it.
    const std::vector<DBG *> mapped_graphs(graphs.begin(), graphs.begin() + checked);
    for (size_t k = 0; k < checked; k++) messages.emplace_back(k == 0);
    std::unique_ptr<GraphIndex> index(new GraphIndex(mapped_graphs, run.k));
    index->threads = run.threads;
    index->index_nodes();
    seeds = index->seeds_per_graph();
    report_indexed(0);
    counts = map_reads(*bank, *index, mapped_graphs, run.max_substitutions, run.threads, messages);
    mapped.assign(counts.mapped.begin(), counts.mapped.end());
    std::vector<const char *> read_files;
    for (const std::string &path : bank->paths) read_files.push_back(path.c_str());
    warn_saturated(counters_of(graphs, checked), nb_read_sets, run.shard.partial ? run.shard.first_set : 1,
                   read_files.data());
  }

  std::vector<graph_read_set_figures> figures;
  for (size_t k = 0; k < checked; k++) {
    DBG *graph = graphs[k];
    if (run.merging) {
      printf("graph %d... checked... merged\n", static_cast<int>(k));
    } else if (k > 0) {
      report_indexed(k);
      messages[k].flush();
      if (static_cast<int>(k) == counts.failed_graph) fatal_exit(counts.failed_status);
    } else {
      for (size_t j = 0; j < counts.reads_per_file.size(); j++)
        if (counts.reads_per_file[j] == 0) write_message(stderr, "read file %s holds no read\n", bank->paths[j].c_str());
      for (size_t j = 0; j < counts.too_long.size(); j++)
        if (counts.too_long[j])
          write_message(stderr, "read file %s: %lld read%s longer than %d letters %s not mapped\n", bank->paths[j].c_str(),
                        counts.too_long[j], counts.too_long[j] > 1 ? "s" : "", kLongestMappedRead,
                        counts.too_long[j] > 1 ? "were" : "was");
    }
    printf("done, %ld reads were mapped with a unique best match\n", mapped[k]);
    progress_line_closed();
    if (run.summary_path)
      add_graph_figures(*graph, static_cast<int>(k), counts.reads_per_file.data(),
                        counts.reads_mapped.data() + k * static_cast<size_t>(nb_read_sets), nb_read_sets, figures);
    // A shard keeps its counters as mapped: the merge edits the graph.
    if (run.modify && !run.shard.partial) {
      printf("Remove uncovered edges... ");
      const int min_coverage = run.min_coverage;
      int n = graph->remove_uncovered_edges(min_coverage, nb_read_sets);
      printf("done, %d edge(s) covered with less than %d reads were removed\n", n, min_coverage);
      printf("Remove uncovered nodes... ");
      n = graph->remove_uncovered_nodes(min_coverage, nb_read_sets);
      printf("done, %d nodes(s) on which all positions are covered with less than %d reads %s removed\n", n,
             min_coverage, was_were(n));
      printf("Simplify simple paths... ");
      n = graph->simplify_simple_paths_couples(run.k);
      printf("done, %d nodes couple%s merged: into [==]  \n", n, n > 1 ? "s [=]->[=] were" : " [=]->[=] was");
      if (!run.all_components) {
        printf("Remove unreachable nodes... ");
        n = graph->depth_first_clean();
        printf("done, %d unreachable nodes(s)  %s removed\n", n, was_were(n));
      }
    }
  }

  if (checked < graphs.size()) {
    printf("graph %d... checked...", static_cast<int>(checked));
    progress_line_open(STDOUT_FILENO);  // the check's message ends it
    graphs[checked]->depth_first_check(run.k, run.graph_path, run.threads);  // ends the run with its message
  }

  if (run.shard.partial) {
    const uint32_t sets_in_run = run.shard.run_sets(nb_read_sets);
    graph_read_sets read_sets{labels, counts.reads_per_file, counts.reads_mapped};
    write_graph_partial(run.shard.partial, identity, graphs, mapped, run.shard.range(nb_read_sets), read_sets,
                        run.names != nullptr);
    printf("Partial results of read sets %d to %d of %u are in file %s\n", run.shard.first_set,
           run.shard.first_set - 1 + nb_read_sets, sets_in_run, run.shard.partial);
    return 0;
  }

  printf("Write the obtained graph%s... \n", run.multi && graphs.size() > 1 ? "s" : "");
  FILE *out;
  if (run.output_path) {
    out = result.stream();
  } else {
    // Standard output is unbuffered; the graph text goes through a buffered
    // stream on the same descriptor, flushed before anything else is printed.
    const int fd = dup(graph_fd);
    out = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (!out && quiet) fatal(1, "Error while writing the result graph to standard output; exit\n");
    if (!out) out = stdout;
  }
  if (run.multi) {
    DBG::output_graphs(graph_file.text, out, nb_read_sets, !run.modify, graphs, run.threads);
  } else {
    int edge_counter = 0;
    graphs[0]->output_graph(out, nb_read_sets, edge_counter, !run.modify, true, run.threads);
  }
  if (run.output_path && !result.close()) fatal(1, "Error while writing the output file %s; exit\n", run.output_path);
  if (!run.output_path && out != stdout && !close_stream(out))
    fatal(1, "Error while writing the result graph to standard output; exit\n");
  output_file summaries[3];
  if (run.summary_path)
    write_summaries(summary_files, {figures, labels.data(), multiqc_sections_of("verilap_graph", run.summary_path)},
                    summaries);
  output_file table;
  if (run.table_path) {
    std::vector<const char *> names;
    for (const read_set_label &r : labels) names.push_back(r.name.c_str());
    if (!table.open(run.table_path))
      fatal(1, "Cannot open the table file %s for writing: %s; exit\n", run.table_path, strerror(errno));
    write_node_table(table.stream(), graphs, nb_read_sets, names.data());
    if (!table.close()) fatal(1, "Error while writing the table file %s; exit\n", run.table_path);
  }
  output_file *const results[] = {&result, &summaries[0], &summaries[1], &summaries[2], &table};
  if (output_file *failed = commit_together(results, 5))
    fatal(1,
          failed == &result  ? "Error while writing the output file %s; exit\n"
          : failed == &table ? "Error while writing the table file %s; exit\n"
                             : "Error while writing the summary file %s; exit\n",
          failed->path());
  if (run.output_path) {
    printf("All done, result graph is in file %s - good bye\n", run.output_path);
  } else {
    printf("All done, good bye\n");
  }
  return 0;
}
