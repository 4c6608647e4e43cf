/*
 * Tests a lenient JSON reader. json_parse builds a tree of json_value nodes and decodes strings in
 * place, so the buffer is rewritten and must outlive the tree, as must the allocator. json_outline
 * builds only the objects and lists a rule selects and leaves the others folded, to be read later
 * from the text by json_unfold or json_items. After fixed cases for values, errors, floats and the
 * allocator, random texts are read both ways, with the tree of json_parse as the measure for the
 * outline.
 */
#include "json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "test_output.h"

namespace {

// Holds a parse together with all it points into. The outputs start as null and 0 so that a test
// can see whether the parse wrote them. Nodes and error_pos hold addresses inside text, so a
// copied or moved Parsed would point into another one's buffer.
struct Parsed {
  std::string text;  // the buffer, rewritten in place by the parse
  json_value *root = nullptr;
  char *error_pos = nullptr;
  const char *error_desc = nullptr;
  int error_line = 0;
  block_allocator allocator{1024};

  explicit Parsed(const std::string &source) : text(source) {
    root = json_parse(&text[0], &error_pos, &error_desc, &error_line, &allocator);
  }
  long error_offset() const { return error_pos ? error_pos - text.data() : -1; }
};

std::vector<json_value *> children(json_value *v) {
  std::vector<json_value *> out;
  for (json_value *c = v->first_child; c; c = c->next_sibling) out.push_back(c);
  return out;
}

TEST(JsonParse, TextWithoutValueLeavesTheOutputsUntouched) {
  // Blank text is not an error: the root is null as after a fault, but error_desc stays null, and
  // that tells the two apart.
  for (const char *text : {"", " \t\r\n "}) {
    Parsed p(text);
    EXPECT_EQ(p.root, nullptr);
    EXPECT_EQ(p.error_pos, nullptr);
    EXPECT_EQ(p.error_desc, nullptr);
    EXPECT_EQ(p.error_line, 0);
  }
}

// A member's name is stored in the node of its value, so values in a list have a null name. true
// and false share one type and differ in int_value.
TEST(JsonParse, BuildsTheTreeInDocumentOrder) {
  Parsed p(" \n{\"a\": 1, \"b\": [true, false, null, \"s\", -2.5], \"a\": {}}");
  ASSERT_NE(p.root, nullptr);
  EXPECT_EQ(p.root->type, JSON_OBJECT);
  EXPECT_EQ(p.root->parent, nullptr);
  std::vector<json_value *> members = children(p.root);
  ASSERT_EQ(members.size(), 3u);
  EXPECT_STREQ(members[0]->name, "a");
  EXPECT_EQ(members[0]->type, JSON_INT);
  EXPECT_EQ(members[0]->int_value, 1);
  EXPECT_STREQ(members[2]->name, "a");  // equal names stay separate members
  EXPECT_EQ(members[2]->type, JSON_OBJECT);
  EXPECT_EQ(p.root->last_child, members[2]);
  std::vector<json_value *> b = children(members[1]);
  ASSERT_EQ(b.size(), 5u);
  EXPECT_EQ(b[0]->type, JSON_BOOL);
  EXPECT_EQ(b[0]->int_value, 1);
  EXPECT_EQ(b[1]->type, JSON_BOOL);
  EXPECT_EQ(b[1]->int_value, 0);
  EXPECT_EQ(b[2]->type, JSON_NULL);
  EXPECT_EQ(b[3]->type, JSON_STRING);
  EXPECT_STREQ(b[3]->string_value, "s");
  EXPECT_EQ(b[3]->name, nullptr);
  EXPECT_EQ(b[4]->type, JSON_FLOAT);
  EXPECT_FLOAT_EQ(b[4]->float_value, -2.5f);
  EXPECT_EQ(b[4]->parent, members[1]);
}

// Commas and colons carry no structure. In an object the strings take turns by position: k is a
// name, v its value, and n a name again. A trailing comma adds no value.
TEST(JsonParse, SeparatorsAreOnlySkipped) {
  Parsed a("[1 2,]");
  ASSERT_NE(a.root, nullptr);
  std::vector<json_value *> items = children(a.root);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]->int_value, 1);
  EXPECT_EQ(items[1]->int_value, 2);

  Parsed b("{\"k\" \"v\" \"n\" 3}");  // members without colons
  ASSERT_NE(b.root, nullptr);
  std::vector<json_value *> members = children(b.root);
  ASSERT_EQ(members.size(), 2u);
  EXPECT_STREQ(members[0]->name, "k");
  EXPECT_STREQ(members[0]->string_value, "v");
  EXPECT_STREQ(members[1]->name, "n");
  EXPECT_EQ(members[1]->int_value, 3);
}

TEST(JsonParse, StringEscapesAreDecodedInPlace) {
  Parsed p("[\"a\\\"b\\/c\\\\d\\b\\f\\n\\r\\t\", \"\\u0041\\u00e9\\u20AC\"]");
  ASSERT_NE(p.root, nullptr);
  std::vector<json_value *> items = children(p.root);
  EXPECT_EQ(std::string(items[0]->string_value), "a\"b/c\\d\b\f\n\r\t");
  EXPECT_EQ(std::string(items[1]->string_value), "A\xC3\xA9\xE2\x82\xAC");
  EXPECT_GE(items[0]->string_value, p.text.data());  // points into the buffer
  EXPECT_LT(items[0]->string_value, p.text.data() + p.text.size());
}

TEST(JsonParse, Integers) {
  Parsed p("[-, -5, 0, 2147483647, -2147483648, 4294967297]");
  ASSERT_NE(p.root, nullptr);
  std::vector<int> values;
  for (json_value *v : children(p.root)) {
    EXPECT_EQ(v->type, JSON_INT);
    values.push_back(v->int_value);
  }
  // A lone minus is 0; values wrap modulo 2^32.
  EXPECT_EQ(values, (std::vector<int>{0, -5, 0, 2147483647, -2147483647 - 1, 1}));
}

TEST(JsonParse, Floats) {
  // A point or an exponent makes a number a float even when its value is whole, as in 3e0, and no
  // digit is needed after the point.
  Parsed p("[1.5e2, 1.e2, 2E-1, -0.25, 3e0, 1e+1]");
  ASSERT_NE(p.root, nullptr);
  std::vector<float> values;
  for (json_value *v : children(p.root)) {
    EXPECT_EQ(v->type, JSON_FLOAT);
    values.push_back(v->float_value);
  }
  EXPECT_EQ(values, (std::vector<float>{150.0f, 100.0f, 2.0f / 10.0f, -0.25f, 3.0f, 10.0f}));
}

TEST(JsonAtof, Grammar) {
  struct Case {
    const char *text;
    float value;
    int stop;  // characters consumed
  };
  for (const Case &c : std::vector<Case>{{"", 0.0f, 0},
                                         {"+", 0.0f, 1},
                                         {"12", 12.0f, 2},
                                         {"1.", 1.0f, 2},
                                         {".5", 0.5f, 2},
                                         {"1e", 1.0f, 2},
                                         {"1e0", 1.0f, 3},
                                         {"1.5x", 1.5f, 3},
                                         {"2e-2", 2.0f / 100.0f, 4},
                                         {"1e50", INFINITY, 4}}) {
    std::string text = c.text;
    // Starts at a value no case expects, so that an output left unwritten shows, even for the
    // empty text.
    float out = -1.0f;
    char *first = &text[0];
    char *stop = parse_float(first, first + text.size(), &out);
    EXPECT_EQ(stop - first, c.stop) << c.text;
    EXPECT_EQ(out, c.value) << c.text;
  }
  // A lone minus gives negative zero. It compares equal to 0.0f, so only signbit can show the
  // sign.
  std::string minus = "-";
  float out = 1.0f;
  parse_float(&minus[0], &minus[0] + 1, &out);
  EXPECT_EQ(out, 0.0f);
  EXPECT_TRUE(std::signbit(out));
}

TEST(JsonParse, Errors) {
  struct Case {
    const char *text;
    const char *desc;
    int line;
    long offset;
  };
  const std::vector<Case> cases = {
      {"{} {}", "Second root. Only one root allowed", 1, 4},
      {"{}\n5", "Unexpected character", 2, 3},
      {"{} \"s\"", "Unexpected character", 1, 3},
      {"{} ,", "Unexpected character", 1, 3},
      {"true", "Unexpected character", 1, 0},
      {":", "Unexpected character", 1, 0},
      {"[\"a\":2]", "Unexpected character", 1, 4},
      {"[1 # 2]", "Unexpected character", 1, 3},
      {"{]", "Mismatch closing brace/bracket", 1, 1},
      {"\n}", "Mismatch closing brace/bracket", 2, 1},
      {"[\"ab\tc\"]", "Control characters not allowed in strings", 1, 2},
      {"[\"ab\\qc\"]", "Unrecognized escape sequence", 1, 2},
      {"[\"x\\u12\"]", "Bad unicode codepoint", 1, 3},
      {"[\"x\\u12", "Bad unicode codepoint", 1, 3},
      {"[tru]", "Unknown identifier", 1, 1},
      {"[nul", "Unknown identifier", 1, 1},
      {"[12a]", "Bad integer number", 1, 1},
      {"[1-2]", "Bad integer number", 1, 1},
      {"[1.5x]", "Bad float number", 1, 1},
      {"[1e5e]", "Bad float number", 1, 1},
      {"{\n\"a\": [1,\n", "Not all objects/arrays have been properly closed", 3, 11},
      {"[\"open", "Not all objects/arrays have been properly closed", 1, 6},
      {"[12", "Not all objects/arrays have been properly closed", 1, 3},
  };
  for (const Case &c : cases) {
    Parsed p(c.text);
    EXPECT_EQ(p.root, nullptr) << c.text;
    ASSERT_NE(p.error_desc, nullptr) << c.text;
    EXPECT_STREQ(p.error_desc, c.desc) << c.text;
    EXPECT_EQ(p.error_line, c.line) << c.text;
    EXPECT_EQ(p.error_offset(), c.offset) << c.text;
  }
}

TEST(JsonParse, DecodedLineFeedEscapesDoNotShiftTheErrorLine) {
  // Decoding puts three real feeds into the buffer. Counting lines over the rewritten text would
  // give 6 instead of 3. The second text has underscores of the same width in place of the
  // escapes.
  Parsed with("[\"a\\nb\\nc\",\n\"d\\ne\",\n x]");
  Parsed without("[\"a__b__c\",\n\"d__e\",\n x]");
  EXPECT_STREQ(with.error_desc, "Unexpected character");
  EXPECT_EQ(with.error_line, 3);
  EXPECT_EQ(without.error_line, 3);
}

TEST(BlockAllocator, ServesRequestsFromBlocksWithHeaders) {
  block_allocator a(1024);
  EXPECT_EQ(a.free_blocks, nullptr);
  const size_t n = sizeof(json_value);
  // A block spends its first 32 bytes on its own header, so 992 remain for nodes. The loop below
  // fills the block up to the last whole node that fits.
  const size_t per_block = (1024 - 32) / n;
  char *first = static_cast<char *>(a.malloc(n));
  block_allocator::block *b = a.free_blocks;
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(sizeof(block_allocator::block), 32u);
  EXPECT_EQ(b->size, 1024u);
  EXPECT_EQ(b->buffer, reinterpret_cast<char *>(b));
  EXPECT_EQ(first, b->buffer + 32);
  for (size_t i = 1; i < per_block; i++) a.malloc(n);
  EXPECT_EQ(a.free_blocks, b);
  EXPECT_EQ(b->used, 32 + per_block * n);
  a.malloc(n);  // no room left: a new block in front
  EXPECT_NE(a.free_blocks, b);
  EXPECT_EQ(a.free_blocks->next, b);
  // 2000 bytes exceed the 992 a normal block can hold, so the request gets a block of its own
  // size, 2000 + 32, placed in front like the others.
  char *big = static_cast<char *>(a.malloc(2000));  // larger than a block
  EXPECT_EQ(a.free_blocks->size, 2032u);
  EXPECT_EQ(big, a.free_blocks->buffer + 32);
}

// Random texts in the reader's lenient grammar: separators left out or
// doubled, member names left without a value (they name the next value,
// wherever it is), escapes; some with one byte changed to make a fault.
class text_maker {
 public:
  explicit text_maker(unsigned seed) : random_(seed) {}

  std::string text() {
    std::string out;
    container(out, 0);
    // The changed byte need not make a fault, for it may fall inside a string or replace a blank.
    // The test therefore compares the outcomes and does not expect an error.
    if (pick(4) == 0) {
      const size_t at = pick(out.size());
      const char faults[] = {'x', '}', ']', '"', '\\', '\n', '\x01', '-', '.', '[', ':'};
      out[at] = faults[pick(sizeof faults)];
    }
    return out;
  }

 private:
  // n must be at least 1, since n - 1 would wrap for 0. A text has at least its two brackets, so
  // picking a place in it keeps to this.
  size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }
  void blank(std::string &out) {
    static const char *const blanks[] = {"", "", " ", "\n", "\r\n\t"};
    out += blanks[pick(5)];
  }
  void string(std::string &out) {
    static const char *const pieces[] = {"a", "id", "data", "ACGT", "\\n", "\\\"", "\\\\", "\\/", "\\u00e9",
                                         "\\u20AC", "\\t", "\\u000a", "x y"};
    out += '"';
    for (size_t n = pick(4); n > 0; n--) out += pieces[pick(sizeof pieces / sizeof *pieces)];
    out += '"';
  }
  void scalar(std::string &out) {
    // The two long integers exceed 32 and 64 bits, which brings int_fits and the wrapping of
    // values into the comparison.
    static const char *const scalars[] = {"0", "-12", "4294967297", "123456789012345678901", "1.5", "-2e3",
                                          "true", "false", "null"};
    if (pick(3) == 0)
      string(out);
    else
      out += scalars[pick(sizeof scalars / sizeof *scalars)];
  }
  void value(std::string &out, int depth) {
    // The limit ends the recursion: containers have depths 0 to 5, and values inside the deepest
    // are scalars.
    if (depth < 5 && pick(2) == 0)
      container(out, depth + 1);
    else
      scalar(out);
  }
  void container(std::string &out, int depth) {
    const bool object = pick(2) == 0;
    out += object ? '{' : '[';
    for (size_t n = pick(5); n > 0; n--) {
      blank(out);
      if (object) {
        string(out);
        blank(out);
        if (pick(6) != 0) out += ':';
        blank(out);
        if (pick(8) == 0) continue;  // a name without a value
      }
      value(out, depth);
      blank(out);
      // With the comma left out and empty blanks, two numbers can touch: 0 and -12 become 0-12, a
      // bad integer. So texts without a changed byte can fail to parse as well.
      if (n > 1 && pick(6) != 0) out += ',';
      if (pick(12) == 0) out += ',';
    }
    out += object ? '}' : ']';
  }

  std::mt19937 random_;
};

// A rule returns true for an object or list to be built at once and false for one to stay folded.
// The root has depth 0, so unfold_none folds even the root and unfold_top builds only that.
bool unfold_none(const json_value *, int depth) { return depth < 0; }
bool unfold_top(const json_value *, int depth) { return depth == 0; }
bool unfold_even(const json_value *, int depth) { return depth % 2 == 0; }
bool unfold_arrays(const json_value *c, int) { return c->type == JSON_ARRAY; }

// The outline's values, folded ones read back from the text, against the
// tree json_parse builds: same types, names and values in the same order.
// The values of a folded list come without the name that may pend into them
// from the value before (the reader never asks a list's values for one).
void expect_same_tree(const json_value *want, const json_value *got, block_allocator &scratch, bool named = true) {
  ASSERT_EQ(got->type, want->type);
  if (named) {
    ASSERT_EQ(got->name == nullptr, want->name == nullptr);
    if (want->name) {
      EXPECT_STREQ(got->name, want->name);
    }
  }
  switch (want->type) {
    case JSON_STRING: EXPECT_STREQ(got->string_value, want->string_value); return;
    case JSON_FLOAT: EXPECT_EQ(got->float_value, want->float_value); return;
    case JSON_INT:
      EXPECT_EQ(got->long_value, want->long_value);
      EXPECT_EQ(got->int_fits, want->int_fits);
      EXPECT_EQ(got->int_value, want->int_value);
      return;
    case JSON_BOOL: EXPECT_EQ(got->int_value, want->int_value); return;
    case JSON_NULL: return;
  }
  size_t count = 0;
  for (const json_value *c = want->first_child; c; c = c->next_sibling) count++;
  EXPECT_EQ(json_count(got), count);
  // A folded list is read value by value with json_items, which must return null right after the
  // last one. Folded objects, and containers already built, go through json_unfold below.
  if (got->folded && got->type == JSON_ARRAY) {
    json_items items(got);
    for (const json_value *c = want->first_child; c; c = c->next_sibling) {
      const json_value *item = items.next(&scratch);
      ASSERT_NE(item, nullptr);
      expect_same_tree(c, item, scratch, false);
    }
    EXPECT_EQ(items.next(&scratch), nullptr);
    return;
  }
  // scratch is not reset anywhere in this walk, because the outer calls still hold nodes taken
  // from it while the inner ones run.
  const json_value *whole = json_unfold(got, &scratch);
  const json_value *c = whole->first_child;
  for (const json_value *w = want->first_child; w; w = w->next_sibling, c = c->next_sibling) {
    ASSERT_NE(c, nullptr);
    expect_same_tree(w, c, scratch);
  }
  EXPECT_EQ(c, nullptr);
}

TEST(JsonOutline, ReadsWhatTheParseReadsAndFailsAsItFails) {
  const json_unfold_rule rules[] = {unfold_none, unfold_top, unfold_even, unfold_arrays};
  text_maker maker(20261221);
  for (int round = 0; round < 3000; round++) {
    const std::string source = maker.text();
    Parsed want(source);
    // The outline gets a fresh copy of the source, since the parse above has already rewritten its
    // own buffer.
    std::string text = source;
    char *error_pos = nullptr;
    const char *error_desc = nullptr;
    int error_line = 0;
    block_allocator outline(256), scratch(256);
    const json_value *root =
        json_outline(&text[0], &error_pos, &error_desc, &error_line, &outline, rules[round % 4]);
    SCOPED_TRACE(source);
    ASSERT_EQ(root == nullptr, want.root == nullptr);
    if (!root) {
      EXPECT_STREQ(error_desc, want.error_desc);
      EXPECT_EQ(error_line, want.error_line);
      EXPECT_EQ(error_pos - text.data(), want.error_offset());
      EXPECT_EQ(text, want.text);  // rewritten as the parse rewrites it
      continue;
    }
    // Folded parts are read from this text later, so a successful outline must leave it as it was,
    // unlike json_parse, which decodes escapes in it.
    EXPECT_EQ(text, source);
    expect_same_tree(want.root, root, scratch);
  }
}

TEST(JsonItems, ValuesOfAFoldedListComeOneAtATimeFromAResetAllocator) {
  std::string text = "{\"list\": [ {\"a\": \"x\\ty\"}, 7 [1, {}] \"s\"], \"after\": 1}";
  char *error_pos = nullptr;
  const char *error_desc = nullptr;
  int error_line = 0;
  block_allocator outline(1024), scratch(1024);
  const json_value *root = json_outline(&text[0], &error_pos, &error_desc, &error_line, &outline, unfold_top);
  ASSERT_NE(root, nullptr);
  const json_value *list = root->first_child;
  ASSERT_TRUE(list->folded);
  EXPECT_STREQ(list->name, "list");
  EXPECT_EQ(json_count(list), 4u);
  // The member after the folded list must be read correctly, which shows that the outline found
  // the end of the list.
  EXPECT_EQ(root->last_child->int_value, 1);
  json_items items(list);
  std::vector<int> types;
  while (const json_value *v = items.next(&scratch)) {
    types.push_back(v->type);
    if (v->type == JSON_OBJECT) {
      EXPECT_STREQ(v->first_child->string_value, "x\ty");
    }
    // Gives up the nodes of the value just read, so v must not be used after this. The position in
    // the list survives the reset, and a single block then serves the values one after another.
    scratch.reset();
    EXPECT_EQ(scratch.free_blocks->next, nullptr);
  }
  EXPECT_EQ(types, (std::vector<int>{JSON_OBJECT, JSON_INT, JSON_ARRAY, JSON_STRING}));
}

}  // namespace
