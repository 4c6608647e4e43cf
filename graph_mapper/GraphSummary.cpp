/*
 * Turns the coverage counters of mapped graphs into figures and prints them. add_graph_figures
 * takes one graph and appends one record per read set, so the order in which graphs are added is
 * the order of the rows. The three writers walk those same records. They look up names and files
 * in run.read_sets by each record's read_set, so that array must reach as far as the highest one.
 */
#include "GraphSummary.h"

#include <string>

#include "DeBruijnGraph.h"
#include "report_text.h"

namespace {

// Each pair of reverse edges is counted once, from the end that comes first
// (an edge that is its own reverse, from its only end).
bool counted_end(const Node_dbg *source, const Edge_dbg *e) {
  // Between two nodes, the end at the lower address counts. On a loop both ends sit on one node,
  // so the labels decide, and <= rather than < keeps an edge whose label is its own reverse.
  return source < e->target_node || (source == e->target_node && e->label <= reverse_label(e->label));
}

// MultiQC names a sample after its key.
void write_sample_key(FILE *out, const graph_run_figures &run, const graph_read_set_figures &f) {
  // A graph number above 0 means several graphs: sample s then becomes "s graph 0" and "s graph
  // 1", as the bare name would give the same key twice. With graph 0 alone it stays s.
  bool graphs = false;
  for (const graph_read_set_figures &g : run.figures) graphs = graphs || g.graph > 0;
  std::string key = run.read_sets[f.read_set].name;
  if (graphs) key += " graph " + std::to_string(f.graph);
  fputs("  ", out);
  write_yaml_string(out, key.c_str());
  fputs(":\n", out);
}

void write_section_head(FILE *out, const graph_run_figures &run, const char *id, const char *name,
                        const char *description, const char *plot_type) {
  write_multiqc_head(out, run.sections, "Reads of each read set mapped on the graph.", id, name, description,
                     plot_type);
}

}  // namespace

void add_graph_figures(const DBG &graph, int graph_number, const long long *tested, const long long *mapped,
                       int read_sets, std::vector<graph_read_set_figures> &figures) {
  for (int j = 0; j < read_sets; j++) {
    // Filled by position: the inner braces are reads, the zeros the node and edge counts in the
    // struct's order.
    graph_read_set_figures f{graph_number, j, {tested[j], mapped[j]}, 0, 0, 0, 0};
    for (const Node_dbg *node : graph.nodes) {
      f.nodes++;
      // Stops at the first covered position, so a node counts once; one of length 0 is counted but
      // never covered.
      for (int p = 0; p < node->fragment.length; p++)
        if (graph.node_coverage(node, j, p)) {
          f.nodes_covered++;
          break;
        }
      for (const Edge_dbg *e : node->edges)
        if (counted_end(node, e)) {
          f.edges++;
          // The comparison adds 0 or 1: an edge used by 7 reads still counts once.
          f.edges_covered += graph.edge_coverage(e, j) > 0;
        }
    }
    figures.push_back(f);
  }
}

void write_graph_summary(FILE *out, const graph_run_figures &run) {
  fputs("graph\tread_set\tsample\tread_file\treads_tested\treads_mapped\tnodes\tnodes_covered\tedges\tedges_covered\n",
        out);
  for (const graph_read_set_figures &f : run.figures) {
    fprintf(out, "%d\t%d\t", f.graph, f.read_set + 1);
    write_table_field(out, run.read_sets[f.read_set].name.c_str());
    fputc('\t', out);
    write_table_field(out, run.read_sets[f.read_set].file.c_str());
    fprintf(out, "\t%lld\t%lld\t%lld\t%lld\t%lld\t%lld\n", f.reads.tested, f.reads.mapped, f.nodes, f.nodes_covered,
            f.edges, f.edges_covered);
  }
}

void write_graph_multiqc_table(FILE *out, const graph_run_figures &run) {
  write_section_head(out, run, "read_sets", "Read sets",
                     "Per graph and read set: reads tested, reads with a unique best placement, nodes and edges "
                     "that the reads cover.",
                     "table");
  // The data key comes last since the samples nest under it, their keys indented by two spaces and
  // their figures by four.
  fputs("headers:\n"
        "  reads_tested: {title: \"Reads\", description: \"Reads tested\", format: \"{:,.0f}\"}\n"
        "  reads_mapped: {title: \"Mapped\", description: \"Reads with a unique best placement\", "
        "format: \"{:,.0f}\"}\n"
        "  nodes_covered: {title: \"Nodes covered\", description: \"Nodes with a covered position\", "
        "format: \"{:,.0f}\"}\n"
        "  edges_covered: {title: \"Edges covered\", description: \"Edges used by a read\", format: \"{:,.0f}\"}\n"
        "data:\n",
        out);
  for (const graph_read_set_figures &f : run.figures) {
    write_sample_key(out, run, f);
    fprintf(out, "    reads_tested: %lld\n    reads_mapped: %lld\n    nodes_covered: %lld\n    edges_covered: %lld\n",
            f.reads.tested, f.reads.mapped, f.nodes_covered, f.edges_covered);
  }
}

void write_graph_multiqc_reads(FILE *out, const graph_run_figures &run) {
  write_section_head(out, run, "reads", "Reads", "Reads of each graph and read set with a unique best placement, or not.",
                     "bargraph");
  fputs("  ylab: \"Reads\"\n"
        "categories:\n"
        "  mapped: {name: \"Mapped uniquely\", color: \"#2b8cbe\"}\n"
        "  not_mapped: {name: \"Not mapped uniquely\", color: \"#bdbdbd\"}\n"
        "data:\n",
        out);
  for (const graph_read_set_figures &f : run.figures) {
    write_sample_key(out, run, f);
    // Of 1000 reads tested and 940 mapped, 60 are not mapped, so the two parts of a bar add up to
    // the reads tested.
    fprintf(out, "    mapped: %lld\n    not_mapped: %lld\n", f.reads.mapped, f.reads.tested - f.reads.mapped);
  }
}
