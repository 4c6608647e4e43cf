// verilap_gfa: converts de Bruijn graphs between GFA 1 and the graph JSON of
// verilap_graph, both ways.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <string>

#include "bridge_graph.h"
#include "fatal.h"
#include "gfa_reader.h"
#include "graph_writers.h"
#include "json_graph_reader.h"
#include "nucleotide.h"
#include "output_file.h"
#include "project_version.h"

namespace {

const char *const usage_text =
    "verilap_gfa converts de Bruijn graphs between GFA 1 and the graph JSON of verilap_graph.\n"
    "\n"
    "USAGE\n"
    "  verilap_gfa to-json IN.gfa[.gz] [-k K] [-o OUT.json] [--names FILE]\n"
    "  verilap_gfa to-gfa IN.json[.gz] [-k K] [--set N | --sum] [-o OUT.gfa]\n"
    "\n"
    "to-json: S lines become nodes (a name that is an integer keeps its number, other names\n"
    "  are numbered in file order after the largest), each L line an edge and its reverse.\n"
    "  -k K          links must overlap by K-1 matches (default: the overlap of the first link)\n"
    "  -o OUT.json   output file (default: standard output)\n"
    "  --names FILE  writes each segment's name and node id, tab-separated, to FILE\n"
    "to-gfa: nodes become S lines, each pair of reverse edges one L line. With coverage\n"
    "  (verilap_graph -t coverage), S lines get DP:f: and one tag per read set (c1:f:, c2:f:, ...),\n"
    "  L lines RC:i:, the edge's read count. The segments of a multi-graph file (verilap_graph -M)\n"
    "  are named g<graph>_n<id>, graphs numbered from 1.\n"
    "  -k K          k-mer size (default: found from the sequences of the first edge)\n"
    "  --set N       DP and RC of read set N (default 1)\n"
    "  --sum         DP and RC summed over all read sets\n"
    "  -o OUT.gfa    output file (default: standard output)\n"
    "  -h, --help    this text\n"
    "  --version     the version of verilap\n"
    "IN may be - for standard input (plain or gzip-compressed).\n";

// `fmt` is a printf format with at most one %s, which `value` fills; without a %s the value is
// ignored.
[[noreturn]] void usage_error(const char *fmt, const char *value = "") {
  fprintf(stderr, "verilap_gfa: ");
  fprintf(stderr, fmt, value);
  fprintf(stderr, "\n\n%s", usage_text);
  fatal_exit(1);
}

struct options {
  bool to_json = false;
  const char *input = nullptr;
  const char *output = nullptr;
  const char *names = nullptr;
  int k = 0;  // 0: found from the input
  // Tells an explicit "--set 1" from the default, so that it too is refused beside --sum or for a
  // graph without coverage.
  bool set_given = false;
  coverage_choice choice;
};

// Accepts `minimum` to 1000000000, which fits an int, and only if strtol stops at the end of the
// text: "31x" is refused. errno is cleared first because strtol sets it on overflow but does not
// reset it on success. The message built here keeps its %s for usage_error to fill with the text.
int positive_number(const char *option, const char *text, int minimum) {
  char *end;
  errno = 0;
  long value = strtol(text, &end, 10);
  if (*text == '\0' || *end != '\0' || errno || value < minimum || value > 1000000000) {
    std::string what = std::string(option) + " needs an integer of " + std::to_string(minimum) + " or more, not %s";
    usage_error(what.c_str(), text);
  }
  return static_cast<int>(value);
}

options parse_command_line(int argc, char **argv) {
  // Every argument is searched before any is checked, so a request for help wins over mistakes
  // elsewhere on the line, and over --version.
  for (int i = 1; i < argc; i++)
    if (strcmp(argv[i], "-h") == 0 || strcmp(argv[i], "--help") == 0) {
      fputs(usage_text, stdout);
      fatal_exit(0);
    }
  for (int i = 1; i < argc; i++)
    if (strcmp(argv[i], "--version") == 0) {
      print_project_version(stdout);
      fatal_exit(0);
    }
  if (argc < 2) usage_error("a command is needed: to-json or to-gfa");
  options o;
  if (strcmp(argv[1], "to-json") == 0) o.to_json = true;
  else if (strcmp(argv[1], "to-gfa") != 0) usage_error("unknown command %s (to-json or to-gfa)", argv[1]);
  // A lone "-" is one character long, so it passes the unknown-option test and becomes the input.
  for (int i = 2; i < argc; i++) {
    std::string arg = argv[i];
    // An option of the other direction is left false here and ends as an unknown option, for
    // example --names after to-gfa.
    bool takes_value = arg == "-k" || arg == "-o" || (o.to_json && arg == "--names") || (!o.to_json && arg == "--set");
    // Must come before the ++i below, which would otherwise step onto the null pointer that ends
    // argv.
    if (takes_value && i + 1 == argc) usage_error("%s needs a value", argv[i]);
    if (arg == "-k") o.k = positive_number("-k", argv[++i], 2);
    else if (arg == "-o") o.output = argv[++i];
    else if (takes_value && arg == "--names") o.names = argv[++i];
    else if (takes_value && arg == "--set") {
      o.choice.read_set = positive_number("--set", argv[++i], 1);
      o.set_given = true;
    } else if (!o.to_json && arg == "--sum") o.choice.sum = true;
    else if (arg.size() > 1 && arg[0] == '-') usage_error("unknown option %s", argv[i]);
    else if (o.input) usage_error("one input file only, %s is a second one", argv[i]);
    else o.input = argv[i];
  }
  if (!o.input) usage_error("an input file is needed");
  // Tested after the loop, so the order of the two options does not matter.
  if (o.set_given && o.choice.sum) usage_error("--set and --sum exclude each other");
  return o;
}

// A result: the file named by `path` (written whole or not at all), or
// standard output when none is named.
class result {
 public:
  // A null path leaves file_ unopened; each method then tests path_ to choose between the file and
  // standard output.
  explicit result(const char *path) : path_(path) {
    if (path_ && !file_.open(path_)) fatal(1, "%s: cannot write: %s\n", path_, strerror(errno));
  }
  FILE *stream() const { return path_ ? file_.stream() : stdout; }
  // Checks that every write went through; the file stays out of sight
  // until commit().
  void close() {
    if (!(path_ ? file_.close() : close_stream(stdout))) failed();
  }
  // Call it after close(), once the writes are known to be good. For standard output there is
  // nothing to do.
  void commit() {
    if (path_ && !file_.commit()) failed();
  }

 private:
  [[noreturn]] void failed() const {
    fatal(1, "%s: cannot write: %s\n", path_ ? path_ : "standard output", strerror(errno));
  }
  // Not copied: the string must outlive this object, as those from argv do.
  const char *path_;
  output_file file_;
};

// Both outputs are written and closed before either is committed, so a failed write of the names
// table also keeps a named JSON file from appearing. JSON sent to standard output has already gone
// out by then.
void to_json(const options &o) {
  bridge_graph graph;
  std::deque<std::string> names;
  read_gfa(o.input, o.k, graph, names);
  result out(o.output);
  write_graph_json(out.stream(), graph);
  out.close();
  // A result without a path would mean standard output, so this one is made only when --names was
  // given.
  std::optional<result> table;
  if (o.names) {
    table.emplace(o.names);
    write_segment_names(table->stream(), names, graph);
    table->close();
  }
  out.commit();
  if (table) table->commit();
}

// Takes the options by value because k is filled in here when the user gave none.
void to_gfa(options o) {
  bridge_graph graph;
  read_graph_json(o.input, graph);
  if (graph.read_sets == 0 && (o.set_given || o.choice.sum))
    fatal(1, "%s: the graph has no coverage, so --set and --sum do not apply\n", o.input);
  if (graph.read_sets > 0 && o.choice.read_set > graph.read_sets)
    fatal(1, "%s: --set %d, but the graph has coverage of %d read set%s\n", o.input, o.choice.read_set,
          graph.read_sets, graph.read_sets == 1 ? "" : "s");
  if (graph.read_sets > max_tagged_read_sets)
    fatal(1, "%s: coverage of %d read sets, more than the %d that GFA tags can name (c1-c9, cA-cZ, ca-cz)\n",
          o.input, graph.read_sets, max_tagged_read_sets);
  // Without edges there is no overlap to derive or check; if -k was not given either, k goes to
  // write_gfa as 0.
  if (!graph.edges.empty()) {
    if (o.k == 0) {
      // The longest overlap that fits every edge, starting from the candidates of the first one; 0
      // if none does. An overlap of 30 gives k = 31. shared_overlap keeps its result below
      // INT32_MAX, so adding one still fits an int.
      uint64_t overlap = shared_overlap(graph);
      if (overlap == 0) fatal(1, "%s: the edges' sequences share no common overlap; give -k\n", o.input);
      o.k = static_cast<int>(overlap + 1);
    }
    // This matters for a k from the command line; a derived one has already passed the same test
    // inside shared_overlap. The number of edges comes back when all of them overlap, hence the
    // comparison below.
    size_t bad = first_edge_not_overlapping(graph, static_cast<uint64_t>(o.k - 1));
    if (bad < graph.edges.size()) {
      const bridge_edge &e = graph.edges[bad];
      fatal(1, "%s: edge %s -> %s (%s): the sequences do not share %d letters (k = %d)\n", o.input,
            graph.segment_name(e.source).c_str(), graph.segment_name(e.target).c_str(), label_text(e.label), o.k - 1,
            o.k);
    }
  }
  // Opened only after the checks above, so a graph refused there never touches the output.
  result out(o.output);
  write_gfa(out.stream(), graph, o.k, o.choice);
  out.close();
  out.commit();
}

}  // namespace

int main(int argc, char **argv) {
  // The parser returns only with an input set, so strcmp below never gets a null pointer. The
  // outputs are compared with the input before either conversion opens one.
  options o = parse_command_line(argc, argv);
  // Standard input ("-") is no file that an output could be.
  refuse_outputs_over_inputs({strcmp(o.input, "-") == 0 ? nullptr : o.input}, {o.output, o.names});
  if (o.to_json) to_json(o);
  else to_gfa(o);
  return 0;
}
