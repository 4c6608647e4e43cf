// Parses any bytes as a JSON document and checks the shape of the tree, or
// of the error, that comes back; the outline of the same bytes must agree with
// the parse, and its folded lists must read back as the parse read them.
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

bool unfold_top(const json_value *, int depth) { return depth == 0; }

// The outline of the text the parse read, against the parse's tree (root) or
// its fault.
void check_outline(const std::vector<char> &source, const std::vector<char> &parsed, const json_value *root,
                   const char *error_desc, long error_offset, int error_line) {
  std::vector<char> text = source;
  char *error_pos = nullptr;
  const char *desc = nullptr;
  int line = 0;
  block_allocator outline(1024), items(1024);
  const json_value *top = json_outline(text.data(), &error_pos, &desc, &line, &outline, unfold_top);
  check((top == nullptr) == (root == nullptr), "outline and parse disagree on success");
  if (!top) {
    check((desc && error_desc ? strcmp(desc, error_desc) == 0 : desc == error_desc) && line == error_line && (error_pos ? error_pos - text.data() : -1) == error_offset,
          "outline and parse disagree on the fault");
    check(text == parsed, "outline rewrote the text otherwise than the parse");
    return;
  }
  check(text == source, "outline rewrote the text");
  const json_value *want = root->first_child;
  for (const json_value *v = top->first_child; v; v = v->next_sibling, want = want->next_sibling) {
    check(want && v->type == want->type, "outline values");
    if (v->type != JSON_ARRAY) continue;
    json_items list(v);
    size_t n = 0;
    for (const json_value *c = want->first_child; c; c = c->next_sibling, n++) {
      const json_value *item = list.next(&items);
      check(item && item->type == c->type, "folded list read back otherwise");
      items.reset();
    }
    check(!list.next(&items) && n == json_count(v), "folded list length");
  }
  check(!want, "outline values");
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
  const std::vector<char> source = text;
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
    check_outline(source, text, root, error_desc, -1, error_line);
  } else if (error_desc) {
    check_outline(source, text, root, error_desc, error_pos - first, error_line);
    check(error_pos && inside(error_pos, first, last), "error position outside the text");
  } else {
    check(error_pos == nullptr && error_line == 0, "outputs set without an error");
    check_outline(source, text, root, nullptr, -1, 0);
    for (const char *p = first; p < last; p++)
      check(*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r', "no value and no error for a non-blank text");
  }
  return 0;
}
