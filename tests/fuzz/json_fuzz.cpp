// Parses any bytes as a JSON document and checks the shape of the tree, or
// of the error, that comes back.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_util.h"
#include "json.h"

namespace {

bool inside(const char *p, const char *first, const char *last) { return p >= first && p <= last; }

// Links of every value, visited without recursion: the document may nest
// deeper than the call stack.
void check_tree(const json_value *root, const char *first, const char *last) {
  check(root->parent == nullptr && root->next_sibling == nullptr, "root links");
  check(root->type == JSON_OBJECT || root->type == JSON_ARRAY, "root type");
  std::vector<const json_value *> pending{root};
  while (!pending.empty()) {
    const json_value *v = pending.back();
    pending.pop_back();
    check(v->type >= JSON_NULL && v->type <= JSON_BOOL, "type code");
    if (v->name) check(inside(v->name, first, last), "name outside the buffer");
    if (v->type == JSON_STRING) check(inside(v->string_value, first, last), "string outside the buffer");
    if (v->type == JSON_BOOL) check(v->int_value == 0 || v->int_value == 1, "boolean value");
    const bool container = v->type == JSON_OBJECT || v->type == JSON_ARRAY;
    check(container || v->first_child == nullptr, "children of a scalar");
    const json_value *previous = nullptr;
    for (const json_value *c = v->first_child; c; c = c->next_sibling) {
      check(c->parent == v, "parent link");
      previous = c;
      pending.push_back(c);
    }
    check(v->last_child == previous, "last child");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The reader works in place on a NUL-terminated text; bytes after an
  // embedded NUL are never looked at.
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  char *first = text.data();
  char *last = first + strlen(first);
  char *error_pos = nullptr;
  const char *error_desc = nullptr;
  int error_line = 0;
  block_allocator allocator(1024);
  json_value *root = json_parse(first, &error_pos, &error_desc, &error_line, &allocator);
  if (root) {
    check(error_desc == nullptr && error_pos == nullptr, "error outputs set on success");
    check_tree(root, first, last);
  } else if (error_desc) {
    check(error_pos && inside(error_pos, first, last), "error position outside the text");
  } else {
    check(error_pos == nullptr && error_line == 0, "outputs set without an error");
    for (const char *p = first; p < last; p++)
      check(*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r', "no value and no error for a non-blank text");
  }
  return 0;
}
