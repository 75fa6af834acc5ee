/*
 * Runs the context build on a thread whose stack size is set here and hands its result back. The
 * caller's Job carries the settings in and the result out, and the join makes that result ready to
 * read.
 */
#include "shell/context_thread.hpp"

#include <pthread.h>

#include <cstring>

#include "assets/assets.hpp"
#include "shell/build_permissions.hpp"

namespace tamblin {
namespace {

constexpr std::size_t kStackBytes = 8 * 1024 * 1024;

// Lives on the calling thread's stack, as do the pointers in it; it stays valid because that
// thread waits in pthread_join.
struct Job {
  const BuildSettings* settings;
  std::expected<config::GeneratedContext, std::string> result = std::unexpected(std::string("not run"));
};

void* build(void* data) {
  auto* job = static_cast<Job*>(data);
  // Linux takes at most 15 characters for a thread name; this one has 12.
  pthread_setname_np(pthread_self(), "make-context");
  job->result = config::make_generated_context(*job->settings, assets::packaged_assets(),
                                               build_permission_sources(*job->settings));
  return nullptr;
}

}  // namespace

std::expected<std::expected<config::GeneratedContext, std::string>, std::string> create_context_on_thread(
    const BuildSettings& settings) {
  Job job{&settings};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  // The pthread calls return their error instead of setting errno, so the first failure is kept
  // here and skips the thread's creation.
  int error = pthread_attr_setstacksize(&attributes, kStackBytes);
  pthread_t thread;
  if (error == 0) error = pthread_create(&thread, &attributes, build, &job);
  pthread_attr_destroy(&attributes);
  if (error != 0) return std::unexpected(std::string(std::strerror(error)));
  pthread_join(thread, nullptr);
  return std::move(job.result);
}

}  // namespace tamblin
