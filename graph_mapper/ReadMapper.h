// Placing one read on every graph of an index. A mapper is the working state
// of one mapping thread (position maps, extension stack, seed hits,
// candidates); the index it reads is shared. Each strand of the read is
// placed through its seed hits, and on each graph that it hits, independently,
// a strand counts when its best placement on that graph is unique. Placing
// changes nothing in the graphs: the placements found are recorded in the
// coverage afterwards, in read order (MappingPass.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "PositionMaps.h"
#include "SeedHits.h"

class Edge_dbg;
class GraphIndex;
class Node_dbg;

// The unique best placement of one strand of a read on one graph: the read
// lies at offset on node, and continues along the edges of the left and the
// right path, held in a shared path buffer.
struct placement {
  int graph;
  Node_dbg *node;
  int offset;
  uint32_t left, left_count;    // the left path: edges [left, left + left_count) of the buffer
  uint32_t right, right_count;  // the right path
};

// Reads longer than this are not placed. A read is placed only when all of
// it lies on the graph within max_substitutions substitutions, which reads of
// this length from a sequencer never do, and a mapper's working state grows
// with the read (about 70 bytes per letter): the limit bounds it, whatever the
// read files hold.
constexpr int kLongestMappedRead = 100000;

class ReadMapper {
 public:
  // Reads are placed with at most max_substitutions substitutions.
  ReadMapper(const GraphIndex &index, int max_substitutions);

  // Places both strands of the read (len letters, upper-cased here in place)
  // on every graph of the index; appends the placements found, those of the
  // read before those of its reverse complement, their paths to `paths` and
  // the reverses of their edges to `reverses` (GraphIndex::reverse_edges). A
  // read longer than kLongestMappedRead gets none.
  void map_read(char *read, int len, std::vector<placement> &found, std::vector<Edge_dbg *> &paths,
                std::vector<Edge_dbg *> &reverses);

  // The steps of a placement, for the strand being mapped.

  // What an extension of the read through the graph finds: the substitutions
  // of its unique best completion (INT_MAX when there is none), and whether
  // they are within max_substitutions.
  struct extension {
    int count;
    bool ok;
  };
  // Memoised extension of the read (read_len letters) from position read_pos,
  // laid on position node_pos of node (an index node number) walked in the
  // given orientation, towards the read's end (right) or its start (left, on
  // the reversed read).
  extension map_fragment(uint32_t node, const char *read, int read_len, int read_pos, int node_pos, bool forward,
                         bool right);
  // The placement of the read around one seed hit: when placed, its
  // substitutions and the first edge number of its left and of its right
  // path (kNoEdge where the read ends within the node).
  struct seed_placement {
    bool placed;
    int count;
    uint32_t left;
    uint32_t right;
  };
  // Places the read around the seed hit at position node_pos of node and
  // position read_pos of the read. reversed_read is the reverse complement of
  // read, on which the left extension runs.
  seed_placement map_approx_a_fragment(int node_pos, int read_pos, uint32_t node, const char *read,
                                       const char *reversed_read, int read_len);
  // The position maps of every node, for the strand being mapped; cleared
  // after each strand.
  PositionMaps positions;

 private:
  // One node entered by an extension whose continuation is still open.
  struct extension_frame {
    uint32_t node;
    int length;
    int offset;
    int own;  // substitutions in the node's own compared letters
    bool forward;
    bool unique;
    uint32_t edge, end;  // the next edge number to try, the end of the node's edges
    uint32_t choice;
    int best;
  };
  struct candidate {
    int count;
    uint32_t left;
    uint32_t right;
    uint32_t node;
    int offset;
    int graph;
  };

  // One step of an extension: its answer when known at once; else a frame
  // for the node entered is on the stack, its continuation still to explore.
  struct step {
    bool known;
    extension answer;
  };

  void map_strand(const char *read, const char *reversed, int len, int strand, std::vector<placement> &found,
                  std::vector<Edge_dbg *> &paths, std::vector<Edge_dbg *> &reverses);
  void read_back(uint32_t first, int offset, bool right, std::vector<Edge_dbg *> &paths,
                 std::vector<Edge_dbg *> &reverses);
  int count_substitutions(const char *sequence, int length, bool forward, int node_pos, const char *read,
                          int read_len, int read_pos, int count) const;
  // The node (number, letters, length, edges) as the index views it.
  step enter(uint32_t node, const char *sequence, int length, uint32_t first_edge, uint32_t end_edge, const char *read,
             int read_len, int read_pos, int node_pos, bool forward, bool right);
  step settle(uint32_t node, int length, uint32_t first_edge, uint32_t end_edge, int offset, int own, bool forward,
              bool right, int read_len);
  uint32_t next_edge(const step &last);
  extension extend(int read_len, const char *read, bool right);

  const GraphIndex &index_;
  int max_substitutions;
  std::vector<extension_frame> extension_stack;
  SeedHits hits_;
  std::vector<candidate> candidates_;
  // Per graph, for the strand being mapped: the best count so far, the
  // candidate holding it (-1 on a tie), valid where the stamp is current.
  std::vector<int> best_, chosen_;
  std::vector<uint32_t> stamp_;
  uint32_t current_stamp_ = 0;
  std::vector<int> graphs_hit_;
  // The reverse complement of the read, and that of the reverse complement
  // when it is not the read: the left extension of each strand runs on the
  // other.
  std::string reversed_, restored_;
};
