// How the byte source words damaged gzip input: one text per kind of damage,
// whichever inflater the build uses.
#pragma once

namespace gzip_damage {
constexpr const char *truncated = "truncated gzip data";
constexpr const char *corrupt_data = "corrupt gzip data";
constexpr const char *corrupt_header = "corrupt gzip header";
constexpr const char *check_value = "gzip data does not match its check value";
}  // namespace gzip_damage
