// A small in-place JSON reader. The whole text is parsed in one pass; strings
// are decoded over the text itself, so the tree points into the buffer and the
// buffer must outlive it. Values come from a block allocator and live until
// the allocator is destroyed or reset. The reader is lenient about separators
// (commas and colons are only skipped) and strict about tokens.
//
// A large text need not be held as one tree: its outline (json_outline) checks
// it all as json_parse would and builds only the values the caller unfolds;
// the other containers are folded, and are read later from the text, a list
// one item at a time (json_items) or a container whole (json_unfold).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum json_type { JSON_NULL = 0, JSON_OBJECT = 1, JSON_ARRAY = 2, JSON_STRING = 3, JSON_INT = 4, JSON_FLOAT = 5, JSON_BOOL = 6 };

struct json_value {
  json_value *parent;
  json_value *next_sibling;
  json_value *first_child;
  json_value *last_child;
  char *name;  // member name inside an object, or null
  union {
    char *string_value;
    float float_value;
    long long long_value;  // integers, exact up to 10^17 in size (larger ones stop past it)
  };
  int int_value;  // integers modulo 2^32, and 1/0 for true/false
  int type;       // json_type
  bool int_fits;  // an integer within the range of int
  // A container of an outline whose values were not built: string_value is
  // its opening bracket in the text, int_value the number of its values (at
  // most INT_MAX).
  bool folded;
};

// Bump allocator. Each block starts with a 32-byte header (capacity and bytes
// used, both counting the header, the block's base address and the next older
// block) followed by the space handed out. Space left in older blocks is never
// reused.
class block_allocator {
 public:
  struct block {
    uint64_t size;
    uint64_t used;
    char *buffer;
    block *next;
  };

  block *free_blocks;  // newest block, or null
  size_t blocksize;

  explicit block_allocator(size_t blocksize);
  ~block_allocator();
  block_allocator(const block_allocator &) = delete;
  block_allocator &operator=(const block_allocator &) = delete;

  void *malloc(size_t size);
  // Hands back all space, keeping the newest block for what comes next.
  void reset();
};

// Parses text. Returns the root, or null: on an error with the three outputs
// set (position in the buffer, fixed description, line); for a text without
// any value with the outputs untouched.
json_value *json_parse(char *source, char **error_pos, const char **error_desc, int *error_line,
                       block_allocator *allocator);

// Which containers an outline builds the values of: called for each container
// whose parent was unfolded (depth 0: the outermost one), named and linked.
typedef bool (*json_unfold_rule)(const json_value *container, int depth);

// Checks text as json_parse does, with the same results on a fault (and the
// text then rewritten as json_parse leaves it); on success leaves the text as
// it is and returns its outline: the containers `unfold` chooses built, with
// their names and strings decoded into copies from the allocator, the other
// containers folded.
json_value *json_outline(char *source, char **error_pos, const char **error_desc, int *error_line,
                         block_allocator *allocator, json_unfold_rule unfold);

// The values of a list one at a time: a built list's as they are; a folded
// list's parsed from the text of an outline, each a tree of its own from the
// allocator (which may be reset between values), its strings decoded in
// place. A folded container is read once: reading decodes its text.
class json_items {
 public:
  explicit json_items(const json_value *list);
  // The next value, or null after the last.
  json_value *next(block_allocator *allocator);

 private:
  const json_value *built_;  // the next value of a built list
  char *text_;               // in a folded list, the text after the last value read; null at the end
  std::vector<char> open_;   // the parser's open containers
};

// A folded container as a tree from the allocator (the container itself when
// it is not folded).
const json_value *json_unfold(const json_value *folded, block_allocator *allocator);
// The number of values of a container.
size_t json_count(const json_value *container);

json_value *json_alloc(block_allocator *allocator);
void json_append(json_value *lhs, json_value *rhs);

// Single-precision float grammar over [first, last): optional sign, digits,
// optional fraction, optional exponent. Returns where parsing stopped.
char *parse_float(char *first, char *last, float *out);
