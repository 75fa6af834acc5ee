// Installs one signed release archive the way the updater does (verify in
// memory, unpack beside the app folder, flush, swap, remove the old copy)
// and, in the same run on the same archive, `minisign -V` followed by
// `tar xzf` (and the same followed by `sync -f`, since the installer makes
// its copy durable and tar does not). Prints wall time and peak memory side
// by side.
//
// Ours starts from the archive in memory, where the download left it (read
// before the clock starts); the peers read it from the file, from the page
// cache.
//
// Usage: updater_install_bench [size-in-MiB (default 100)] [rounds (default 3)]
//
// Every contender runs in its own child process; peak memory is the largest
// resident size of any one process involved (gzip under tar included).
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
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "updater/install.hpp"
#include "updater/signature.hpp"

namespace {

// The id the bench's app folders are marked with.
constexpr std::string_view kAppId = "app.tamblin.desktop";

namespace fs = std::filesystem;
using tamblin::bench::base64;
using tamblin::bench::read_whole_file;
using tamblin::bench::run_quietly;
using tamblin::bench::scratch_folder;
using tamblin::bench::size_and_rounds;
using Clock = std::chrono::steady_clock;

struct Run {
  double seconds = 0;
  long peak_kib = 0;
  bool ok = false;
};

// Times `work` in a child, after `prepare` (not timed) has run there. Its
// peak is the largest of the child and of every program it waited for.
Run measure(const std::function<void()>& prepare, const std::function<bool()>& work) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) std::exit(1);
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fds[0]);
    prepare();
    const auto started = Clock::now();
    const bool ok = work();
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    const Run run{seconds, std::max(self.ru_maxrss, children.ru_maxrss), ok};
    if (write(pipe_fds[1], &run, sizeof run) != sizeof run) _exit(2);
    _exit(0);
  }
  close(pipe_fds[1]);
  Run run;
  if (read(pipe_fds[0], &run, sizeof run) != sizeof run) run.ok = false;
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return run;
}

void write_random(const fs::path& path, long mib) {
  std::vector<unsigned char> chunk(1 << 20);
  std::ofstream out(path, std::ios::binary);
  for (long i = 0; i < mib; ++i) {
    randombytes_buf(chunk.data(), chunk.size());
    out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
  }
}

// A release of about `size_mib` (random bytes, so the archive is as large
// as its contents): the program, the marker and ten data files.
void make_release(const fs::path& app, long size_mib) {
  fs::create_directories(app / "share");
  const long program_mib = std::max(1L, size_mib / 2), part_mib = std::max(1L, (size_mib - program_mib) / 10);
  write_random(app / "tamblin", program_mib);
  fs::permissions(app / "tamblin", fs::perms(0755));
  for (int i = 0; i < 10; ++i) write_random(app / "share" / ("data-" + std::to_string(i) + ".bin"), part_mib);
  std::ofstream(app / ".tamblin-app") << kAppId << "\n1.0.0\n";
}

}  // namespace

int main(int argc, char** argv) {
  const auto args = size_and_rounds(argc, argv, 100);
  if (!args) return 2;
  const long size_mib = args->size_mib;
  const int rounds = args->rounds;
  // Beside the build, not in /tmp: the comparison is about a real disk.
  const auto scratch = scratch_folder(fs::current_path(), "tamblin-install-bench");
  if (!scratch) return 1;
  const fs::path dir = *scratch;
  const fs::path archive = dir / "release.tar.gz", signature = dir / "release.tar.gz.minisig",
                 pub = dir / "release.pub", key = dir / "release.key";
  make_release(dir / "release" / "Tamblin", size_mib);
  bool made = run_quietly({"tar", "-C", (dir / "release").string(), "-czf", archive.string(), "Tamblin"}) == 0;
  made = made && run_quietly({TAMBLIN_BENCH_MINISIGN, "-G", "-W", "-p", pub.string(), "-s", key.string()}) == 0;
  made = made && run_quietly({TAMBLIN_BENCH_MINISIGN, "-S", "-s", key.string(), "-m", archive.string(), "-x",
                              signature.string()}) == 0;
  if (!made) {
    std::fprintf(stderr, "could not make the release archive or its signature\n");
    fs::remove_all(dir);
    return 1;
  }
  fs::remove_all(dir / "release");
  const std::string signature_text = base64(read_whole_file(signature)), pubkey_text = base64(read_whole_file(pub));
  const fs::path app = dir / "apps" / "Tamblin", peer = dir / "peer";
  fs::create_directories(app);
  std::ofstream(app / ".tamblin-app") << kAppId << "\n";

  // As the updater holds a finished download: the whole archive in memory,
  // read before the clock starts, since an installation starts there.
  std::string bytes;
  const auto read_archive = [&] { bytes = read_whole_file(archive); };
  const auto ours = [&] {
    const std::span data(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    if (!tamblin::updater::verify_update_signature(data, signature_text, pubkey_text)) return false;
    const auto installed = tamblin::updater::install_update_archive(
        {.archive = bytes, .signature = signature_text, .app_id = kAppId, .installed_version = {}}, app,
        [](const std::vector<std::string>&) { return false; });
    if (!installed) std::fprintf(stderr, "install failed: %s\n", installed.error().c_str());
    return installed.has_value();
  };
  const auto verify_and_untar = [&](bool sync) {
    return [&, sync] {
      bool ok = run_quietly({TAMBLIN_BENCH_MINISIGN, "-V", "-q", "-p", pub.string(), "-x", signature.string(), "-m",
                             archive.string()}) == 0;
      ok = ok && run_quietly({"tar", "-C", peer.string(), "-xzf", archive.string()}) == 0;
      if (sync) ok = ok && run_quietly({"sync", "-f", peer.string()}) == 0;
      return ok;
    };
  };
  const auto fresh_peer_folder = [&] {
    fs::remove_all(peer);
    fs::create_directories(peer);
  };
  struct Contender {
    const char* name;
    std::function<void()> prepare;
    std::function<bool()> work;
    Run best;
  };
  std::vector<Contender> contenders = {
      {"ours: verify, unpack, flush, swap", read_archive, ours, {}},
      {"ours, reading the file first", [] {}, [&] { return read_archive(), ours(); }, {}},
      {"minisign -V + tar xzf", fresh_peer_folder, verify_and_untar(false), {}},
      {"minisign -V + tar xzf + sync -f", fresh_peer_folder, verify_and_untar(true), {}},
  };
  // Rounds alternate between the contenders, so that load changes hit all.
  for (int round = 0; round < rounds; ++round) {
    for (auto& contender : contenders) {
      const Run run = measure(contender.prepare, contender.work);
      if (!run.ok) contender.best.ok = false;
      if (round == 0 || (run.ok && run.seconds < contender.best.seconds)) {
        contender.best.seconds = run.seconds;
        contender.best.ok = run.ok && (round == 0 || contender.best.ok);
      }
      contender.best.peak_kib = std::max(contender.best.peak_kib, run.peak_kib);
    }
  }
  std::printf("archive: %.1f MiB (random contents), best of %d rounds; peak = largest resident size of one process\n\n",
              static_cast<double>(fs::file_size(archive)) / (1 << 20), rounds);
  std::printf("%-36s %10s %12s\n", "contender", "seconds", "peak MiB");
  bool all_ok = true;
  for (const auto& c : contenders) {
    all_ok = all_ok && c.best.ok;
    std::printf("%-36s %10.3f %12.1f%s\n", c.name, c.best.seconds, c.best.peak_kib / 1024.0,
                c.best.ok ? "" : "  FAILED");
  }
  std::printf("\ntime ours / (minisign -V + tar xzf): %.2f;  with sync: %.2f\n",
              contenders[0].best.seconds / contenders[2].best.seconds,
              contenders[0].best.seconds / contenders[3].best.seconds);
  fs::remove_all(dir);
  return all_ok ? 0 : 1;
}
