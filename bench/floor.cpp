// The input/output floor of a one-pass converter: reads a file in 256 KiB blocks and writes as
// many bytes as the converter's output holds, spread over the reading, without looking at any
// of them. The benchmark times it next to cat and prestal.
//   prestal-bench-floor INPUT OUTPUT BYTES
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s INPUT OUTPUT BYTES\n", argv[0]);
        return 2;
    }
    const int in = ::open(argv[1], O_RDONLY);
    const int out = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) {
        std::perror("open");
        return 1;
    }
    const uint64_t wanted = std::strtoull(argv[3], nullptr, 10);
    const off_t inputSize = ::lseek(in, 0, SEEK_END);
    ::lseek(in, 0, SEEK_SET);
    constexpr std::size_t block = 256 * 1024;
    std::vector<char> input(block);
    const std::vector<char> output(block, 'x');
    uint64_t read = 0;
    uint64_t written = 0;
    for (;;) {
        const ssize_t n = ::read(in, input.data(), block);
        if (n < 0) {
            std::perror("read");
            return 1;
        }
        read += static_cast<uint64_t>(n);
        // Written so far in proportion to what was read, everything at the end.
        const uint64_t due = n == 0 || inputSize <= 0 ? wanted : wanted * read / static_cast<uint64_t>(inputSize);
        while (written < due) {
            const std::size_t k = due - written < block ? static_cast<std::size_t>(due - written) : block;
            if (!writeAll(out, output.data(), k)) {
                std::perror("write");
                return 1;
            }
            written += k;
        }
        if (n == 0) break;
    }
    return ::close(out) == 0 ? 0 : 1;
}
