// verilap: checks the sequences of a FASTA or FASTQ file against the reads of
// one or more read sets and writes which sequences (single sequences, SNP
// bubbles or inversions) every position of which is covered by enough reads.
#include <getopt.h>
#include <unistd.h>
#include <omp.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fatal.h"
#include "file_to_check.h"
#include "nucleotide.h"
#include "batch_pipeline.h"
#include "output_file.h"
#include "partial_results.h"
#include "project_version.h"
#include "read_file_names.h"
#include "read_coherence.h"
#include "read_progress.h"
#include "read_set_mapping.h"
#include "read_set_names.h"
#include "report_text.h"
#include "result_table.h"
#include "result_writer.h"
#include "run_summary.h"
#include "run_settings.h"
#include "seed_index.h"
#include "starter_index.h"
#include "usage_errors.h"
#if VERILAP_HTSLIB
#include "vcf_writer.h"
#endif

static const char *const version = "verilap module 1.2.2";

// The usage text, then the end of the run. Asked for (-h, --help), it goes
// to standard output with status 0; after a usage error, to standard error
// with status 1.
[[noreturn]] static void print_usage_and_exit(const char *program, int status) {
  FILE *out = status == 0 ? stdout : stderr;
  fprintf(out, "NAME\nveriLap, version %s\n", version);
  fprintf(out,
          "\nSYNOPSIS\n%s <toCheck.fasta> <readsC1.fasta> [<readsC2.fasta> [<readsC3.fasta] ...] [-k value] "
          "[-c value] [-d value] [-o name] [-u name] [-n] [-I] [-i index_stride] [-m align_file] [-s] [-f] [-h] \n",
          program);
  fprintf(out, "\nDESCRIPTION\n");
  fprintf(out, "Checks for each sequence contained into the toCheck.fasta if\n");
  fprintf(out,
          "it is read coherent (each position is covered by at least \"min_coverage\" read(s)) with reads from "
          "readsA.fasta or readsB.fasta\n");
  fprintf(out, "A sequence s from toCheck is treated as follow:\n");
  fprintf(out, "  if (s coherent with at least one read set): output the sequence as follows\n");
  fprintf(out, "  \t >original fasta comment|C1_n|C2_n|...|Q1_q|Q2_q|...|;sequence\n");
  fprintf(out,
          "  With Cj_n the number of reads of read set j mapped on s, and Qj_q (only when every read file is FASTQ) "
          "a figure of their base qualities\n");
  fprintf(out,
          "  With -n or -I the paths of an event share one line, separated by ';', and carry the event's rank "
          "(rank_r)\n");
  fprintf(out,
          "  The coverage is the number of reads mapped over a position with at most max_substitutions "
          "substitutions\n");
  fprintf(out, "  Any other situation (s not coherent with any): written to the non-coherent output (-u)\n");
  fprintf(out, "\nOPTIONS\n");
  fprintf(out, "\t -k size_seed: will use seeds of length size_seed. Default: 25.\n");
  fprintf(out, "\t -c min_coverage: a sequence is covered by at least min_coverage coherent reads. Default: 2\n");
  fprintf(out,
          "\t -d max_substitutions: Maximal number of substitutions authorized between a read and a fragment. "
          "Note that no substitution is allowed on the central position while anaylizing the bubblor output. "
          "Default: 1.\n");
  fprintf(out, "\t -o file_name: write read-coherent outputs. Default: standard output \n");
  fprintf(out, "\t -u file_name: write unread-coherent outputs. Default: standard output \n");
  fprintf(out, "\t -n the input file (toCheck.fasta) is a bubblor output (incompatible with -I option) \n");
  fprintf(out,
          "\t\t in this case: 1/ only the upper characters are considered (no mapping done on the extensions) and "
          "2/ the central position (where the SNP occurs) is strictly mapped, no subsitution is authorized on this "
          "position.\n");
  fprintf(out, "\t -I the input file (toCheck.fasta) is an Obverta output (incompatible with -n option) \n");
  fprintf(out,
          "\t -i index_stride (int value). This is a heuristic for limiting the memory footprint. Instead of "
          "indexing each kmer of the sequences contained into the toCheck.fasta, verilap indexes kmers occurring "
          "each \"index_stride\" position. Default = 1 (no heuristic)\n");
  fprintf(out,
          "\t -t threads: maximum number of mapping threads, shared by all read files. Default: the number of "
          "processors.\n");
  fprintf(out, "\t -m align_file, write a file of reads mapped to sequences in file align_file\n");
  fprintf(out, "\t --tsv file: also write the results as one tab-separated table, a row per path and read set\n");
  fprintf(out,
          "\t --summary file: also write per read set figures to file, with MultiQC files beside it\n");
  fprintf(out, "\t -s silent mode\n");
  fprintf(out,
          "\t --progress: show the mapping progress on standard error even when it is not a terminal (a line every "
          "10 s)\n");
  fprintf(out, "\t -v verbose mode\n");
  fprintf(out, "\t --version get the veriLap version and exit\n");
  fprintf(out, "\t -f outputs the events (coherent and not) in a standard fasta file format\n");
  fprintf(out,
          "\t --names=A,B,...: the read sets' names in the tables, MultiQC files and VCF samples, one "
          "per read set. Default: the read files' names\n");
  fprintf(out,
          "\t --vcf file_name: with -n, write the bubbles and the genotypes of each read set as VCF 4.2 (.vcf.gz: "
          "BGZF with a CSI index beside it, .bcf: BCF, -: standard output, where the other output then goes to "
          "standard error)\n");
  fprintf(out, "\t --error-rate rate: per-read error rate of the genotype likelihoods of --vcf. Default: 0.01\n");
  fprintf(out, "\t -h prints this message and exit\n");
  fprintf(out, "\t --help prints this message and exit\n");
  fprintf(out,
          "\nSPLIT RUNS\n\t --partial=file [--first-set=n] [--sets-in-run=total]: write the partial results of these "
          "read sets, the n-th and the next of a run of total read sets, in place of the results\n");
  fprintf(out,
          "\t %s merge <toCheck.fasta> <partial1> [<partial2> ...] [options]: write the results of the whole run "
          "from the partial results of its parts, in read-set order, with the same options\n",
          program);
  fatal_exit(status);
}

[[noreturn]] static void print_version_and_exit() {
  printf("veriLap version %s\n", version);
  print_project_version(stdout);
  fatal_exit(0);
}

// What a run writes, and how it stands to other runs. Result files (-o, -u,
// -m, --tsv, --summary and the MultiQC files beside the summary); the
// streams below are theirs, or standard output for results without a file.
struct run_outputs {
  output_file coherent_file, uncoherent_file, align_output, table_file, summary_file;
  output_file multiqc_files[3];
  std::string multiqc_names[3];  // the MultiQC files keep their names for messages
  // --vcf: the VCF, and the index beside a .vcf.gz; with "-" the VCF goes to
  // vcf_stdout, the descriptor standard output had when the run began.
  const char *vcf_path = nullptr;
  output_file vcf_file, vcf_index;
  std::string vcf_index_name;
  int vcf_stdout = -1;
  FILE *coherent_out = stdout;
  FILE *uncoherent_out = stdout;
  FILE *align_file = nullptr;
  // A merge (`verilap merge`) takes partial files in place of read files.
  bool merging = false;
  const char *names = nullptr;  // of the read sets, --names=A,B,...
  // A shard of a larger run writes its partial results in place of the
  // results, and numbers its read sets in the mapping file after those of
  // the shards before it.
  shard_options shard;
};

// The files the run reads: the file to check and the read (or partial) files.
static std::vector<const char *> run_inputs(const run_options &run) {
  std::vector<const char *> inputs{run.file_to_check};
  inputs.insert(inputs.end(), run.read_files, run.read_files + run.read_sets);
  return inputs;
}

// Opens the result file `out` at `path` in place of any earlier one, once it
// is known to be neither an input nor another result file of the run.
static FILE *open_output(const run_options &run, run_outputs &results, output_file &out, const char *path,
                         const char *failure) {
  const std::vector<const char *> inputs = run_inputs(run);
  std::vector<const char *> outputs;
  for (const output_file *other :
       {&results.coherent_file, &results.uncoherent_file, &results.align_output, &results.table_file,
        &results.summary_file, &results.multiqc_files[0], &results.multiqc_files[1], &results.multiqc_files[2],
        &results.vcf_file, &results.vcf_index})
    if (other != &out && other->is_open()) outputs.push_back(other->path());
  outputs.push_back(path);
  refuse_outputs_over_inputs(inputs, outputs);
  if (!out.open(path)) fatal(1, failure, path, strerror(errno));
  return out.stream();
}

// The file of the word option `name` when `word` is it: the rest of
// "name=FILE", or the next argument after "name" (a missing one is a usage
// error); null for another word.
static const char *word_option_value(const char *word, const char *name, int argc, char **argv,
                                     const usage_errors &errors) {
  const size_t n = strlen(name);
  if (strncmp(word, name, n) != 0) return nullptr;
  if (word[n] != '=' && word[n] != '\0') return nullptr;
  if (word[n] == '=' && word[n + 1] != '\0') return word + n + 1;
  if (word[n] == '=' || optind >= argc) errors.fail("option '--%s' requires an argument", name);
  return argv[optind++];
}

#if VERILAP_HTSLIB
// The per-read error rate of --error-rate: a number above 0 and below 0.5
// (at 0.5 a read tells nothing of the allele it comes from).
static double error_rate_value(const char *text) {
  char *end;
  const double rate = strtod(text, &end);
  if (*text == '\0' || *end != '\0' || !std::isfinite(rate) || rate <= 0 || rate >= 0.5)
    fatal(1, "--error-rate needs a number above 0 and below 0.5, not %s, exit\n", text);
  return rate;
}

#endif

// --vcf FILE: the file is opened beside its target like the other results
// (with its index for a .vcf.gz); "-" was set apart before the run began.
static void take_vcf(const run_options &run, run_outputs &out, const char *path) {
#if VERILAP_HTSLIB
  out.vcf_path = path;
  out.vcf_file.discard();
  out.vcf_index.discard();
  if (strcmp(path, "-") == 0) {
    printf(" Will output the bubbles as VCF on standard output\n");
    return;
  }
  open_output(run, out, out.vcf_file, path, "cannot open %s for writing results: %s, exit\n");
  if (vcf_form_of(path) == vcf_form::bgzf) {
    out.vcf_index_name = std::string(path) + ".csi";
    open_output(run, out, out.vcf_index, out.vcf_index_name.c_str(), "cannot open %s for writing results: %s, exit\n");
  }
  printf(" Will output the bubbles as VCF in file: %s\n", path);
#else
  (void)run, (void)out, (void)path;
  fatal(1, "this verilap is built without htslib (VERILAP_HTSLIB=OFF): --vcf is not available, exit\n");
#endif
}

#if VERILAP_HTSLIB
// Whether the command line asks for the VCF on standard output ("--vcf -" or
// "--vcf=-"): it must be known before anything is printed there.
static bool vcf_on_standard_output(int argc, char **argv) {
  for (int i = 1; i < argc; i++)
    if (strcmp(argv[i], "--vcf=-") == 0 ||
        (strcmp(argv[i], "--vcf") == 0 && i + 1 < argc && strcmp(argv[i + 1], "-") == 0))
      return true;
  return false;
}
#endif

// Options are read from the vector that starts at the last read file (or at
// the file to check), whose first element stands in the program name's place.
// Returns the index of the first argument left after the options.
static int parse_options(int argc, char **argv, const usage_errors &errors, run_options &run, run_outputs &out) {
  const char *const program = errors.program;
  opterr = 0;  // mistakes are reported below, naming the program
  int opt;
  while ((opt = getopt(argc, argv, "+:c:d:k:o:u:m:i:t:vfsnI-:")) != -1) {
    switch (opt) {
      case 'c': {
        const int c = errors.whole_number("-c", optarg);
        run.min_coverage = c < 1 ? 1 : c;
        printf(" Will consider as read coherent if coverage is at least %d\n", run.min_coverage);
        break;
      }
      case 'd':
        run.max_substitutions = errors.whole_number("-d", optarg);
        printf(" Will authorize up to %d substitutions while mapping a read on a fragment.\n", run.max_substitutions);
        break;
      case 'k': {
        int k = errors.whole_number("-k", optarg);
        if (k >= 5) {
          run.k = k;
          printf(" Will use seeds of length %d\n", run.k);
        } else {
          fprintf(stderr, "%d too small to be used as seed length. verilap continues with seeds of length 5\n", k);
          run.k = 5;
        }
        break;
      }
      case 'i': {
        const int i = errors.whole_number("-i", optarg);
        run.index_stride = i < 1 ? 1 : i;
        printf(" Will index a kmer each %d position\n", run.index_stride);
        break;
      }
      case 'o':
        out.coherent_out =
            open_output(run, out, out.coherent_file, optarg, "cannot open %s for writing results: %s, exit\n");
        printf(" Will output read-coherent results in file: %s\n", optarg);
        break;
      case 'u':
        out.uncoherent_out =
            open_output(run, out, out.uncoherent_file, optarg, "cannot open %s for writing results: %s, exit\n");
        printf(" Will output unread-coherent results in file: %s\n", optarg);
        break;
      case 'm':
        if (out.merging) fatal(1, "a merge writes no mapping file: the shard runs write them (-m), exit\n");
        out.align_file =
            open_output(run, out, out.align_output, optarg, "cannot open %s for writing sam like results: %s, exit\n");
        fprintf(out.align_file, "SNP_header\tmapped_read\tid_read_file\tposition_where_read_is_mapped\n");
        printf(" Will output reads mapped results in file: %s\n", optarg);
        break;
      case 't':
        run.max_threads = errors.whole_number("-t", optarg);
        printf(" Will authorize up to %d threads.\n", run.max_threads);
        break;
      case 'n':
        printf(" Will treat the input file as a bubblor output\n");
        run.sequences_per_event = 2;
        run.central_position_mode = true;
        run.bubbles = true;
        break;
      case 'I':
        printf(" Will treat the input file as an Obverta output\n");
        run.sequences_per_event = 4;
        run.central_position_mode = false;
        run.inversions = true;
        break;
      case 's':
        printf(" SILENT mode\n");
        run.silent = true;
        run.verbose = false;
        break;
      case 'v':
        printf(" VERBOSE mode\n");
        run.verbose = true;
        break;
      case 'f':
        printf("Standard fasta output mode\n");
        run.standard_fasta = true;
        break;
      case '-': {  // "--word" arrives as option '-' with the value "word"
        if (strcmp(optarg, "version") == 0) print_version_and_exit();
        if (strcmp(optarg, "help") == 0) print_usage_and_exit(program, 0);
        if (strcmp(optarg, "progress") == 0) {
          run.progress = true;
          break;
        }
        if (!out.merging && out.shard.take(optarg, errors)) break;
        if (const char *names = errors.word_value(optarg, "names", "A,B,...")) {
          out.names = names;
          break;
        }
        if (const char *vcf = word_option_value(optarg, "vcf", argc, argv, errors)) {
          take_vcf(run, out, vcf);
          break;
        }
        if (const char *rate = word_option_value(optarg, "error-rate", argc, argv, errors)) {
#if VERILAP_HTSLIB
          run.error_rate = error_rate_value(rate);
          printf(" Will call genotypes with a per-read error rate of %g\n", run.error_rate);
#else
          (void)rate;
          fatal(1, "this verilap is built without htslib (VERILAP_HTSLIB=OFF): --vcf and --error-rate are not "
                   "available, exit\n");
#endif
          break;
        }
        // --tsv FILE and --summary FILE, or --tsv=FILE and --summary=FILE.
        const char *table_path = word_option_value(optarg, "tsv", argc, argv, errors);
        const char *path = table_path ? table_path : word_option_value(optarg, "summary", argc, argv, errors);
        if (path) {
          const bool table = table_path != nullptr;
          open_output(run, out, table ? out.table_file : out.summary_file, path,
                      "cannot open %s for writing results: %s, exit\n");
          printf(table ? " Will output the results table in file: %s\n" : " Will output the run summary in file: %s\n",
                 path);
          break;
        }
        errors.unknown_word(optarg);
      }
      default:
        // -h asks for the usage text, after the diagnostic it has always had.
        if (opt == '?' && optopt == 'h') {
          fprintf(stderr, "%s: invalid option -- 'h'\n", argv[0]);
          print_usage_and_exit(program, 0);
        }
        errors.bad_letter(opt, optopt);
    }
  }
  return optind;
}

// A read-file name with an extension must mark FASTA or FASTQ; a name
// without one (a pipe, /dev/stdin) is read by its content alone.
static void check_read_file_names(const run_options &run) {
  for (int s = 0; s < run.read_sets; s++)
    if (has_extension(run.read_files[s]) && !marked_read_file_name(run.read_files[s]))
      fatal(1,
            "\naccepted extensions are .fa[.gz], .fasta[.gz], .fna[.gz] for fasta format and .fq[.gz], "
            ".fastq[.gz], .txt[.gz] for fastq format, wrong %s, exit\n",
            run.read_files[s]);
}

// Opens every read file to read its format from its first record; the
// qualities are used when every read file holds FASTQ. A name that marks the
// other format draws a warning. Regular files are let go until their turn; a
// pipe stays open, read once.
static std::vector<std::unique_ptr<fastx_block_reader>> open_read_files(run_options &run) {
  std::vector<std::unique_ptr<fastx_block_reader>> readers = read_set_readers(run.read_files, run.read_sets);
  bool all_fastq = true;
  for (int s = 0; s < run.read_sets; s++) {
    const char *name = run.read_files[s];
    fastx_block_reader &reader = *readers[static_cast<size_t>(s)];
    if (!reader.open(run.max_threads <= 1, block_threads(run.max_threads))) fatal(1, "cannot open reads file %s, exit\n", name);
    if (reader.source().failed()) fatal(1, "error while reading %s: %s, exit\n", name, reader.source().failure());
    const char mark = reader.first_mark();
    const bool fastx = reader.blank() || mark == '>' || mark == '@';
    const char *look = reader.compressed() ? nullptr : not_gzip_look(name, reader.first_bytes(64));
    if (look && !fastx) fatal(1, "%s is named .gz but is not gzip: it looks like %s, exit\n", name, look);
    if (look) fprintf(stderr, "warning: %s is named .gz but is not gzip: read as %s\n", name, look);
    if (!fastx) fatal(1, "read file %s is neither FASTA nor FASTQ: it starts with %s, exit\n", name, shown_byte(mark).c_str());
    const fastx_format format =
        reader.blank() ? fastq_file_name(name) ? fastx_format::fastq : fastx_format::fasta : reader.format();
    warn_of_named_format(name, reader.format());
    all_fastq = all_fastq && format == fastx_format::fastq;
    reader.release();
  }
  run.quality = all_fastq;
  return readers;
}

// Sequences no longer than k hold no k + 1 window: they are read-coherent
// whatever the reads, which the user should know.
static void warn_of_short_sequences(starter **all_starters, int number_of_fragments, int k) {
  int short_ones = 0;
  for (int f = 0; f < number_of_fragments; f++) short_ones += all_starters[f]->length <= k;
  if (short_ones == 1)
    fprintf(stderr, "1 sequence to check is no longer than k (%d letters): read-coherent by definition\n", k);
  else if (short_ones > 1)
    fprintf(stderr, "%d sequences to check are no longer than k (%d letters): read-coherent by definition\n",
            short_ones, k);
}

// Results lost on the way to disk must not end in a successful run, and no
// result file appears unless all of them are whole.
static void commit_outputs(run_outputs &out) {
  output_file *outputs[] = {&out.coherent_file,    &out.uncoherent_file,  &out.align_output,
                            &out.table_file,       &out.summary_file,     &out.multiqc_files[0],
                            &out.multiqc_files[1], &out.multiqc_files[2], &out.vcf_index,
                            &out.vcf_file};
  if (output_file *failed = commit_together(outputs, sizeof outputs / sizeof outputs[0]))
    fatal(1, "cannot write %s, exit\n", failed->path());
}

// The MultiQC files beside the summary, opened with the other results before
// the run (their names could be taken, or too long): the ranks only for
// events of several sequences.
static const struct {
  const char *suffix;
  void (*write)(FILE *, const run_figures &);
} multiqc_files[] = {{"_verilap_mqc.yaml", write_multiqc_table},
                     {"_verilap_reads_mqc.yaml", write_multiqc_reads},
                     {"_verilap_ranks_mqc.yaml", write_multiqc_ranks}};

static void open_multiqc_files(const run_options &run, run_outputs &out) {
  for (int i = 0; i < 3; i++) {
    if (multiqc_files[i].write == write_multiqc_ranks && run.sequences_per_event == 1) continue;
    out.multiqc_names[i] = multiqc_file_name(out.summary_file.path(), multiqc_files[i].suffix);
    open_output(run, out, out.multiqc_files[i], out.multiqc_names[i].c_str(),
                "cannot open %s for writing results: %s, exit\n");
  }
}

// The summary table, then its MultiQC files beside it.
static void write_summaries(run_outputs &out, const run_figures &figures) {
  write_run_summary(out.summary_file.stream(), figures);
  for (int i = 0; i < 3; i++)
    if (out.multiqc_files[i].is_open()) multiqc_files[i].write(out.multiqc_files[i].stream(), figures);
}

static void print_results(const run_options &run, const run_outputs &out, starter **all_starters,
                          int number_of_events) {
  const record_form form{run.quality, run.standard_fasta};
  if (run.sequences_per_event == 2)
    print_results_2_paths_per_event(out.coherent_out, out.uncoherent_out, all_starters, run.read_sets,
                                    number_of_events, form);
  else if (run.inversions)
    print_results_invs(out.coherent_out, out.uncoherent_out, all_starters, run.read_sets, number_of_events, form);
  else
    print_generic_results(out.coherent_out, out.uncoherent_out, all_starters, run.read_sets, number_of_events, form);
}

#if VERILAP_HTSLIB
static void write_vcf(const run_options &run, run_outputs &out, starter **all_starters, int number_of_events,
                      int argc, char **argv, const std::vector<read_set_label> &read_sets) {
  vcf_header_facts facts;
  for (int i = 0; i < argc; i++) facts.command_line += (i ? " " : "") + std::string(argv[i]);
  facts.error_rate = run.error_rate;
  for (const read_set_label &r : read_sets) facts.sample_names.push_back(r.name.c_str());
  vcf_target target;
  target.form = vcf_form_of(out.vcf_path);
  if (out.vcf_stdout >= 0) {
    target.fd = out.vcf_stdout;
    out.vcf_stdout = -1;  // htslib closes it
  } else {
    target.path = out.vcf_file.write_path();
    if (target.form == vcf_form::bgzf) target.index_path = out.vcf_index.write_path();
  }
  if (write_bubble_vcf(target, all_starters, number_of_events, facts)) return;
  if (target.path) fatal(1, "cannot write %s, exit\n", out.vcf_path);
  fatal(1, "cannot write the VCF to standard output, exit\n");
}
#endif

// What ties the partial results of a shard, or those a merge reads, to the run.
static checker_run run_identity(const run_options &run, const std::string &program_version) {
  checker_run identity;
  identity.program_version = program_version.c_str();
  identity.file_to_check = run.file_to_check;
  identity.file_to_check_id = identify_file(run.file_to_check);
  identity.settings.k = run.k;
  identity.settings.min_coverage = run.min_coverage;
  identity.settings.max_substitutions = run.max_substitutions;
  identity.settings.index_stride = run.index_stride;
  identity.settings.sequences_per_event = run.sequences_per_event;
  return identity;
}

// A shard run writes its partial results in place of the results.
static void check_shard_run(const run_options &run, const run_outputs &out) {
  out.shard.check(run.read_sets);
  if (!out.shard.partial) return;
  if (out.coherent_file.is_open() || out.uncoherent_file.is_open())
    fatal(1, "a shard run writes partial results in place of results: -o and -u do not go with --partial, exit\n");
  if (out.table_file.is_open() || out.summary_file.is_open())
    fatal(1, "a shard run writes partial results in place of results: --tsv and --summary do not go with --partial, "
             "exit\n");
  if (out.vcf_path)
    fatal(1, "a shard run writes partial results in place of results: --vcf does not go with --partial, exit\n");
  std::vector<const char *> outputs;
  if (out.align_output.is_open()) outputs.push_back(out.align_output.path());
  outputs.push_back(out.shard.partial);
  refuse_outputs_over_inputs(run_inputs(run), outputs);
}

static void print_start_lines(int argc, char **argv) {
  printf("This is verilap, version %s\n", version);
  printf("The command line was:\n");
  for (int i = 0; i < argc; i++) printf("%s ", argv[i]);
  printf("\n");
}

int main(int argc, char **argv) {
  setvbuf(stdout, nullptr, _IONBF, 0);
  run_options run;
  run_outputs out;
  run.max_threads = omp_get_num_procs();
  if (argc < 2) print_usage_and_exit(argv[0], 1);
  // "verilap merge <toCheck> <partial> ... [options]": the arguments after
  // "merge" read like those of a run, with partial files for read files.
  out.merging = strcmp(argv[1], "merge") == 0;
  const int skip = out.merging ? 1 : 0;
  // -h, --help and --version also work right after "merge".
  if (argc > skip + 1) {
    const char *first = argv[skip + 1];
    if (strcmp(first, "-h") == 0 || strcmp(first, "--help") == 0) {
      print_start_lines(argc, argv);
      print_usage_and_exit(argv[0], 0);
    }
    if (strcmp(first, "--version") == 0) print_version_and_exit();
  }
#if VERILAP_HTSLIB
  // With the VCF on standard output, what the run prints there goes to
  // standard error.
  if (vcf_on_standard_output(argc, argv)) {
    out.vcf_stdout = dup(STDOUT_FILENO);
    if (out.vcf_stdout < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
      fatal(1, "cannot set standard output apart for the VCF, exit\n");
  }
#endif
  const int positional_count = argc - skip;
  if (positional_count < 2) print_usage_and_exit(argv[0], 1);  // "verilap merge" alone
  char **positional = argv + skip;  // positional[0] stands in the program name's place

  run.file_to_check = positional[1];
  run.read_files = positional + 2;
  while (2 + run.read_sets < positional_count && positional[2 + run.read_sets][0] != '-') run.read_sets++;

  print_start_lines(argc, argv);

  const usage_errors errors{argv[0], print_usage_and_exit};
  if (run.file_to_check[0] == '-' && run.file_to_check[1] != '\0')
    errors.fail("option %s before the file to check: name the file to check and the %s files first, then the "
                "options",
                run.file_to_check, out.merging ? "partial" : "read");
  int first_option = 1 + run.read_sets;  // the last read file, or the file to check
  const int left = first_option + parse_options(positional_count - first_option, positional + first_option, errors,
                                                run, out);
  if (run.read_sets == 0) {
    if (out.merging)
      fprintf(stderr, "Error, no partial file: name the partial files after the file to check, before the options\n");
    else
      fprintf(stderr,
              "Error, no read file: name the read files after the file to check, before the options (standard "
              "input is not read)\n");
    print_usage_and_exit(argv[0], 1);
  }
  if (left < positional_count)
    errors.fail("%s after the options: name the %s files before the options", positional[left],
                out.merging ? "partial" : "read");
  if (run.bubbles && run.inversions) fatal(1, "cannot use both options -n and -I\n");
  if (out.vcf_path && !run.bubbles) fatal(1, "--vcf writes SNP bubbles: it goes with -n, exit\n");
  if (out.summary_file.is_open()) open_multiqc_files(run, out);
  if (!run.silent)
    printf("Each kmer(=%d) spanning each position should be covered by at least %d reads.\n", run.k,
           run.min_coverage);
  char **partials = run.read_files;
  const int partial_count = run.read_sets;
  checker_run identity{};
  std::vector<read_set_label> labels;
  // Partials of one project version only merge with each other.
  const std::string partial_version = std::string("verilap ") + project_version;
  if (out.merging) {
    identity = run_identity(run, partial_version);
  } else {
    const std::vector<const char *> paths(run.read_files, run.read_files + run.read_sets);
    const std::vector<std::string> names = read_set_names(out.names, paths, errors);
    for (int s = 0; s < run.read_sets; s++) labels.push_back({paths[s], names[s]});
    check_shard_run(run, out);
    check_read_file_names(run);
    if (out.shard.partial) identity = run_identity(run, partial_version);
  }
  run.first_set_shift = out.shard.first_set - 1;

  file_to_check file(run.file_to_check);
  if (!file.open()) fatal(1, "cannot open file %s, exit\n", run.file_to_check);

  if (!run.silent) printf("counts the number of fragments we have\n");
  const int number_of_starters = file.read(run.central_position_mode);
  int number_of_events = number_of_starters / run.sequences_per_event;
  const int fragments = number_of_events * run.sequences_per_event;
  if (!run.silent)
    printf("\nThe number of sequences in %s file is %d (%d events)\n\n%s\n", run.file_to_check, number_of_starters,
           number_of_events, out.merging ? "Merging partial results" : "Indexing");
  starter **all_starters;
  starter_index index(run.k);
  std::vector<read_set_tally> tallies;
  if (out.merging) {
    checker_read_sets read_sets;
    partial_merge merged =
        check_checker_partials(partials, partial_count, identity, fragments, run.quality, read_sets);
    run.read_sets = merged.sets_in_run();
    name_merged_read_sets(read_sets.labels, out.names, errors);
    labels = read_sets.labels;
    tallies = read_sets.tallies;
    all_starters = read_starters_without_rows(file, run, number_of_events);
    warn_of_short_sequences(all_starters, fragments, run.k);
    read_checker_partials(merged, all_starters, fragments);
  } else {
    all_starters = index_starters_from_input_file(file, run, number_of_events, index);
    warn_of_short_sequences(all_starters, fragments, run.k);
    std::vector<std::unique_ptr<fastx_block_reader>> read_readers = open_read_files(run);
    // The mapping phase prints nothing on standard output. Its progress line
    // goes to standard error when that is a terminal (unless -s), or when
    // asked for.
    std::unique_ptr<read_progress> progress;
    if (run.progress || (!run.silent && isatty(STDERR_FILENO)))
      progress.reset(new read_progress(STDERR_FILENO, run.read_sets));
    tallies = map_read_sets(index, run, all_starters, out.align_file, 0, run.read_sets, run.max_threads,
                            &read_readers, progress.get());
    if (progress) progress->finish();
    for (int s = 0; s < run.read_sets; s++)
      if (tallies[static_cast<size_t>(s)].reads_read == 0)
        fprintf(stderr, "read file %s holds no read\n", run.read_files[s]);
    if (run.quality)
      settle_quality_figures(all_starters, fragments, run.read_sets, run.sequences_per_event == 2, run.k);
  }

  if (out.shard.partial) {
    const uint32_t sets_in_run = out.shard.run_sets(run.read_sets);
    write_checker_partial(out.shard.partial, identity, run.quality, all_starters, fragments,
                          out.shard.range(run.read_sets), labels.data(), out.names != nullptr, tallies.data());
    printf("Partial results of read sets %d to %d of %u are in file %s\n", out.shard.first_set,
           out.shard.first_set - 1 + run.read_sets, sets_in_run, out.shard.partial);
  } else {
    print_results(run, out, all_starters, number_of_events);
  }
  if (out.table_file.is_open())
    write_result_table(out.table_file.stream(), all_starters, number_of_events, run.sequences_per_event,
                       labels.data(), run.read_sets, run.quality);
  if (out.summary_file.is_open())
    write_summaries(out, {all_starters, number_of_events, run.sequences_per_event, labels.data(), run.read_sets,
                          tallies.data(), multiqc_sections_of("verilap", out.summary_file.path())});
#if VERILAP_HTSLIB
  if (out.vcf_path) write_vcf(run, out, all_starters, number_of_events, argc, argv, labels);
#endif

  free_starters(all_starters, fragments);
  commit_outputs(out);
  // Standard output carries the summaries even when the results go to files.
  if (!close_stream(stdout)) fatal(1, "cannot write results to standard output, exit\n");
  return 0;
}
