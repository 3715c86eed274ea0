// A plain writer into the page cache, the yardstick of what the message
// stage's writes could cost: it creates files of the sizes it is given (one
// a line on standard input, in bytes) in DIRECTORY, on THREADS threads, each
// thread taking the next file not yet taken and writing it from start to end
// in writes of 1 MiB, without syncing anything. It prints the bytes written
// and the seconds from the first file opened to the last one closed:
//
//     pagecache_writer DIRECTORY THREADS < sizes
//     314572800 0.212345
//
// scripts/benchmark builds it (g++ -O2) and runs it on the sizes of the
// message base files korva has just written, in a directory beside them.
// It leaves its files; the caller removes the directory.

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kChunk = 1 << 20;

// Writes files[i] bytes into DIRECTORY/Wi for each i the shared counter hands
// out. False, with errno's text on standard error, when a call fails.
bool WriteFiles(const std::string& directory, const std::vector<long long>& files,
                std::atomic<std::size_t>& next) {
  std::vector<char> chunk(kChunk, 'K');
  for (std::size_t i = next++; i < files.size(); i = next++) {
    const std::string path = directory + "/W" + std::to_string(i);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
      std::fprintf(stderr, "pagecache_writer: %s: %s\n", path.c_str(), std::strerror(errno));
      return false;
    }
    for (long long left = files[i]; left > 0;) {
      const std::size_t size =
          left < static_cast<long long>(kChunk) ? static_cast<std::size_t>(left) : kChunk;
      const ssize_t written = write(fd, chunk.data(), size);
      if (written <= 0) {
        std::fprintf(stderr, "pagecache_writer: %s: %s\n", path.c_str(),
                     written < 0 ? std::strerror(errno) : "nothing written");
        close(fd);
        return false;
      }
      left -= written;
    }
    if (close(fd) != 0) {
      std::fprintf(stderr, "pagecache_writer: %s: %s\n", path.c_str(), std::strerror(errno));
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::atoi(argv[2]) < 1) {
    std::fprintf(stderr, "usage: pagecache_writer DIRECTORY THREADS < sizes\n");
    return 2;
  }
  const std::string directory = argv[1];
  const int threads = std::atoi(argv[2]);
  std::vector<long long> files;
  long long total = 0;
  for (long long size; std::scanf("%lld", &size) == 1;) {
    if (size < 0) {
      std::fprintf(stderr, "pagecache_writer: a negative size: %lld\n", size);
      return 2;
    }
    files.push_back(size);
    total += size;
  }

  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  const auto started = std::chrono::steady_clock::now();
  {
    std::vector<std::jthread> workers;
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([&] {
        if (!WriteFiles(directory, files, next)) failed = true;
      });
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (failed) return 1;
  std::printf("%lld %.6f\n", total, seconds);
  return 0;
}
