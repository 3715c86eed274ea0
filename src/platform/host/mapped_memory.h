// Memory taken from the host in whole pages (mmap) and given back to it as
// each block goes (munmap), for a stretch of work that makes many small
// allocations and then lets them all go: kept apart from the program's heap,
// they neither grow it nor leave it full of holes between the allocations
// that stay. It is the upstream of a pool resource, which carves the blocks.
#pragma once

#include <cstddef>
#include <memory_resource>

namespace korva {

class MappedMemory final : public std::pmr::memory_resource {
 private:
  void* do_allocate(std::size_t bytes, std::size_t alignment) override;
  void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override;
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
    return this == &other;
  }
};

// Gives the host back the pages the program's heap holds free: what a
// phase of the run let go (a board of many areas frees tens of megabytes
// between phases) would otherwise stay with the process, and the next
// phase's peak would stand on top of it.
void ReturnFreeMemory() noexcept;

}  // namespace korva
