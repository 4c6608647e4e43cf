#include "report_text.h"

#include <cstring>

void write_table_field(FILE *out, const char *text) {
  for (const char *c = text; *c; c++) fputc(*c == '\t' || *c == '\r' || *c == '\n' ? ' ' : *c, out);
}

void write_yaml_string(FILE *out, const char *text) {
  fputc('"', out);
  for (const unsigned char *c = reinterpret_cast<const unsigned char *>(text); *c; c++) {
    if (*c == '"' || *c == '\\') fputc('\\', out);
    fputc(*c < 0x20 || *c == 0x7f ? ' ' : *c, out);
  }
  fputc('"', out);
}

std::string multiqc_file_name(const char *summary_path, const char *suffix) {
  std::string stem = summary_path;
  const size_t n = stem.size();
  if (n > 4 && (stem.compare(n - 4, 4, ".tsv") == 0 || stem.compare(n - 4, 4, ".txt") == 0)) stem.resize(n - 4);
  return stem + suffix;
}

void write_multiqc_head(FILE *out, const char *parent, const char *parent_description, const char *id,
                        const char *name, const char *description, const char *plot_type) {
  fprintf(out,
          "id: \"%s_%s\"\n"
          "parent_id: \"%s\"\n"
          "parent_name: \"%s\"\n"
          "parent_description: \"%s\"\n"
          "section_name: \"%s\"\n"
          "description: \"%s\"\n"
          "plot_type: \"%s\"\n"
          "pconfig:\n"
          "  id: \"%s_%s_plot\"\n"
          "  title: \"%s: %s\"\n",
          parent, id, parent, parent, parent_description, name, description, plot_type, parent, id, parent, name);
}

const char *base_name(const char *path) {
  const char *slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}
