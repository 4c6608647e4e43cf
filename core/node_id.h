// Node ids as the graph files give them, and the table from ids to node
// numbers that a graph's reader fills.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The id of a segment named `name` when the name is a plain decimal
// integer in int range (optional minus, no leading zero, no "-0").
bool integer_name(const char *name, size_t length, int &id);

enum node_id_status { node_id_read, node_id_malformed, node_id_out_of_range };
// An id as the graph mapper writes it: "n" and a decimal integer (optional
// minus, leading zeros allowed) in int range.
node_id_status written_node_id(const char *text, int &id);

// Ids -> node numbers of one graph, in one block (no allocation per node).
// While the ids come in steps of one from the first (as unitig graphs number
// their nodes), an id is its number plus the first id and nothing is stored.
class node_id_table {
 public:
  // Empties the table, sized for `expected` ids.
  void clear(size_t expected);
  // Adds id -> number; false, with the number the id has, when it has one.
  bool insert(int id, uint32_t number, uint32_t &existing);
  bool find(int id, uint32_t &number) const;

 private:
  struct slot {
    int id;
    uint32_t number;  // UINT32_MAX: free
  };
  size_t index(int id) const;
  void grow();
  void store(int id, uint32_t number);
  std::vector<slot> slots_;
  size_t used_ = 0;
  size_t expected_ = 0;
  bool consecutive_ = true;  // ids so far: first_ + number, nothing stored
  long long first_ = 0;
  uint32_t count_ = 0;  // numbers given while consecutive
};
