/*
 * Parses GFA text in two phases, because an L line may name a segment whose S line comes later.
 * While lines stream in, an accepted S line becomes a node with a placeholder id, and an L line
 * becomes a pending link holding names and a label. At the end of the input the nodes get their
 * final ids, then the links are resolved by name, reduced to one per reverse pair and checked
 * against the sequences. Node numbers, positions in `names` and positions in `segment_lines` are
 * the same, so the three must grow together.
 */
#include "gfa_reader.h"

#include <cctype>
#include <cstdarg>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "fatal.h"
#include "gz_line_reader.h"

namespace {

struct field {
  const char *text;
  size_t length;
};

// Splits a line at tabs into at most `max` fields; returns the field count
// (fields past `max` are counted, not stored).
int split_fields(const char *line, size_t length, field *fields, int max) {
  // A line without tabs gives one field, and a trailing tab gives an empty last one: "S\tx\t"
  // counts 3, the third of length 0.
  int count = 0;
  const char *p = line, *stop = line + length;
  for (;;) {
    const char *tab = static_cast<const char *>(memchr(p, '\t', stop - p));
    const char *field_end = tab ? tab : stop;
    if (count < max) fields[count] = {p, static_cast<size_t>(field_end - p)};
    count++;
    if (!tab) return count;
    p = tab + 1;
  }
}

// Names are kept as offsets, not pointers, because link_names may move in memory as later links
// append to it.
struct pending_link {
  unsigned long long line;
  uint64_t from, to;  // offsets of the NUL-terminated names in link_names
  uint8_t label;
};

// "+ +" FF, "- -" RR, "+ -" FR, "- +" RF.
uint8_t link_label(bool from_forward, bool to_forward) {
  if (from_forward) return to_forward ? FF : FR;
  return to_forward ? RF : RR;
}

class gfa_parser {
 public:
  gfa_parser(const char *path, int k, bridge_graph &graph, std::deque<std::string> &names)
      : path(path), k(k), graph(graph), names(names) {}

  void run() {
    gz_line_reader reader;
    // Cleared so that a failed open that sets no errno is reported as ENOENT, not with a stale
    // code.
    errno = 0;
    if (!reader.open(path)) fatal(1, "%s: cannot open: %s\n", path, strerror(errno ? errno : ENOENT));
    char *text;
    size_t length;
    read_status status;
    while ((status = reader.next(text, length)) == read_record) {
      line++;
      parse_line(text, length);
    }
    if (status == read_damaged)
      fatal(1, "%s:%llu: the file is damaged or truncated here (%s)\n", path, line + 1, reader.damage().c_str());
    if (graph.node_count() == 0) fatal(1, "%s: no S line: a graph needs at least one segment\n", path);
    number_segments();
    resolve_links();
  }

 private:
  // Prints path and line before the message and does not return. The format attribute counts the
  // implicit `this` as argument 1, hence 3 for fmt and 4 for its arguments.
  [[noreturn]] __attribute__((format(printf, 3, 4))) void fail(unsigned long long at, const char *fmt, ...) {
    fprintf(stderr, "%s:%llu: ", path, at);
    va_list ap;
    va_start(ap, fmt);
    vfprintf(stderr, fmt, ap);
    va_end(ap);
    fatal_exit(1);
  }

  void parse_line(const char *text, size_t length) {
    if (length == 0 || text[0] == '#') return;
    // Link names are later read back as C strings, where a NUL would end them early and could
    // match another segment.
    if (memchr(text, '\0', length)) fail(line, "line holds a NUL byte\n");
    // A lone "S" or "L" has no second byte to test and goes on, to be refused for its field count.
    if (length >= 2 && text[1] != '\t') return;  // a longer record type: not S or L
    if (text[0] == 'S') parse_segment(text, length);
    else if (text[0] == 'L') parse_link(text, length);
  }

  void parse_segment(const char *text, size_t length) {
    field f[3];
    int count = split_fields(text, length, f, 3);
    if (count < 3) fail(line, "S line has %d field%s, needs at least 3 (S, name, sequence)\n", count, plural(count));
    if (f[1].length == 0) fail(line, "S line with an empty segment name\n");
    // Copied because `text` points into the reader's buffer, which the next line overwrites. A
    // deque keeps its elements in place as it grows at the end, so the views in `segments` stay
    // valid.
    std::string &name = names.emplace_back(f[1].text, f[1].length);
    if (f[2].length == 1 && f[2].text[0] == '*') fail(line, "segment %s has no sequence (*)\n", name.c_str());
    // verilap_graph has no use for a node without letters, and the graph JSON refuses it.
    if (f[2].length == 0) fail(line, "segment %s has an empty sequence\n", name.c_str());
    for (size_t i = 0; i < f[2].length; i++) {
      unsigned char c = static_cast<unsigned char>(f[2].text[i]);
      if (!sequence_letter(c)) {
        if (isgraph(c)) fail(line, "sequence of segment %s holds '%c', not a letter\n", name.c_str(), c);
        fail(line, "sequence of segment %s holds the byte 0x%02x, not a letter\n", name.c_str(), c);
      }
    }
    if (graph.node_count() >= static_cast<size_t>(INT32_MAX)) fail(line, "too many segments\n");
    uint32_t number = static_cast<uint32_t>(graph.node_count());
    auto inserted = segments.emplace(std::string_view(name), number);
    if (!inserted.second)
      fail(line, "segment %s is defined twice (first on line %llu)\n", name.c_str(),
           segment_lines[inserted.first->second]);
    segment_lines.push_back(line);
    // The id 0 holds the place until number_segments, which must first know the largest integer
    // name of the whole file.
    graph.add_node(0, f[2].text, f[2].length);
  }

  void parse_link(const char *text, size_t length) {
    field f[6];
    int count = split_fields(text, length, f, 6);
    if (count < 6)
      fail(line, "L line has %d field%s, needs at least 6 (L, from, orientation, to, orientation, overlap)\n",
           count, plural(count));
    bool forward[2];
    for (int side = 0; side < 2; side++) {
      const field &o = f[2 + 2 * side];
      if (o.length != 1 || (o.text[0] != '+' && o.text[0] != '-'))
        fail(line, "orientation %s is neither + nor -\n", std::string(o.text, o.length).c_str());
      forward[side] = o.text[0] == '+';
    }
    check_overlap(f[5]);
    pending_link link{line, link_names.size(), 0, link_label(forward[0], forward[1])};
    link_names.append(f[1].text, f[1].length).push_back('\0');
    link.to = link_names.size();
    link_names.append(f[3].text, f[3].length).push_back('\0');
    links.push_back(link);
  }

  // The overlap must be "<k-1>M"; without -k the first link sets k.
  void check_overlap(const field &overlap) {
    const char *text = overlap.text;
    int size = static_cast<int>(overlap.length < 64 ? overlap.length : 64);  // as much as a message shows
    size_t digits = 0;
    unsigned long long matches = 0;
    // The bound keeps `matches` from overflowing on a long run of digits; a digit is then left
    // where the M is expected, and the field is refused. For "30M", digits ends at 2 and matches
    // at 30, so an unset k becomes 31.
    while (digits < overlap.length && isdigit(static_cast<unsigned char>(text[digits])) && matches < 1000000000)
      matches = matches * 10 + (text[digits++] - '0');
    if (digits == 0 || digits + 1 != overlap.length || text[digits] != 'M')
      fail(line, "overlap %.*s is not of the form <k-1>M\n", size, text);
    if (matches == 0) fail(line, "overlap %.*s: linked segments must share k-1 >= 1 letters\n", size, text);
    if (k == 0) {
      k = static_cast<int>(matches) + 1;
      k_line = line;
      k_from_link = true;
    }
    if (matches + 1 == static_cast<unsigned long long>(k)) return;
    if (k_from_link)
      fail(line, "overlap %.*s, but the first link (line %llu) has %dM: all links need the same\n", size, text,
           k_line, k - 1);
    fail(line, "overlap %.*s, expected %dM for k = %d\n", size, text, k - 1, k);
  }

  // The first pass gives integer names their own value and finds the first id above them; the
  // second numbers the rest from there. Names 5, a, 2, b get the ids 5, 6, 2, 7.
  void number_segments() {
    size_t n = graph.node_count();
    std::vector<bool> numbered(n);
    // Wider than int, so that the id INT_MAX can be stepped past; this is an error only if a name
    // without a number still needs an id.
    long long next_id = 0;
    for (size_t i = 0; i < n; i++) {
      int id;
      if (integer_name(names[i].data(), names[i].size(), id)) {
        graph.ids[i] = id;
        if (id >= next_id) next_id = static_cast<long long>(id) + 1;
      } else {
        numbered[i] = true;
      }
    }
    for (size_t i = 0; i < n; i++) {
      if (!numbered[i]) continue;
      if (next_id > INT_MAX) fail(segment_lines[i], "no node id left for segment %s\n", names[i].c_str());
      graph.ids[i] = static_cast<int>(next_id++);
    }
  }

  uint32_t find_segment(const pending_link &link, uint64_t name) {
    const char *text = link_names.c_str() + name;
    auto found = segments.find(std::string_view(text));
    if (found == segments.end()) fail(link.line, "link to missing segment %s\n", text);
    return found->second;
  }

  void resolve_links() {
    edge_pair_set pairs(links.size());
    for (const pending_link &link : links) {
      bridge_edge e{find_segment(link, link.from), find_segment(link, link.to), link.label};
      // The two edges of a pair describe the same overlap, so only the one listed first is tested.
      if (!pairs.insert(e)) continue;
      // k is set by now even if the caller passed 0, since check_overlap took it from the first
      // link.
      if (!edge_overlaps(graph, e, static_cast<uint64_t>(k - 1))) {
        std::string ends = names[e.source] + (leaves_forward(e.label) ? "+ " : "- ") + names[e.target] +
                           (enters_forward(e.label) ? "+" : "-");
        fail(link.line, "link %s: the sequences do not share %d letters\n", ends.c_str(), k - 1);
      }
      graph.edges.push_back(e);
    }
  }

  static const char *plural(int count) { return count == 1 ? "" : "s"; }

  const char *path;
  int k;
  bridge_graph &graph;
  std::deque<std::string> &names;
  unsigned long long line = 0;
  unsigned long long k_line = 0;
  bool k_from_link = false;
  std::unordered_map<std::string_view, uint32_t> segments;  // views into `names`
  std::vector<unsigned long long> segment_lines;
  std::string link_names;
  std::vector<pending_link> links;
};

}  // namespace


void read_gfa(const char *path, int k, bridge_graph &graph, std::deque<std::string> &names) {
  gfa_parser(path, k, graph, names).run();
}
