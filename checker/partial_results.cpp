#include "partial_results.h"

#include <cstring>

#include "fatal.h"

namespace {

const char kMagic[8] = {'V', 'L', 'C', 'P', 'A', 'R', 'T', '\0'};
constexpr uint32_t kLayout = 1;
constexpr uint64_t kHeadBytes = 92, kRecordBytes = 12;

partial_head make_head(const checker_run &run, uint32_t first_set, uint32_t sets, uint32_t sets_in_run) {
  partial_head head;
  head.layout = kLayout;
  strncpy(head.program_version, run.program_version, sizeof head.program_version - 1);
  head.input = run.file_to_check_id;
  head.first_set = first_set;
  head.sets = sets;
  head.sets_in_run = sets_in_run;
  return head;
}

struct checker_partial_settings {
  checker_settings settings;
  bool quality;
  uint32_t fragments;
};

checker_partial_settings read_settings(partial_reader &in) {
  checker_partial_settings p;
  p.settings.k = in.i32();
  p.settings.min_coverage = in.i32();
  p.settings.max_substitutions = in.i32();
  p.settings.index_stride = in.i32();
  p.settings.sequences_per_event = in.u8();
  const uint8_t quality = in.u8();
  if (quality > 1 || in.u8() != 0 || in.u8() != 0) in.corrupt("settings");
  p.quality = quality == 1;
  p.fragments = in.u32();
  return p;
}

void check_settings(const partial_reader &in, const checker_settings &found, const checker_settings &expected) {
  if (found.k != expected.k) partial_mismatch(in.path(), "the seed length (-k)");
  if (found.min_coverage != expected.min_coverage) partial_mismatch(in.path(), "min_coverage (-c)");
  if (found.max_substitutions != expected.max_substitutions)
    partial_mismatch(in.path(), "max_substitutions (-d)");
  if (found.index_stride != expected.index_stride) partial_mismatch(in.path(), "the index stride (-i)");
  if (found.sequences_per_event != expected.sequences_per_event)
    partial_mismatch(in.path(), "the input mode (-n, -I)");
}

}  // namespace

void write_checker_partial(const char *path, const checker_run &run, bool quality, starter **all_starters,
                           int fragments, int sets, uint32_t first_set, uint32_t sets_in_run) {
  partial_writer out(path, kMagic, make_head(run, first_set, static_cast<uint32_t>(sets), sets_in_run));
  out.i32(run.settings.k);
  out.i32(run.settings.min_coverage);
  out.i32(run.settings.max_substitutions);
  out.i32(run.settings.index_stride);
  out.u8(static_cast<uint8_t>(run.settings.sequences_per_event));
  out.u8(quality ? 1 : 0);
  out.u8(0);
  out.u8(0);
  out.u32(static_cast<uint32_t>(fragments));
  for (int s = 0; s < sets; s++)
    for (int f = 0; f < fragments; f++) {
      const starter *record = all_starters[f];
      out.i32(record->number_mapped_reads[s]);
      out.i32(quality ? record->quality_figures[s] : 0);
      const unsigned char tail[4] = {record->read_coherent[s], 0, 0, 0};
      out.bytes(tail, 4);
    }
  out.finish();
}

int check_checker_partials(char **paths, int count, const checker_run &run, int fragments, bool &quality) {
  partial_order order;
  quality = true;
  for (int i = 0; i < count; i++) {
    partial_reader in(paths[i], kMagic, kLayout);
    check_partial_head(in, run.program_version, run.file_to_check_id, "the file to check");
    const checker_partial_settings p = read_settings(in);
    check_settings(in, p.settings, run.settings);
    order.check(in);
    if (p.fragments != static_cast<uint32_t>(fragments)) in.corrupt("number of fragments");
    in.expect_length(kHeadBytes, static_cast<uint64_t>(in.head().sets) * p.fragments, kRecordBytes);
    quality = quality && p.quality;
  }
  order.finish();
  return static_cast<int>(order.sets_in_run());
}

void read_checker_partials(char **paths, int count, starter **all_starters, int fragments) {
  for (int i = 0; i < count; i++) {
    partial_reader in(paths[i], kMagic, kLayout);
    const checker_partial_settings p = read_settings(in);
    if (p.fragments != static_cast<uint32_t>(fragments)) in.corrupt("number of fragments");
    const int first = static_cast<int>(in.head().first_set) - 1;
    for (uint32_t j = 0; j < in.head().sets; j++)
      for (int f = 0; f < fragments; f++) {
        starter *record = all_starters[f];
        const int s = first + static_cast<int>(j);
        record->number_mapped_reads[s] = in.i32();
        record->quality_figures[s] = in.i32();
        unsigned char tail[4];
        in.bytes(tail, 4);
        if (record->number_mapped_reads[s] < 0 || tail[0] > 1 || tail[1] || tail[2] || tail[3])
          in.corrupt("record");
        record->read_coherent[s] = tail[0];
      }
    in.finish();
  }
}
