/*
 * Reads node ids from segment names and from mapper-written text, and maps ids to node numbers.
 * Both readers set the id only on success. The table starts in a consecutive mode where a lookup
 * is a subtraction; the first new id or number that breaks the run moves the earlier ids into a
 * hash table with linear probing, which then serves until clear.
 */
#include "node_id.h"

#include <algorithm>
#include <cctype>
#include <climits>

bool integer_name(const char *name, size_t length, int &id) {
  size_t i = (length > 0 && name[0] == '-') ? 1 : 0;
  // Ten digits are enough for any int and cannot overflow the long long below.
  if (i == length || length - i > 10) return false;
  if (name[i] == '0' && (length - i > 1 || i == 1)) return false;
  long long value = 0;
  for (size_t j = i; j < length; j++) {
    if (!isdigit(static_cast<unsigned char>(name[j]))) return false;
    value = value * 10 + (name[j] - '0');
  }
  if (i == 1) value = -value;
  if (value < INT_MIN || value > INT_MAX) return false;
  id = static_cast<int>(value);
  return true;
}

node_id_status written_node_id(const char *text, int &id) {
  if (text[0] != 'n') return node_id_malformed;
  const char *p = text + 1;
  const bool negative = *p == '-';
  if (negative) p++;
  if (!isdigit(static_cast<unsigned char>(*p))) return node_id_malformed;
  long long value = 0;
  bool too_large = false;
  for (; *p; p++) {
    if (!isdigit(static_cast<unsigned char>(*p))) return node_id_malformed;
    // Past INT_MAX the value stops growing, so a long run of digits cannot overflow, yet the scan
    // goes on to reject a later non-digit. 2147483648 itself is kept: with a minus it is INT_MIN.
    if (value <= INT_MAX) value = value * 10 + (*p - '0');
    else too_large = true;
  }
  if (negative) value = -value;
  if (too_large || value < INT_MIN || value > INT_MAX) return node_id_out_of_range;
  id = static_cast<int>(value);
  return node_id_read;
}

namespace {
constexpr uint32_t kFree = UINT32_MAX;
}

void node_id_table::clear(size_t expected) {
  slots_.clear();
  used_ = 0;
  expected_ = expected;
  consecutive_ = true;
  count_ = 0;
}

size_t node_id_table::index(int id) const {
  // The slot count is a power of two, so the mask below yields a valid slot.
  uint64_t h = static_cast<uint32_t>(id) * 0x9E3779B97F4A7C15ull;
  return static_cast<size_t>(h >> 32) & (slots_.size() - 1);
}

void node_id_table::grow() {
  std::vector<slot> old;
  old.swap(slots_);
  slots_.assign(old.size() * 2, slot{0, kFree});
  used_ = 0;
  for (const slot &s : old)
    if (s.number != kFree) store(s.id, s.number);
}

bool node_id_table::insert(int id, uint32_t number, uint32_t &existing) {
  if (consecutive_) {
    if (count_ == 0) first_ = id;
    if (id == first_ + count_ && number == count_) {
      count_++;
      return true;
    }
    if (find(id, existing)) return false;
    // Stored from now on: the ids so far go into the table first.
    consecutive_ = false;
    // Expecting 10 ids gives 32 slots, the first power of two that is at least 20.
    size_t size = 16;
    while (size < 2 * std::max<size_t>(expected_, count_ + 1)) size *= 2;
    slots_.assign(size, slot{0, kFree});
    for (uint32_t n = 0; n < count_; n++) store(static_cast<int>(first_ + n), n);
  }
  // At least half the slots stay free, so every probe loop meets a free one and ends.
  if (2 * (used_ + 1) > slots_.size()) grow();
  size_t i = index(id);
  for (; slots_[i].number != kFree; i = (i + 1) & (slots_.size() - 1))
    if (slots_[i].id == id) {
      existing = slots_[i].number;
      return false;
    }
  slots_[i] = slot{id, number};
  used_++;
  return true;
}

// Does not look for the id: callers pass distinct ids and have made room.
void node_id_table::store(int id, uint32_t number) {
  size_t i = index(id);
  while (slots_[i].number != kFree) i = (i + 1) & (slots_.size() - 1);
  slots_[i] = slot{id, number};
  used_++;
}

bool node_id_table::find(int id, uint32_t &number) const {
  if (consecutive_) {
    const long long n = static_cast<long long>(id) - first_;
    if (n < 0 || n >= count_) return false;
    number = static_cast<uint32_t>(n);
    return true;
  }
  for (size_t i = index(id); slots_[i].number != kFree; i = (i + 1) & (slots_.size() - 1))
    if (slots_[i].id == id) {
      number = slots_[i].number;
      return true;
    }
  return false;
}
