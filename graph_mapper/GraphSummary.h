// Per graph and read set figures of a verilap_graph run, as a tab-separated
// table and as MultiQC custom content.
//
// The table: a header line, then one row per graph and read set:
//   graph  read_set  sample  read_file  reads_tested  reads_mapped  nodes  nodes_covered  edges  edges_covered
// graph (from 0, as the progress text numbers them) and read_set (from 1),
// sample the read set's name;
// reads_mapped counts the reads with a unique best placement on at least one
// strand; a node is covered when a read of the set covers one of its
// positions, an edge (a pair of reverse edges, as a GFA link) when a read of
// the set used it. The figures are those of the mapping, before any editing.
#pragma once

#include <cstdio>
#include <vector>

#include "read_set_names.h"
#include "report_text.h"

class DBG;

// Reads of one read set on one graph: those tested, and those with a unique
// best placement on at least one of their strands.
struct read_set_counts {
  long long tested = 0;
  long long mapped = 0;
};

struct graph_read_set_figures {
  int graph;
  int read_set;  // from 0
  read_set_counts reads;
  long long nodes, nodes_covered;
  long long edges, edges_covered;
};

// Appends the figures of every read set of a mapped graph: read set j tested
// tested[j] reads, mapped[j] of which were recorded on the graph.
void add_graph_figures(const DBG &graph, int graph_number, const long long *tested, const long long *mapped,
                       int read_sets, std::vector<graph_read_set_figures> &figures);

// The figures of a run, the labels of its read sets ([read set]) and the
// MultiQC section of its summary.
struct graph_run_figures {
  const std::vector<graph_read_set_figures> &figures;
  const read_set_label *read_sets;
  multiqc_sections sections;
};

void write_graph_summary(FILE *out, const graph_run_figures &run);

// MultiQC custom content, in the summary's own section: the table, and the
// reads of each graph and read set mapped or not as a bar plot. A sample is
// a read set, named "<name> graph <g>" when the run has more than one graph.
void write_graph_multiqc_table(FILE *out, const graph_run_figures &run);
void write_graph_multiqc_reads(FILE *out, const graph_run_figures &run);
