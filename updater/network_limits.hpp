// How long and how much the updater waits for and takes from an update
// server, so that a broken or hostile server can neither hang an update task
// nor fill memory. Compiled in; tests shorten them.
#pragma once
#include <chrono>
#include <cstddef>

namespace tamblin::updater {

struct NetworkLimits {
  // Name lookup, TCP and TLS handshakes together.
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(30)};
  // Once connected, fewer than stall_min_bytes arriving within stall_time
  // (headers and body alike) ends the request: one byte every few seconds
  // is as good as silence.
  std::chrono::milliseconds stall_time{std::chrono::seconds(30)};
  std::size_t stall_min_bytes = 1024;
  // A manifest is a small document: it must arrive whole within this time.
  std::chrono::milliseconds manifest_time{std::chrono::seconds(120)};
  std::size_t max_manifest_bytes = std::size_t{2} << 20;
  // Archives are held in memory whole; never more than this, nor more than
  // the server's own Content-Length.
  std::size_t max_archive_bytes = std::size_t{512} << 20;
};

}  // namespace tamblin::updater
