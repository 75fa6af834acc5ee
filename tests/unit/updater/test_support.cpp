/*
 * Gives the updater tests real files, child processes and loopback sockets to work against.
 * Programs are started through one shared spawn step: run_program waits for its child at once,
 * while LocalHttpsServer keeps its child until the destructor stops it. The server's certificate,
 * key and request log all lie in the root folder it is given, so that folder has to exist first.
 * The two socket helpers let the kernel choose a free port, which keeps tests from colliding on a
 * fixed number.
 */
#include "test_support.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace tamblin::updater::testing {

namespace fs = std::filesystem;

ScratchDirectory::ScratchDirectory() {
  // mkdtemp overwrites the six X characters in place, so the pattern must be a writable string,
  // and only afterwards does it hold the real path.
  std::string pattern = (fs::temp_directory_path() / "tamblin-updater-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ignored);
}

std::string read_file(const fs::path& path) {
  // A file that cannot be opened reads as an empty string, not as an error; take_requests relies
  // on this.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const fs::path& path, std::string_view contents) {
  std::ofstream(path, std::ios::binary).write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

std::string encode_base64(std::string_view bytes) {
  // The encoded length counts a terminating NUL: 3 input bytes give 5, that is 4 characters and
  // the NUL, which the resize below drops.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

namespace {

// Starts a program and returns without waiting, so the caller has to reap the pid. A negative
// stdout_fd sends the output to /dev/null.
pid_t spawn(const std::vector<std::string>& argv, int stdout_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (stdout_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, stdout_fd, STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  // posix_spawnp wants pointers to non-const characters, ended by a null pointer. They point into
  // argv, which outlives the call.
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns its error number directly. The check comes after the destroy call so that
  // the file actions are released on failure too.
  if (error != 0) throw std::runtime_error("cannot start " + argv[0]);
  return pid;
}

}  // namespace

int run_program(const std::vector<std::string>& argv) {
  const pid_t pid = spawn(argv, -1);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit status and is reported as -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

LocalHttpsServer::LocalHttpsServer(const fs::path& root) : root_(root) {
  const fs::path cert = root / "server-cert.pem", key = root / "server-key.pem";
  const int made =
      run_program({TAMBLIN_TEST_OPENSSL, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                   "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                   "-keyout", key.string(), "-out", cert.string()});
  if (made != 0) throw std::runtime_error("openssl could not make the test certificate");
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  pid_ =
      spawn({TAMBLIN_TEST_PYTHON, TAMBLIN_TEST_HTTPS_SERVER, root.string(), cert.string(), key.string()}, pipe_fds[1]);
  // The parent drops its copy of the write end. Otherwise the read below would never see end of
  // file if the server exited without printing its port.
  close(pipe_fds[1]);
  FILE* from_server = fdopen(pipe_fds[0], "r");
  // Blocks until the server prints its port as a decimal number, so a finished constructor means
  // the port is known.
  if (!from_server || std::fscanf(from_server, "%d", &port_) != 1) {
    if (from_server) std::fclose(from_server);
    throw std::runtime_error("the test HTTPS server did not start");
  }
  std::fclose(from_server);
}

LocalHttpsServer::~LocalHttpsServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

std::string LocalHttpsServer::url(std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<std::string> LocalHttpsServer::take_requests() {
  const fs::path log = root_ / "requests.log";
  std::vector<std::string> lines;
  std::istringstream in(read_file(log));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::error_code ignored;
  // Removing the log makes the next call start from nothing. With no log at all the result is an
  // empty list.
  fs::remove(log, ignored);
  return lines;
}

int closed_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port in the address is still 0, which asks the kernel for any free one; getsockname then
  // reads back which it chose.
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);  // nothing listens there now
  return ntohs(address.sin_port);
}

SilentListener::SilentListener() {
  fd_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The steps run in this order and stop at the first failure. Nothing ever calls accept, so
  // connections just wait in the queue of 16.
  if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd_, 16) != 0 ||
      getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("the silent listener could not start");
  port_ = ntohs(address.sin_port);
}

SilentListener::~SilentListener() { close(fd_); }

}  // namespace tamblin::updater::testing
