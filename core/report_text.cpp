/*
 * Writes text into tables and YAML so that odd bytes in it cannot break their layout, and derives
 * the names, ids and titles of MultiQC files from a summary's path. The file name and the section
 * title share one stem, so they stay in step. The head of a MultiQC file is written first and left
 * open under its plot settings for the caller to continue.
 */
#include "report_text.h"

#include <cstring>

void write_table_field(FILE *out, const char *text) {
  for (const char *c = text; *c; c++) fputc(*c == '\t' || *c == '\r' || *c == '\n' ? ' ' : *c, out);
}

void write_yaml_string(FILE *out, const char *text) {
  fputc('"', out);
  // Read as unsigned, bytes of UTF-8 letters lie above 0x20 and pass unchanged; as negative chars
  // they would turn into blanks.
  for (const unsigned char *c = reinterpret_cast<const unsigned char *>(text); *c; c++) {
    if (*c == '"' || *c == '\\') fputc('\\', out);
    fputc(*c < 0x20 || *c == 0x7f ? ' ' : *c, out);
  }
  fputc('"', out);
}

namespace {

// A summary's path without a final ".tsv" or ".txt".
std::string summary_stem(const char *summary_path) {
  std::string stem = summary_path;
  const size_t n = stem.size();
  // A name that is nothing but ".tsv" is kept, so the stem is not emptied; "a.txt.tsv" loses its
  // last extension only.
  if (n > 4 && (stem.compare(n - 4, 4, ".tsv") == 0 || stem.compare(n - 4, 4, ".txt") == 0)) stem.resize(n - 4);
  return stem;
}

}  // namespace

std::string multiqc_file_name(const char *summary_path, const char *suffix) {
  return summary_stem(summary_path) + suffix;
}

multiqc_sections multiqc_sections_of(const char *program, const char *summary_path) {
  const std::string stem = summary_stem(summary_path);
  multiqc_sections s{std::string(program) + "_", std::string(program) + " " + stem};
  // Program "p" with "out/s1.tsv" gives the id "p_out_s1" and the title "p out/s1". The ranges are
  // spelled out so that the locale has no say.
  for (const char c : stem)
    s.id += (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ? c : '_';
  return s;
}

void write_multiqc_head(FILE *out, const multiqc_sections &parent, const char *parent_description, const char *id,
                        const char *name, const char *description, const char *plot_type) {
  const char *p = parent.id.c_str();
  fprintf(out, "id: \"%s_%s\"\nparent_id: \"%s\"\nparent_name: ", p, id, p);
  // The title holds a path from outside, so it is escaped; the texts printed with %s must hold no
  // quote or backslash that YAML would misread.
  write_yaml_string(out, parent.title.c_str());
  fprintf(out,
          "\n"
          "parent_description: \"%s\"\n"
          "section_name: \"%s\"\n"
          "description: \"%s\"\n"
          "plot_type: \"%s\"\n"
          "pconfig:\n"
          "  id: \"%s_%s_plot\"\n"
          "  title: ",
          parent_description, name, description, plot_type, p, id);
  write_yaml_string(out, (parent.title + ": " + name).c_str());
  fputc('\n', out);
}

const char *base_name(const char *path) {
  const char *slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}
