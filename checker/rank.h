// Rank of a bubble or inversion event: how unevenly its two rows of read
// counts spread over the read sets (the phi coefficient of the 2 x n table).
#pragma once

#include <cstdint>

// 0 when both rows have the same proportions, up to 1 when every read set sees
// one row only. Single precision throughout, with each cell's term summed in
// double; cells whose expected count is exactly 0 add nothing. n == 1 gives
// 0; an all-zero table (or n == 0) gives not-a-number.
float rank_phi_N(const int32_t *a, const int32_t *b, int n);
