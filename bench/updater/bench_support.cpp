/*
 * Reads files, encodes Base64, runs child programs and prepares arguments and folders for
 * benchmarks. size_and_rounds also starts libsodium, so it belongs first in main.
 */
#include "bench_support.hpp"

#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <sodium.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tamblin::bench {

std::string read_whole_file(const std::filesystem::path& path) {
  std::string bytes(std::filesystem::file_size(path), '\0');
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::size_t done = 0;
  while (fd >= 0 && done < bytes.size()) {
    // One read may return fewer bytes than asked for, so the loop continues where the last one
    // ended.
    const ssize_t got = read(fd, bytes.data() + done, bytes.size() - done);
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  if (fd >= 0) close(fd);
  if (done != bytes.size()) _exit(3);
  return bytes;
}

std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  // The encoded length from libsodium counts this byte too.
  out.pop_back();  // the terminating NUL
  return out;
}

int run_quietly(std::vector<std::string> args) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    // The pointers refer to the strings in `args`, which must stay unchanged until execvp; the
    // list must end in a null pointer.
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only when execvp fails; the caller then sees 127.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit status and gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::optional<SizeAndRounds> size_and_rounds(int argc, char** argv, long default_size_mib) {
  SizeAndRounds args{argc > 1 ? std::atol(argv[1]) : default_size_mib, argc > 2 ? std::atoi(argv[2]) : 3};
  // atol and atoi give 0 for text that is no number, so that is refused here too.
  if (args.size_mib <= 0 || args.rounds <= 0 || sodium_init() < 0) {
    std::fprintf(stderr, "usage: %s [size-in-MiB] [rounds]\n", argv[0]);
    return std::nullopt;
  }
  return args;
}

std::optional<std::filesystem::path> scratch_folder(const std::filesystem::path& parent, const std::string& label) {
  std::string pattern = (parent / (label + "-XXXXXX")).string();
  // mkdtemp replaces the X's in place, so `pattern` then holds the real path.
  if (!mkdtemp(pattern.data())) return std::nullopt;
  return std::filesystem::path(pattern);
}

}  // namespace tamblin::bench
