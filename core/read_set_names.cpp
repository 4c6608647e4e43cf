/*
 * Gives each read set of a run a name, from a comma-separated list or from the path of its read
 * file. Paths are cut into components, and read sets with the same last component get longer tails
 * until they differ, with a number as the last resort. A merge goes through the same choice, then
 * prefers the names its shards already carry and checks again for clashes.
 */
#include "read_set_names.h"

#include <cstring>
#include <map>

#include "fatal.h"

namespace {

// Components of a path, the last one without ".gz" and its sequence
// extension.
std::vector<std::string> name_parts(const char *path) {
  std::vector<std::string> parts;
  std::string part;
  for (const char *c = path;; c++) {
    if (*c == '/' || *c == '\0') {
      // Empty and "." components are dropped, so "./a//R1.fq" and "a/R1.fq" give the same parts;
      // ".." is kept.
      if (!part.empty() && part != ".") parts.push_back(part);
      part.clear();
      if (*c == '\0') break;
    } else {
      part += *c;
    }
  }
  // A path such as "/" leaves no component; the path itself stands in, so that back() is valid
  // here and in the callers.
  if (parts.empty()) parts.push_back(path);
  std::string &last = parts.back();
  auto strip = [&last](const char *ext) {
    const size_t n = strlen(ext);
    // The strict comparison keeps a file called just ".gz" from ending up with an empty name.
    if (last.size() > n && last.compare(last.size() - n, n, ext) == 0) {
      last.resize(last.size() - n);
      return true;
    }
    return false;
  };
  strip(".gz");
  // One sequence extension at most is removed: "a.fq.fa" becomes "a.fq".
  for (const char *ext : {".fastq", ".fasta", ".fq", ".fa", ".fna", ".txt"})
    if (strip(ext)) break;
  return parts;
}

// The last `n` components of `parts` joined by '/' (all of them when fewer).
std::string tail(const std::vector<std::string> &parts, size_t n) {
  std::string t;
  for (size_t i = parts.size() > n ? parts.size() - n : 0; i < parts.size(); i++) t += (t.empty() ? "" : "/") + parts[i];
  return t;
}

}  // namespace

std::vector<std::string> default_read_set_names(const std::vector<const char *> &paths) {
  std::vector<std::vector<std::string>> parts;
  for (const char *p : paths) parts.push_back(name_parts(p));
  std::vector<std::string> names;
  std::map<std::string, int> uses;
  for (const auto &p : parts) uses[p.back()]++;
  for (size_t i = 0; i < parts.size(); i++) {
    if (uses[parts[i].back()] == 1) {
      names.push_back(parts[i].back());
      continue;
    }
    // The shortest tail that no other read set of the same name shares, else
    // the path as given ("R1.fq" and "R1.fa").
    std::string name = paths[i];
    // For "R1.fq" and "s/R1.fq" the first has a single component, so this loop does not run and it
    // keeps "R1.fq"; the second gets "s/R1", since the other's tail of two is still "R1".
    for (size_t n = 2; n <= parts[i].size(); n++) {
      bool shared = false;
      for (size_t j = 0; j < parts.size() && !shared; j++)
        shared = j != i && parts[j].back() == parts[i].back() && tail(parts[j], n) == tail(parts[i], n);
      if (!shared) {
        name = tail(parts[i], n);
        break;
      }
    }
    names.push_back(name);
  }
  // What is still shared (one file named twice, or a tail equal to another
  // read set's name) gets the read-set number.
  std::map<std::string, int> count;
  // Counted in full before any name changes, so that every holder of a shared name gets its
  // number, the first one too: "a.fq" given twice becomes "a.fq#1" and "a.fq#2".
  for (const std::string &n : names) count[n]++;
  for (size_t i = 0; i < names.size(); i++)
    if (count[names[i]] > 1) names[i] += "#" + std::to_string(i + 1);
  return names;
}

std::vector<std::string> given_read_set_names(const char *list, int read_sets, const usage_errors &errors) {
  std::vector<std::string> names;
  std::string name;
  for (const char *c = list;; c++) {
    // The end of the list closes a name just as a comma does, so a trailing comma leaves an empty
    // last name, which is reported.
    if (*c == ',' || *c == '\0') {
      if (name.empty()) errors.fail("--names: name %zu is empty", names.size() + 1);
      for (const std::string &other : names)
        if (other == name) errors.fail("--names: the name %s is given twice", name.c_str());
      names.push_back(name);
      name.clear();
      if (*c == '\0') break;
    } else {
      if (*c == '\t' || *c == '\n' || *c == '\r')
        errors.fail("--names: name %zu holds a tab or a line break", names.size() + 1);
      name += *c;
    }
  }
  if (static_cast<int>(names.size()) != read_sets)
    errors.fail("--names gives %zu name%s for %d read set%s", names.size(), names.size() == 1 ? "" : "s", read_sets,
                read_sets == 1 ? "" : "s");
  return names;
}

std::vector<std::string> read_set_names(const char *list, const std::vector<const char *> &paths,
                                        const usage_errors &errors) {
  // Only a null list selects the default names; an empty one is still parsed and reported as an
  // empty name.
  return list ? given_read_set_names(list, static_cast<int>(paths.size()), errors) : default_read_set_names(paths);
}

void name_merged_read_sets(std::vector<read_set_label> &read_sets, const char *list, const usage_errors &errors) {
  std::vector<const char *> paths;
  // These pointers reach into the labels' own strings: read_sets must not be resized, nor a file
  // changed, while paths is in use.
  for (const read_set_label &r : read_sets) paths.push_back(r.file.c_str());
  const std::vector<std::string> names = read_set_names(list, paths, errors);
  if (list) {
    for (size_t s = 0; s < read_sets.size(); s++) read_sets[s].name = names[s];
    return;
  }
  std::map<std::string, size_t> given;
  for (size_t s = 0; s < read_sets.size(); s++) {
    std::string &name = read_sets[s].name;
    if (name.empty()) name = names[s];
    // Default names are distinct among themselves but may equal a shard's name: if the first shard
    // was named "R1" and the second, unnamed, holds "R1.fq" from another folder than a first file
    // "x.fq", both would be "R1".
    if (!given.emplace(name, s).second)
      fatal(1, "read sets %zu and %zu of the partial files are both named %s: name them with --names, exit\n",
            given[name] + 1, s + 1, name.c_str());
  }
}
