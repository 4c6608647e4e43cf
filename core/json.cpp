#include "json.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fatal.h"

block_allocator::block_allocator(size_t blocksize) : free_blocks(nullptr), blocksize(blocksize) {}

block_allocator::~block_allocator() {
  while (free_blocks) {
    block *next = free_blocks->next;
    ::free(free_blocks->buffer);
    free_blocks = next;
  }
}

void *block_allocator::malloc(size_t size) {
  if (!free_blocks || free_blocks->used + size > free_blocks->size) {
    const size_t alloc_size = size + sizeof(block) > blocksize ? size + sizeof(block) : blocksize;
    char *buffer = static_cast<char *>(xmalloc(alloc_size, "block_allocator"));
    block *b = reinterpret_cast<block *>(buffer);
    b->size = alloc_size;
    b->used = sizeof(block);
    b->buffer = buffer;
    b->next = free_blocks;
    free_blocks = b;
  }
  void *ptr = free_blocks->buffer + free_blocks->used;
  free_blocks->used += size;
  return ptr;
}

void block_allocator::reset() {
  if (!free_blocks) return;
  while (block *older = free_blocks->next) {
    free_blocks->next = older->next;
    ::free(older->buffer);
  }
  free_blocks->used = sizeof(block);
}

json_value *json_alloc(block_allocator *allocator) {
  json_value *value = static_cast<json_value *>(allocator->malloc(sizeof(json_value)));
  memset(value, 0, sizeof(json_value));
  return value;
}

void json_append(json_value *lhs, json_value *rhs) {
  rhs->parent = lhs;
  if (lhs->last_child)
    lhs->last_child = lhs->last_child->next_sibling = rhs;
  else
    lhs->first_child = lhs->last_child = rhs;
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Writes code point cp (below 0x10000) in UTF-8; returns the bytes written.
int write_utf8(char *out, unsigned cp) {
  if (cp <= 0x7F) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp <= 0x7FF) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  out[0] = static_cast<char>(0xE0 | (cp >> 12));
  out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (cp & 0x3F));
  return 3;
}

bool ends_number(char c) {
  return c == '\0' || c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ']' || c == '}';
}

// The bytes that end a plain run of string text: quote, backslash, control
// characters (the NUL included).
struct string_stops {
  bool stop[256];
  constexpr string_stops() : stop() {
    for (int c = 0; c < 0x20; c++) stop[c] = true;
    stop['"'] = stop['\\'] = true;
  }
  constexpr bool operator[](unsigned char c) const { return stop[c]; }
};
constexpr string_stops string_stop;

// Whether text starts with word (never reads past a NUL of text).
bool starts_with(const char *text, const char *word) {
  for (; *word; text++, word++)
    if (*text != *word) return false;
  return true;
}

}  // namespace

char *parse_float(char *first, char *last, float *out) {
  char *p = first;
  float sign = 1.0f;
  if (p != last && (*p == '-' || *p == '+')) {
    if (*p == '-') sign = -1.0f;
    p++;
  }
  float result = 0.0f;
  for (; p != last && is_digit(*p); p++) result = result * 10.0f + static_cast<float>(*p - '0');
  if (p != last && *p == '.') {
    p++;
    float inv_base = 0.1f;
    for (; p != last && is_digit(*p); p++) {
      result += static_cast<float>(*p - '0') * inv_base;
      inv_base *= 0.1f;
    }
  }
  result *= sign;
  if (p != last && (*p == 'e' || *p == 'E')) {
    p++;
    bool negative = false;
    if (p != last && (*p == '-' || *p == '+')) {
      negative = *p == '-';
      p++;
    }
    uint32_t e = 0;  // 32-bit, wrapping like the integer values of the reader
    for (; p != last && is_digit(*p); p++) e = e * 10u + static_cast<uint32_t>(*p - '0');
    const int exponent = static_cast<int>(e);
    if (exponent != 0) {
      float power = 1.0f;
      // Once the power is infinite it stays so: stop multiplying there.
      for (int i = 0; i < exponent && !std::isinf(power); i++) power *= 10.0f;
      result = negative ? result / power : result * power;
    }
  }
  *out = result;
  return p;
}

namespace {

// Scans the string whose text starts at `it` (just past its opening quote).
// With kWrite the decoded text goes to `out` (which may be the text itself:
// decoding never overtakes the reading) and is NUL-terminated; `out` ends past
// the last decoded byte. Returns the fault's description, `where` set, or
// null; `it` ends past the closing quote, or at the NUL of an unclosed string
// (reported by the caller when the text ends).
template <bool kWrite>
inline __attribute__((always_inline)) const char *scan_string(char *&it, char *&out, char *&where,
                                                              int &escaped_newlines) {
  char *first = it;
  for (;;) {
    // The plain run up to the next quote, backslash or control character,
    // moved only once an escape has shortened the text.
    char *run = it;
    while (!string_stop[static_cast<unsigned char>(*it)]) it++;
    if (kWrite) {
      if (out != run) memmove(out, run, static_cast<size_t>(it - run));
      out += it - run;
    }
    const unsigned char c = static_cast<unsigned char>(*it);
    if (c == '\0') break;
    if (c < 0x20) {
      where = first;
      return "Control characters not allowed in strings";
    }
    if (c == '"') {
      it++;
      break;
    }
    char decoded;
    switch (it[1]) {
      case '"': decoded = '"'; break;
      case '/': decoded = '/'; break;
      case '\\': decoded = '\\'; break;
      case 'b': decoded = '\b'; break;
      case 'f': decoded = '\f'; break;
      case 'n':
        decoded = '\n';
        escaped_newlines++;
        break;
      case 'r': decoded = '\r'; break;
      case 't': decoded = '\t'; break;
      case 'u': {
        unsigned cp = 0;
        for (int i = 2; i < 6; i++) {
          const int h = hex_value(it[i]);  // stops at a NUL: it is no digit
          if (h < 0) {
            where = it;
            return "Bad unicode codepoint";
          }
          cp = cp * 16 + static_cast<unsigned>(h);
        }
        if (kWrite) out += write_utf8(out, cp);
        it += 6;
        continue;
      }
      default: where = first; return "Unrecognized escape sequence";
    }
    if (kWrite) *out++ = decoded;
    it += 2;
  }
  if (kWrite) *out = '\0';
  return nullptr;
}

// The one grammar of the reader, over values handed to a builder:
//   open(type, name, at)   a container opens (at: its bracket)
//   close()                the innermost one closes
//   scalar(value, name)    a scalar (the fields of json_value that describe it)
// A name is the text of a member name (decoded when kDecode, else raw up to
// its closing quote), or null. Member names stay pending until a value takes
// them, whatever container that value is in (the reader only skips separators).
template <bool kDecode, class Builder>
class json_grammar {
 public:
  json_grammar(Builder &builder, std::vector<char> &open) : b_(builder), open_(open) { open_.clear(); }

  // The whole text from `source`: one object or array, then blanks. Returns
  // whether a value was read; false with desc set on a fault.
  bool text(char *source);
  // The one value at `it` (valid text: a container, or a scalar), leaving
  // `it` past it.
  void value(char *&it);

  const char *desc = nullptr;
  char *where = nullptr;
  int escaped_newlines = 0;

 private:
  // Reads the token at `it`; false on a fault.
  inline __attribute__((always_inline)) bool token(char *&it);
  bool fault(const char *text, char *position) {
    desc = text;
    where = position;
    return false;
  }

  Builder &b_;
  std::vector<char> &open_;  // the types of the open containers, innermost last
  char *name_ = nullptr;
  bool root_ = false;         // the outermost value has begun
  bool scalar_root_ = false;  // a scalar may be the outermost value
};

template <bool kDecode, class Builder>
bool json_grammar<kDecode, Builder>::text(char *source) {
  char *it = source;
  for (;;) {
    while (*it == ' ' || *it == '\t' || *it == '\n' || *it == '\r') it++;
    if (!*it) break;
    if (!token(it)) return false;
  }
  if (!open_.empty()) return fault("Not all objects/arrays have been properly closed", it);
  return root_;
}

template <bool kDecode, class Builder>
void json_grammar<kDecode, Builder>::value(char *&it) {
  root_ = false;
  scalar_root_ = true;
  do {
    while (*it == ' ' || *it == '\t' || *it == '\n' || *it == '\r') it++;
    if (!token(it)) return;
  } while (!open_.empty());
}

template <bool kDecode, class Builder>
bool json_grammar<kDecode, Builder>::token(char *&it) {
  const bool top = !open_.empty();
  switch (*it) {
    case '{':
    case '[': {
      const int type = *it == '{' ? JSON_OBJECT : JSON_ARRAY;
      char *at = it++;
      if (!top) {
        if (root_) return fault("Second root. Only one root allowed", it);
        root_ = true;
      }
      b_.open(type, name_, at);
      name_ = nullptr;
      open_.push_back(static_cast<char>(type));
      return true;
    }
    case '}':
    case ']':
      if (!top || open_.back() != (*it == '}' ? JSON_OBJECT : JSON_ARRAY))
        return fault("Mismatch closing brace/bracket", it);
      it++;
      open_.pop_back();
      b_.close();
      return true;
    case '"': {
      if (!top && !scalar_root_) return fault("Unexpected character", it);
      char *first = ++it;
      char *out = first;
      char *at = nullptr;
      if (const char *text = scan_string<kDecode>(it, out, at, escaped_newlines)) return fault(text, at);
      if (!name_ && top && open_.back() == JSON_OBJECT) {
        name_ = first;
      } else {
        json_value v{};
        v.type = JSON_STRING;
        v.string_value = first;
        b_.scalar(v, name_);
        name_ = nullptr;
      }
      return true;
    }
    case '-':
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9': {
      if (!top && !scalar_root_) return fault("Unexpected character", it);
      char *first = it;
      char *end = it;
      bool is_float = false;
      for (; !ends_number(*end); end++)
        if (*end == '.' || *end == 'e' || *end == 'E') is_float = true;
      json_value v{};
      if (is_float) {
        v.type = JSON_FLOAT;
        if (parse_float(first, end, &v.float_value) != end) return fault("Bad float number", first);
      } else {
        v.type = JSON_INT;
        char *p = first;
        const bool negative = *p == '-';
        if (negative) p++;
        uint32_t n = 0;     // wraps modulo 2^32, as int_value has always been read
        uint64_t wide = 0;  // stops past 10^17: far out of int range either way
        for (; p != end; p++) {
          if (!is_digit(*p)) return fault("Bad integer number", first);
          n = n * 10u + static_cast<uint32_t>(*p - '0');
          if (wide < 100000000000000000ull) wide = wide * 10u + static_cast<uint64_t>(*p - '0');
        }
        v.int_value = static_cast<int32_t>(negative ? 0u - n : n);
        v.long_value = negative ? -static_cast<long long>(wide) : static_cast<long long>(wide);
        v.int_fits = wide <= (negative ? 2147483648ull : 2147483647ull);
      }
      b_.scalar(v, name_);
      name_ = nullptr;
      it = end;
      return true;
    }
    case 't':
    case 'f':
    case 'n': {
      if (!top && !scalar_root_) return fault("Unexpected character", it);
      json_value v{};
      if (starts_with(it, "true")) {
        v.type = JSON_BOOL;
        v.int_value = 1;
        it += 4;
      } else if (starts_with(it, "false")) {
        v.type = JSON_BOOL;
        it += 5;
      } else if (starts_with(it, "null")) {
        v.type = JSON_NULL;
        it += 4;
      } else {
        return fault("Unknown identifier", it);
      }
      b_.scalar(v, name_);
      name_ = nullptr;
      return true;
    }
    case ',':
      if (!top) return fault("Unexpected character", it);
      it++;
      return true;
    case ':':
      if (!top || open_.back() != JSON_OBJECT) return fault("Unexpected character", it);
      it++;
      return true;
    default: return fault("Unexpected character", it);
  }
}

// Builds the whole tree, names and strings decoded in place.
class tree_builder {
 public:
  explicit tree_builder(block_allocator *allocator) : allocator_(allocator) {}

  void open(int type, char *name, char *) {
    json_value container{};
    container.type = type;
    top_ = add(container, name);
  }
  void close() { top_ = top_->parent; }
  void scalar(const json_value &v, char *name) { add(v, name); }
  json_value *root = nullptr;

 private:
  json_value *add(const json_value &v, char *name) {
    json_value *value = json_alloc(allocator_);
    *value = v;
    value->name = name;
    if (top_)
      json_append(top_, value);
    else
      root = value;
    return value;
  }
  block_allocator *allocator_;
  json_value *top_ = nullptr;
};

// Builds nothing: for the exact fault of a text.
struct no_builder {
  void open(int, char *, char *) {}
  void close() {}
  void scalar(const json_value &, char *) {}
};

// Builds the outline: the values of the containers the caller unfolds, their
// names and strings decoded into copies; the text is left as it is.
class outline_builder {
 public:
  outline_builder(block_allocator *allocator, json_unfold_rule unfold) : allocator_(allocator), unfold_(unfold) {}

  void open(int type, char *name, char *at) {
    const int depth = depth_++;
    if (passed_over(depth)) return;
    json_value proto{};
    proto.type = type;
    json_value *container = add(proto, name);
    if (unfold_(container, depth)) {
      top_ = container;
      return;
    }
    container->folded = true;
    container->string_value = at;
    folded_ = container;
    folded_depth_ = depth;
  }
  void close() {
    const int depth = --depth_;
    if (folded_) {
      if (depth == folded_depth_) folded_ = nullptr;
      return;
    }
    top_ = top_->parent;
  }
  void scalar(const json_value &v, char *name) {
    if (passed_over(depth_)) return;
    json_value *value = add(v, name);
    if (v.type == JSON_STRING) value->string_value = copy(v.string_value);
  }
  json_value *root = nullptr;

 private:
  // Whether a value at this depth lies inside a folded container, counting
  // the folded container's own items.
  bool passed_over(int depth) {
    if (!folded_) return false;
    if (depth == folded_depth_ + 1 && folded_->int_value < INT_MAX) folded_->int_value++;
    return true;
  }
  json_value *add(const json_value &v, char *name) {
    json_value *value = json_alloc(allocator_);
    *value = v;
    value->name = name ? copy(name) : nullptr;
    if (top_)
      json_append(top_, value);
    else
      root = value;
    return value;
  }
  // The decoded copy of the string whose raw text starts at `raw`.
  char *copy(char *raw) {
    char *end = raw;
    char *ignored = nullptr;
    int newlines = 0;
    scan_string<false>(end, ignored, ignored, newlines);
    // Rounded up: values and copies share the allocator's blocks.
    const size_t size = (static_cast<size_t>(end - raw) + alignof(json_value)) & ~(alignof(json_value) - 1);
    char *out = static_cast<char *>(allocator_->malloc(size));
    char *first = out;
    end = raw;
    scan_string<true>(end, out, ignored, newlines);
    return first;
  }

  block_allocator *allocator_;
  json_unfold_rule unfold_;
  json_value *top_ = nullptr;
  json_value *folded_ = nullptr;  // the folded container being passed over
  int folded_depth_ = 0;
  int depth_ = 0;
};

// The line of a fault, counted over the text as decoding left it.
int fault_line(const char *source, const char *where, int escaped_newlines) {
  int line = 1 - escaped_newlines;
  for (const char *p = source; p <= where; p++)
    if (*p == '\n') line++;
  return line;
}

}  // namespace

json_value *json_parse(char *source, char **error_pos, const char **error_desc, int *error_line,
                       block_allocator *allocator) {
  tree_builder builder(allocator);
  std::vector<char> open;
  json_grammar<true, tree_builder> grammar(builder, open);
  if (grammar.text(source)) return builder.root;
  if (!grammar.desc) return nullptr;
  // Decoded strings hold NULs and decoded line feeds: count raw bytes, and
  // take off the line feeds that decoding wrote.
  *error_pos = grammar.where;
  *error_desc = grammar.desc;
  *error_line = fault_line(source, grammar.where, grammar.escaped_newlines);
  return nullptr;
}

json_value *json_outline(char *source, char **error_pos, const char **error_desc, int *error_line,
                         block_allocator *allocator, json_unfold_rule unfold) {
  outline_builder builder(allocator, unfold);
  std::vector<char> open;
  {
    json_grammar<false, outline_builder> grammar(builder, open);
    if (grammar.text(source)) return builder.root;
    if (!grammar.desc) return nullptr;
  }
  // The fault as json_parse gives it: its line and the text from it are those
  // of the text decoded up to there.
  no_builder none;
  json_grammar<true, no_builder> grammar(none, open);
  grammar.text(source);
  *error_pos = grammar.where;
  *error_desc = grammar.desc;
  *error_line = fault_line(source, grammar.where, grammar.escaped_newlines);
  return nullptr;
}

json_items::json_items(const json_value *list)
    : built_(list->folded ? nullptr : list->first_child), text_(list->folded ? list->string_value + 1 : nullptr) {}

json_value *json_items::next(block_allocator *allocator) {
  if (!text_) {
    const json_value *item = built_;
    if (item) built_ = item->next_sibling;
    return const_cast<json_value *>(item);
  }
  while (*text_ == ' ' || *text_ == '\t' || *text_ == '\n' || *text_ == '\r' || *text_ == ',') text_++;
  if (*text_ == ']') {
    text_ = nullptr;
    return nullptr;
  }
  tree_builder builder(allocator);
  json_grammar<true, tree_builder> grammar(builder, open_);
  grammar.value(text_);
  return builder.root;
}

const json_value *json_unfold(const json_value *folded, block_allocator *allocator) {
  if (!folded->folded) return folded;
  tree_builder builder(allocator);
  std::vector<char> open;
  json_grammar<true, tree_builder> grammar(builder, open);
  char *it = folded->string_value;
  grammar.value(it);
  builder.root->name = folded->name;
  return builder.root;
}

size_t json_count(const json_value *container) {
  if (container->folded) return static_cast<size_t>(container->int_value);
  size_t n = 0;
  for (const json_value *v = container->first_child; v; v = v->next_sibling) n++;
  return n;
}
