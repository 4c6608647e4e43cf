#include "json.h"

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

json_value *json_parse(char *source, char **error_pos, const char **error_desc, int *error_line,
                       block_allocator *allocator) {
  json_value *root = nullptr;
  json_value *top = nullptr;
  char *name = nullptr;
  int escaped_newlines = 0;
  char *it = source;
  const char *desc = nullptr;
  char *where = nullptr;

// Records the error and leaves the parse loop.
#define JSON_ERROR(text, position) \
  do {                             \
    desc = (text);                 \
    where = (position);            \
    goto error;                    \
  } while (0)

  for (;;) {
    while (*it == ' ' || *it == '\t' || *it == '\n' || *it == '\r') it++;
    if (!*it) break;
    switch (*it) {
      case '{':
      case '[': {
        json_value *object = json_alloc(allocator);
        object->name = name;
        name = nullptr;
        object->type = *it == '{' ? JSON_OBJECT : JSON_ARRAY;
        it++;
        if (top) {
          json_append(top, object);
        } else if (!root) {
          root = object;
        } else {
          JSON_ERROR("Second root. Only one root allowed", it);
        }
        top = object;
        break;
      }
      case '}':
      case ']':
        if (!top || top->type != (*it == '}' ? JSON_OBJECT : JSON_ARRAY))
          JSON_ERROR("Mismatch closing brace/bracket", it);
        it++;
        top = top->parent;
        break;
      case '"': {
        if (!top) JSON_ERROR("Unexpected character", it);
        it++;
        char *first = it;
        char *last = it;
        for (;;) {
          const unsigned char c = static_cast<unsigned char>(*it);
          if (c == '\0') break;  // the unclosed container is reported at the end
          if (c < 0x20) JSON_ERROR("Control characters not allowed in strings", first);
          if (c == '"') {
            it++;
            break;
          }
          if (c != '\\') {
            *last++ = *it++;
            continue;
          }
          switch (it[1]) {
            case '"': *last++ = '"'; break;
            case '/': *last++ = '/'; break;
            case '\\': *last++ = '\\'; break;
            case 'b': *last++ = '\b'; break;
            case 'f': *last++ = '\f'; break;
            case 'n':
              *last++ = '\n';
              escaped_newlines++;
              break;
            case 'r': *last++ = '\r'; break;
            case 't': *last++ = '\t'; break;
            case 'u': {
              unsigned cp = 0;
              for (int i = 2; i < 6; i++) {
                const int h = hex_value(it[i]);  // stops at a NUL: it is no digit
                if (h < 0) JSON_ERROR("Bad unicode codepoint", it);
                cp = cp * 16 + static_cast<unsigned>(h);
              }
              last += write_utf8(last, cp);
              it += 4;
              break;
            }
            default: JSON_ERROR("Unrecognized escape sequence", first);
          }
          it += 2;
        }
        *last = '\0';
        if (!name && top->type == JSON_OBJECT) {
          name = first;
        } else {
          json_value *value = json_alloc(allocator);
          value->name = name;
          name = nullptr;
          value->type = JSON_STRING;
          value->string_value = first;
          json_append(top, value);
        }
        break;
      }
      case '-':
      case '0': case '1': case '2': case '3': case '4':
      case '5': case '6': case '7': case '8': case '9': {
        if (!top) JSON_ERROR("Unexpected character", it);
        char *first = it;
        char *end = it;
        bool is_float = false;
        for (; !ends_number(*end); end++)
          if (*end == '.' || *end == 'e' || *end == 'E') is_float = true;
        json_value *value = json_alloc(allocator);
        value->name = name;
        name = nullptr;
        if (is_float) {
          value->type = JSON_FLOAT;
          if (parse_float(first, end, &value->float_value) != end) JSON_ERROR("Bad float number", first);
        } else {
          value->type = JSON_INT;
          char *p = first;
          const bool negative = *p == '-';
          if (negative) p++;
          uint32_t v = 0;  // wraps modulo 2^32, as int_value has always been read
          uint64_t wide = 0;  // stops past 10^17: far out of int range either way
          for (; p != end; p++) {
            if (!is_digit(*p)) JSON_ERROR("Bad integer number", first);
            v = v * 10u + static_cast<uint32_t>(*p - '0');
            if (wide < 100000000000000000ull) wide = wide * 10u + static_cast<uint64_t>(*p - '0');
          }
          value->int_value = static_cast<int32_t>(negative ? 0u - v : v);
          value->long_value = negative ? -static_cast<long long>(wide) : static_cast<long long>(wide);
          value->int_fits = wide <= (negative ? 2147483648ull : 2147483647ull);
        }
        json_append(top, value);
        it = end;
        break;
      }
      case 't':
      case 'f':
      case 'n': {
        if (!top) JSON_ERROR("Unexpected character", it);
        json_value *value = json_alloc(allocator);
        if (starts_with(it, "true")) {
          value->type = JSON_BOOL;
          value->int_value = 1;
          it += 4;
        } else if (starts_with(it, "false")) {
          value->type = JSON_BOOL;
          value->int_value = 0;
          it += 5;
        } else if (starts_with(it, "null")) {
          value->type = JSON_NULL;
          it += 4;
        } else {
          JSON_ERROR("Unknown identifier", it);
        }
        value->name = name;
        name = nullptr;
        json_append(top, value);
        break;
      }
      case ',':
        if (!top) JSON_ERROR("Unexpected character", it);
        it++;
        break;
      case ':':
        if (!top || top->type != JSON_OBJECT) JSON_ERROR("Unexpected character", it);
        it++;
        break;
      default: JSON_ERROR("Unexpected character", it);
    }
  }
  if (top) JSON_ERROR("Not all objects/arrays have been properly closed", it);
  return root;
#undef JSON_ERROR

error: {
  // Decoded strings hold NULs and decoded line feeds: count raw bytes, and
  // take off the line feeds that decoding wrote.
  int line = 1 - escaped_newlines;
  for (char *p = source; p <= where; p++)
    if (*p == '\n') line++;
  *error_pos = where;
  *error_desc = desc;
  *error_line = line;
  return nullptr;
}
}
