/*
 * Writes the per-read-set results of one shard to a partial file, and merges such files into the
 * records of a whole run. Merging takes two steps on one partial_merge: check_checker_partials
 * consumes what precedes the records and collects labels and counts, then read_checker_partials
 * carries on from there with the records themselves. The writer and these two readers must
 * therefore agree on the order and width of every field.
 */
#include "partial_results.h"

#include "fatal.h"

namespace {

const partial_kind kKind = {{'V', 'L', 'C', 'P', 'A', 'R', 'T', '\0'}, 4};
// Three 32-bit values and the four tail bytes, 3 * 4 + 4 = 16; a change to the fields of a record
// must change this too.
constexpr uint64_t kRecordBytes = 16;
constexpr size_t kLongestName = 1 << 16;

// Used for writing as well as for checking, so that a shard and the merge describe the run by the
// same settings in the same order.
partial_run frame_run(const checker_run &run) {
  partial_run frame;
  frame.program_version = run.program_version;
  frame.input = run.file_to_check_id;
  frame.input_name = "the file to check";
  const checker_settings &s = run.settings;
  frame.settings = {{"the seed length (-k)", s.k},
                    {"min_coverage (-c)", s.min_coverage},
                    {"max_substitutions (-d)", s.max_substitutions},
                    {"the index stride (-i)", s.index_stride},
                    {"the input mode (-n, -I)", s.sequences_per_event}};
  return frame;
}

}  // namespace

void write_checker_partial(const char *path, const checker_run &run, bool quality, starter **all_starters,
                           int fragments, const partial_range &range, const read_set_label *read_sets,
                           bool given_names, const read_set_tally *tallies) {
  partial_writer out(path, kKind, frame_run(run), range);
  out.u32(static_cast<uint32_t>(fragments));
  out.u8(quality ? 1 : 0);
  std::vector<const char *> files;
  for (uint32_t s = 0; s < range.sets; s++) files.push_back(read_sets[s].file.c_str());
  write_read_set_names(out, files.data(), range.sets);
  for (uint32_t s = 0; s < range.sets; s++) {
    out.text(given_names ? read_sets[s].name : std::string());
    out.i64(tallies[s].reads_read);
    out.i64(tallies[s].reads_accepted);
  }
  for (uint32_t s = 0; s < range.sets; s++)
    for (int f = 0; f < fragments; f++) {
      const starter *record = all_starters[f];
      out.i32(record->number_mapped_reads[s]);
      // The zero keeps the record width the same with or without qualities.
      out.i32(quality ? record->quality_figures[s] : 0);
      out.i32(record->central_reads[s]);
      const unsigned char tail[4] = {record->read_coherent[s], 0, 0, 0};
      out.bytes(tail, 4);
    }
  out.finish();
}

partial_merge check_checker_partials(char **paths, int count, const checker_run &run, int fragments, bool &quality,
                                     checker_read_sets &read_sets) {
  quality = true;
  read_sets = {};
  std::vector<std::string> files;
  return partial_merge(paths, count, kKind, frame_run(run), [&](partial_reader &in) {
    if (in.u32() != static_cast<uint32_t>(fragments)) in.corrupt("number of fragments");
    const uint8_t with_quality = in.u8();
    if (with_quality > 1) in.corrupt("settings");
    // Starts as true, and a single partial without qualities clears it for the whole merge.
    quality = quality && with_quality == 1;
    read_read_set_names(in, files);
    for (uint32_t s = 0; s < in.range().sets; s++) {
      // first_set counts from 1 and files from 0 over the whole run: with first_set 3, s = 0 takes
      // files[2].
      read_set_label label{files[in.range().first_set - 1 + s], in.text(kLongestName, "read-set name")};
      read_set_tally tally;
      tally.reads_read = in.i64();
      tally.reads_accepted = in.i64();
      if (tally.reads_read < 0 || tally.reads_accepted < 0 || tally.reads_accepted > tally.reads_read)
        in.corrupt("read counts");
      read_sets.labels.push_back(label);
      read_sets.tallies.push_back(tally);
    }
    // Widened before multiplying, since 100 read sets of 50,000,000 fragments make 5,000,000,000
    // records, more than 32 bits hold.
    in.expect_length(static_cast<uint64_t>(in.range().sets) * static_cast<uint32_t>(fragments), kRecordBytes);
  });
}

void read_checker_partials(partial_merge &partials, starter **all_starters, int fragments) {
  for (size_t i = 0; i < partials.size(); i++) {
    partial_reader &in = partials[i];
    const int first = static_cast<int>(in.range().first_set) - 1;
    for (uint32_t j = 0; j < in.range().sets; j++)
      for (int f = 0; f < fragments; f++) {
        starter *record = all_starters[f];
        // Entry in the whole run's rows: a partial with first_set 4 and two sets fills entries 3
        // and 4.
        const int s = first + static_cast<int>(j);
        record->number_mapped_reads[s] = in.i32();
        record->quality_figures[s] = in.i32();
        record->central_reads[s] = in.i32();
        unsigned char tail[4];
        in.bytes(tail, 4);
        // Each mapping adds one to the mapped reads and at most one to the central reads, so a
        // larger central count cannot come from a real run.
        if (record->number_mapped_reads[s] < 0 || record->central_reads[s] < 0 ||
            record->central_reads[s] > record->number_mapped_reads[s] || tail[0] > 1 || tail[1] || tail[2] || tail[3])
          in.corrupt("record");
        record->read_coherent[s] = tail[0];
      }
    in.finish();
    partials.close(i);
  }
}
