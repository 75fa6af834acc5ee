// Preloaded into the shell by the session bench (--timer-log): writes a line
// for every GLib timer the process arms, with the caller's object and
// address, so the bench can tell the shell's own timers from the engine's
// and the toolkit's while the window is hidden. Calls inside GLib itself do
// not pass through here; every other library's and the shell's do.
//
// Line: <monotonic seconds> <pid> <tid> <what> <delay ms> <caller object> <offset in it> <source name>
#include <dlfcn.h>
#include <glib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

FILE* log_file() {
  static FILE* file = [] {
    const char* path = std::getenv("TAMBLIN_BENCH_TIMER_LOG");
    FILE* opened = path ? std::fopen(path, "a") : nullptr;
    if (opened) std::setvbuf(opened, nullptr, _IOLBF, 0);
    return opened;
  }();
  return file;
}

void note(const char* what, long long delay_ms, const void* caller, const char* name) {
  FILE* file = log_file();
  if (!file) return;
  Dl_info info{};
  dladdr(caller, &info);
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  auto offset = static_cast<unsigned long>(static_cast<const char*>(caller) - static_cast<const char*>(info.dli_fbase));
  std::fprintf(file, "%lld.%06ld %d %ld %s %lld %s 0x%lx %s\n", static_cast<long long>(now.tv_sec), now.tv_nsec / 1000,
               static_cast<int>(getpid()), static_cast<long>(syscall(SYS_gettid)), what, delay_ms,
               info.dli_fname ? info.dli_fname : "?", offset, name && *name ? name : "-");
}

template <typename F>
F real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

guint g_timeout_add_full(gint priority, guint interval, GSourceFunc function, gpointer data, GDestroyNotify notify) {
  static auto next = real<guint (*)(gint, guint, GSourceFunc, gpointer, GDestroyNotify)>("g_timeout_add_full");
  note("timeout", interval, __builtin_return_address(0), nullptr);
  return next(priority, interval, function, data, notify);
}

guint g_timeout_add(guint interval, GSourceFunc function, gpointer data) {
  static auto next = real<guint (*)(gint, guint, GSourceFunc, gpointer, GDestroyNotify)>("g_timeout_add_full");
  note("timeout", interval, __builtin_return_address(0), nullptr);
  return next(G_PRIORITY_DEFAULT, interval, function, data, nullptr);
}

guint g_timeout_add_seconds_full(gint priority, guint interval, GSourceFunc function, gpointer data,
                                 GDestroyNotify notify) {
  static auto next = real<guint (*)(gint, guint, GSourceFunc, gpointer, GDestroyNotify)>("g_timeout_add_seconds_full");
  note("timeout", interval * 1000LL, __builtin_return_address(0), nullptr);
  return next(priority, interval, function, data, notify);
}

guint g_timeout_add_seconds(guint interval, GSourceFunc function, gpointer data) {
  static auto next = real<guint (*)(gint, guint, GSourceFunc, gpointer, GDestroyNotify)>("g_timeout_add_seconds_full");
  note("timeout", interval * 1000LL, __builtin_return_address(0), nullptr);
  return next(G_PRIORITY_DEFAULT, interval, function, data, nullptr);
}

GSource* g_timeout_source_new(guint interval) {
  static auto next = real<GSource* (*)(guint)>("g_timeout_source_new");
  note("timeout", interval, __builtin_return_address(0), nullptr);
  return next(interval);
}

GSource* g_timeout_source_new_seconds(guint interval) {
  static auto next = real<GSource* (*)(guint)>("g_timeout_source_new_seconds");
  note("timeout", interval * 1000LL, __builtin_return_address(0), nullptr);
  return next(interval);
}

// The engine's run-loop timers are sources of their own that it re-arms
// with a ready time; a ready time now or past is just queued work.
void g_source_set_ready_time(GSource* source, gint64 ready_time) {
  static auto next = real<void (*)(GSource*, gint64)>("g_source_set_ready_time");
  gint64 delay_us = ready_time - g_get_monotonic_time();
  if (ready_time >= 0 && delay_us > 0)
    note("ready", delay_us / 1000, __builtin_return_address(0), g_source_get_name(source));
  next(source, ready_time);
}

}  // extern "C"
