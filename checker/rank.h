// Rank of an event: how unevenly two rows of read counts spread over the
// read sets (phi coefficient of the 2 x n table).
#pragma once

#include <cstdint>

float rank_phi_N(const int32_t *a, const int32_t *b, int n);
