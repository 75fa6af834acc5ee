// Verifies one large archive with both signature tags, our way and with
// `minisign -V`, on the same file and signatures in the same run; prints
// time, throughput, the ratio and each verifier's peak memory.
//
// Usage: updater_signature_bench [size-in-MiB (default 256)] [rounds (default 3)]
//
// Each verification runs in its own child process so that its peak resident
// size can be read from the kernel. Ours reads the file into memory first (the
// updater verifies the downloaded archive in memory); both the time of the
// verification alone and the time including that read are shown.
#include <fcntl.h>
#include <sodium.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "updater/signature.hpp"

namespace {

namespace fs = std::filesystem;
using tamblin::bench::base64;
using tamblin::bench::read_whole_file;
using tamblin::bench::run_quietly;
using tamblin::bench::scratch_folder;
using tamblin::bench::size_and_rounds;
using Clock = std::chrono::steady_clock;

// One verifier's measurements. After best_of the fields may stem from different rounds, so they
// don't describe a single process.
struct Run {
  double seconds = 0;         // wall time of the whole child
  double verify_seconds = 0;  // ours only: the verification call alone
  long peak_kib = 0;
  bool ok = false;
};

// Reaps the child with wait4, which returns that child's own resource usage along with its status,
// so one run's peak can't leak into the next. The clock was started before the fork, so process
// start and exit count too. A child killed by a signal counts as failed, as does a non-zero exit
// code.
Run wait_for(pid_t pid, Clock::time_point started) {
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Run run;
  run.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  run.peak_kib = usage.ru_maxrss;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

// The child reports through two channels: the verification time as a raw double through the pipe,
// the verdict as its exit code. Reading the archive happens before the inner clock starts, so it
// counts only in the time of the whole child.
Run ours(const fs::path& archive, const std::string& signature_text, const std::string& pubkey_text) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) std::exit(1);
  const auto started = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fds[0]);
    const std::string file = read_whole_file(archive);
    const std::span bytes(reinterpret_cast<const unsigned char*>(file.data()), file.size());
    const auto begin = Clock::now();
    const auto verified = tamblin::updater::verify_update_signature(bytes, signature_text, pubkey_text);
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    if (write(pipe_fds[1], &seconds, sizeof seconds) != sizeof seconds) _exit(2);
    // _exit skips the stdio flush; a plain exit could print again whatever output the parent had
    // buffered at the fork.
    _exit(verified ? 0 : 1);
  }
  // The parent must drop its own write end before reading. Otherwise a child that died without
  // writing would leave the read waiting forever instead of ending it.
  close(pipe_fds[1]);
  double verify_seconds = 0;
  if (read(pipe_fds[0], &verify_seconds, sizeof verify_seconds) != sizeof verify_seconds) verify_seconds = -1;
  close(pipe_fds[0]);
  Run run = wait_for(pid, started);
  run.verify_seconds = verify_seconds;
  return run;
}

// Times the external program, including its exec and start-up. It can't report an inner time, so
// verify_seconds stays 0.
Run reference(const fs::path& archive, const fs::path& signature, const fs::path& pubkey) {
  const auto started = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    execl(TAMBLIN_BENCH_MINISIGN, "minisign", "-V", "-q", "-p", pubkey.c_str(), "-x", signature.c_str(), "-m",
          archive.c_str(), static_cast<char*>(nullptr));
    // Reached only when execl fails; the non-zero code makes the run count as failed.
    _exit(127);
  }
  return wait_for(pid, started);
}

template <typename Measure>
Run best_of(int rounds, Measure measure) {
  Run best;
  for (int i = 0; i < rounds; ++i) {
    Run run = measure();
    if (!run.ok) return run;
    // The first round must be taken unconditionally, since best starts at 0 and no measured time
    // would be below that.
    if (i == 0 || run.seconds < best.seconds) {
      best.seconds = run.seconds;
    }
    if (i == 0 || run.verify_seconds < best.verify_seconds) best.verify_seconds = run.verify_seconds;
    best.peak_kib = std::max(best.peak_kib, run.peak_kib);
    best.ok = true;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const auto args = size_and_rounds(argc, argv, 256);
  if (!args) return 2;
  const long size_mib = args->size_mib;
  const int rounds = args->rounds;

  const auto scratch = scratch_folder(fs::temp_directory_path(), "tamblin-signature-bench");
  if (!scratch) return 1;
  const fs::path dir = *scratch;
  const fs::path archive = dir / "update.tar.gz", pub = dir / "release.pub", key = dir / "release.key";
  {
    // Written in 1 MiB pieces, so this process never holds the whole archive.
    std::vector<unsigned char> chunk(1 << 20);
    std::ofstream out(archive, std::ios::binary);
    for (long i = 0; i < size_mib; ++i) {
      randombytes_buf(chunk.data(), chunk.size());
      out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
    }
  }
  const std::string minisign = TAMBLIN_BENCH_MINISIGN;
  // -W makes a key without a password, so signing needs no prompt. Each later step runs only if
  // those before it succeeded.
  bool made = run_quietly({minisign, "-G", "-W", "-p", pub.string(), "-s", key.string()}) == 0;
  made = made && run_quietly({minisign, "-S", "-s", key.string(), "-m", archive.string(), "-x",
                              (dir / "ED.minisig").string()}) == 0;
  // -l asks for the legacy signature over the file itself, tag "Ed"; the default above signs a
  // hash of the file, tag "ED".
  made = made && run_quietly({minisign, "-S", "-l", "-s", key.string(), "-m", archive.string(), "-x",
                              (dir / "Ed.minisig").string()}) == 0;
  if (!made) {
    std::fprintf(stderr, "minisign could not make the key pair or the signatures\n");
    fs::remove_all(dir);
    return 1;
  }
  // Our verifier is given the key and signature files as base64 of their whole text, whereas
  // minisign reads the files directly.
  const std::string pubkey_text = base64(read_whole_file(pub));

  std::printf("archive: %ld MiB of random bytes; best of %d rounds; peak = largest resident size\n\n", size_mib,
              rounds);
  std::printf("%-4s %-30s %10s %12s %12s\n", "tag", "verifier", "seconds", "MiB/s", "peak MiB");
  bool all_ok = true;
  for (const char* tag : {"ED", "Ed"}) {
    const fs::path signature = dir / (std::string(tag) + ".minisig");
    const std::string signature_text = base64(read_whole_file(signature));
    const Run mine = best_of(rounds, [&] { return ours(archive, signature_text, pubkey_text); });
    const Run theirs = best_of(rounds, [&] { return reference(archive, signature, pub); });
    all_ok = all_ok && mine.ok && theirs.ok;
    // Throughput is size over time: 256 MiB in 0.5 s prints 512.0.
    const auto row = [&](const char* who, double seconds, long peak_kib, bool ok) {
      std::printf("%-4s %-30s %10.3f %12.1f %12.1f%s\n", tag, who, seconds, size_mib / seconds, peak_kib / 1024.0,
                  ok ? "" : "  FAILED");
    };
    // Both of our rows show the same peak, because it is measured for the whole child and includes
    // the archive held in memory.
    row("ours: verification only", mine.verify_seconds, mine.peak_kib, mine.ok);
    row("ours: read file + verify", mine.seconds, mine.peak_kib, mine.ok);
    row("minisign -V", theirs.seconds, theirs.peak_kib, theirs.ok);
    // Above 1 means ours is faster: 0.6 s against 0.3 s prints 2.00.
    std::printf("%-4s ratio minisign / ours: %.2f (verification only), %.2f (with the read)\n\n", tag,
                theirs.seconds / mine.verify_seconds, theirs.seconds / mine.seconds);
  }
  fs::remove_all(dir);
  return all_ok ? 0 : 1;
}
