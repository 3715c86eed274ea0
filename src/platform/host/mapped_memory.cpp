/*
 * Gives each allocation an anonymous mapping of its own, with sizes rounded up to whole pages.
 */
#include "platform/host/mapped_memory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <new>

namespace korva {

namespace {

// With 4096-byte pages, 1 and 4096 both give 4096, and 4097 gives 8192.
std::size_t WholePages(std::size_t bytes) {
  static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) / page * page;
}

}  // namespace

void* MappedMemory::do_allocate(std::size_t bytes, std::size_t alignment) {
  // A mapping begins on a page, which no alignment asked of it exceeds.
  if (alignment > static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) throw std::bad_alloc();
  // mmap refuses a length of 0, so an empty request takes one page; do_deallocate must round the
  // same way to unmap the whole block.
  void* block = mmap(nullptr, WholePages(bytes == 0 ? 1 : bytes), PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) throw std::bad_alloc();
  return block;
}

void MappedMemory::do_deallocate(void* block, std::size_t bytes, std::size_t) {
  munmap(block, WholePages(bytes == 0 ? 1 : bytes));
}

void ReturnFreeMemory() noexcept {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace korva
