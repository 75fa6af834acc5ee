// Helpers for the updater tests: scratch directories, files, Base64 and
// child processes (the reference signing tool, the local HTTPS server).
#pragma once
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tamblin::updater::testing {

class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view contents);
std::string encode_base64(std::string_view bytes);

// Runs a program to completion; answers its exit status. Standard output
// and error are discarded.
int run_program(const std::vector<std::string>& argv);

// The HTTPS server of https_server.py on 127.0.0.1, with a throwaway
// self-signed certificate (valid for the address 127.0.0.1 only).
class LocalHttpsServer {
 public:
  explicit LocalHttpsServer(const std::filesystem::path& root);
  ~LocalHttpsServer();
  LocalHttpsServer(const LocalHttpsServer&) = delete;
  LocalHttpsServer& operator=(const LocalHttpsServer&) = delete;

  int port() const { return port_; }
  std::string url(std::string_view path) const;  // "https://127.0.0.1:<port>" + path
  // Lines "path<TAB>Accept<TAB>User-Agent" of the requests since the last call.
  std::vector<std::string> take_requests();

 private:
  std::filesystem::path root_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// A loopback port with nothing listening on it.
int closed_port();

// A loopback port that takes connections (the kernel completes the TCP
// handshake) but never reads or answers: a TLS handshake there never ends.
class SilentListener {
 public:
  SilentListener();
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace tamblin::updater::testing
