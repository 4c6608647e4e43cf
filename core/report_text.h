// Text helpers of the tables (tab-separated) and MultiQC custom-content
// files (YAML) that the programs write beside their usual results.
#pragma once

#include <cstdio>
#include <string>

// A text as one table field: tabs, carriage returns and line feeds become
// blanks, so that the field cannot split a row.
void write_table_field(FILE *out, const char *text);

// A text as a double-quoted YAML scalar, with `"` and `\` escaped and other
// control bytes written as blanks.
void write_yaml_string(FILE *out, const char *text);

// Name of a MultiQC file beside a summary table: the table's name without a
// final ".tsv" or ".txt", then `suffix` (which ends in "_mqc.yaml", the name
// pattern MultiQC looks for).
std::string multiqc_file_name(const char *summary_path, const char *suffix);

// The report section that the MultiQC files of one summary make: its id is
// "<program>_<summary path>", every byte but letters, digits, '_' and '-'
// written '_', its title "<program> <summary path>" (the path as given,
// without a final ".tsv" or ".txt"), so that the summaries of several runs
// give sections of their own in one report.
struct multiqc_sections {
  std::string id;
  std::string title;
};
multiqc_sections multiqc_sections_of(const char *program, const char *summary_path);

// The head of a MultiQC custom-content file: section `id` (written
// "<parent id>_<id>", its plot "<parent id>_<id>_plot") of the report section
// `parent`, with its plot type; the caller adds the plot's other settings
// (indented under "pconfig:"), then the headers or categories and the data.
// Texts other than the parent's title are written as given, inside double
// quotes.
void write_multiqc_head(FILE *out, const multiqc_sections &parent, const char *parent_description, const char *id,
                        const char *name, const char *description, const char *plot_type);

// The last component of a path.
const char *base_name(const char *path);
