// Drives the hash table with a byte-coded sequence of operations and checks
// it against std::unordered_map after every one. The first byte gives the key
// length (1 to 8 bytes: only the low bytes of a key count).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "hash_table.h"

namespace {

[[noreturn]] void fail(const char *what) {
  fprintf(stderr, "hash table mismatch: %s\n", what);
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const int key_length = size > 0 ? 1 + data[0] % 8 : 8;
  HashTable *t = AllocateHashTable(key_length);
  std::unordered_map<std::string, uint64_t> model;
  size_t i = 1;
  while (i + 2 <= size) {
    const uint8_t op = data[i] % 4;
    const uint8_t len = static_cast<uint8_t>(1 + data[i + 1] % 8);
    i += 2;
    if (i + len > size) break;
    std::string key(reinterpret_cast<const char *>(data + i), len);
    i += len;
    // The word carries bytes above the key length too: the table ignores them.
    uint64_t word = 0;
    memcpy(&word, key.data(), len);
    key.assign(reinterpret_cast<const char *>(&word), static_cast<size_t>(key_length));
    if (op == 0 || op == 1) {
      HashEntry *e = HashFindOrInsert(t, word, i);
      auto it = model.emplace(key, i).first;
      if (e->value != it->second) fail("find-or-insert value");
      if (op == 1) e->value = it->second = i * 7;
    } else if (op == 2) {
      HashEntry *e = HashFind(t, word);
      auto it = model.find(key);
      if ((e != nullptr) != (it != model.end())) fail("find presence");
      if (e && e->value != it->second) fail("find value");
    } else if (data[i - 1] == 0xff) {
      ClearHashTable(t);
      model.clear();
      if (HashBucketCount(t) != 512) fail("buckets after clear");
    }
    if (HashEntryCount(t) != model.size()) fail("entry count");
    if (HashEntryCount(t) * 2 >= HashBucketCount(t)) fail("load factor");
  }
  size_t seen = 0;
  for (HashEntry *e = HashFirstBucket(t); e; e = HashNextBucket(t)) seen++;
  if (seen != model.size()) fail("traversal");
  FreeHashTable(t);
  return 0;
}
