#include "store_damage.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <vector>

#include "test_util.h"

namespace testutil {

int DamageValueInStoreFile(const std::string& storePath, std::string_view value) {
  if (value.size() < 16) return 0;
  const std::string bytes = ReadBytes(storePath);
  std::vector<std::size_t> copies;
  for (std::size_t at = bytes.find(value); at != std::string::npos;
       at = bytes.find(value, at + value.size()))
    copies.push_back(at + value.size() / 2);
  if (copies.empty()) return 0;
  // Written where the bytes stand: the file keeps its inode and size, as a
  // process that has the store open maps it.
  const int fd = open(storePath.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  int changed = 0;
  for (const std::size_t at : copies) {
    const char flipped = static_cast<char>(~static_cast<unsigned char>(bytes[at]));
    if (pwrite(fd, &flipped, 1, static_cast<off_t>(at)) == 1) ++changed;
  }
  close(fd);
  return changed == static_cast<int>(copies.size()) ? changed : 0;
}

std::vector<std::size_t> UseRecordSizeOffsets(const std::string& file) {
  constexpr std::size_t kNodeHead = 8, kKey = 48, kUse = 16;
  std::vector<std::size_t> at;
  for (std::size_t p = 0; p + kNodeHead + kKey + kUse <= file.size(); p += 2) {
    std::uint16_t lo, hi, flags, keySize;
    std::memcpy(&lo, &file[p], 2);
    std::memcpy(&hi, &file[p + 2], 2);
    std::memcpy(&flags, &file[p + 4], 2);
    std::memcpy(&keySize, &file[p + 6], 2);
    std::uint32_t says;
    std::memcpy(&says, &file[p + kNodeHead + kKey + 8], 4);
    if (lo == kUse && hi == 0 && flags == 0 && keySize == kKey && says == kUse) at.push_back(p);
  }
  return at;
}

namespace {

template <typename T>
T Read(const std::string& file, std::size_t at) {
  T v{};
  if (at + sizeof v <= file.size()) std::memcpy(&v, &file[at], sizeof v);
  return v;
}

}  // namespace

std::vector<StorePage> StorePageHeads(const std::string& file) {
  // A page head: number (8), 2 bytes, flags (2), lower and upper bounds (2
  // + 2), then the nodes' offsets. A node: data size or child page (2 + 2,
  // and the flags' 2 for a branch), flags (2), key size (2), key, data. A
  // meta page past its head: magic, version, address, map size, two tables
  // (48 bytes: page size or pad 4, flags 2, depth 2, counts 32, root 8),
  // last page, transaction.
  constexpr std::size_t kHead = 16, kMeta = 16, kTables = kMeta + 24, kTable = 48;
  std::vector<StorePage> pages;
  const std::size_t pageSize = Read<std::uint32_t>(file, kTables);
  if (pageSize < 512 || file.size() < 2 * pageSize) return pages;
  std::size_t meta = 0;
  if (Read<std::uint64_t>(file, pageSize + kMeta + 128) > Read<std::uint64_t>(file, kMeta + 128))
    meta = pageSize;
  const std::uint64_t count = file.size() / pageSize;
  std::set<std::uint64_t> seen;
  std::function<void(std::uint64_t, bool)> walk = [&](std::uint64_t page, bool main) {
    if (page < 2 || page >= count || !seen.insert(page).second) return;
    const std::size_t at = page * pageSize;
    const std::uint16_t flags = Read<std::uint16_t>(file, at + 10);
    const std::size_t nodes = (Read<std::uint16_t>(file, at + 12) - kHead) / 2;
    pages.push_back({at, flags == 1 ? 'b' : 'l'});
    for (std::size_t i = 0; i < nodes; ++i) {
      const std::size_t node = at + Read<std::uint16_t>(file, at + kHead + 2 * i);
      const std::uint64_t lo = Read<std::uint16_t>(file, node);
      const std::uint64_t hi = Read<std::uint16_t>(file, node + 2);
      const std::uint16_t nodeFlags = Read<std::uint16_t>(file, node + 4);
      const std::size_t data = node + 8 + Read<std::uint16_t>(file, node + 6);
      if (flags == 1) {
        walk(lo | hi << 16 | std::uint64_t{nodeFlags} << 32, main);
      } else if (nodeFlags & 1) {
        const std::uint64_t run = Read<std::uint64_t>(file, data);
        if (run < count && seen.insert(run).second) pages.push_back({run * pageSize, 'o'});
      } else if (main && (nodeFlags & 2)) {
        walk(Read<std::uint64_t>(file, data + 40), false);
      }
    }
  };
  walk(Read<std::uint64_t>(file, meta + kTables + 40), false);
  walk(Read<std::uint64_t>(file, meta + kTables + kTable + 40), true);
  return pages;
}

}  // namespace testutil
