// A small in-place JSON reader. The whole text is parsed in one pass; strings
// are decoded over the text itself, so the tree points into the buffer and the
// buffer must outlive it. Values come from a block allocator and live until
// the allocator is destroyed. The reader is lenient about separators (commas
// and colons are only skipped) and strict about tokens.
#pragma once

#include <cstddef>
#include <cstdint>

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
};

// Parses text. Returns the root, or null: on an error with the three outputs
// set (position in the buffer, fixed description, line); for a text without
// any value with the outputs untouched.
json_value *json_parse(char *source, char **error_pos, const char **error_desc, int *error_line,
                       block_allocator *allocator);

json_value *json_alloc(block_allocator *allocator);
void json_append(json_value *lhs, json_value *rhs);

// Single-precision float grammar over [first, last): optional sign, digits,
// optional fraction, optional exponent. Returns where parsing stopped.
char *parse_float(char *first, char *last, float *out);
