/*
 * Tunes glibc's allocator to hold on to freed memory, and releases that memory when a window stops
 * painting. Each painted frame stores its time in a state shared with a timer; the timer trims the
 * heap once a full second has passed without a frame, and otherwise waits out the rest. The
 * trimming does not depend on whether the tuning was applied.
 */
#include "platform/gtk/frame_memory.hpp"

#include <malloc.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/frame_memory.hpp"
#include "platform/gtk/gobject_ref.hpp"

namespace tamblin::platform::gtk {
namespace {

constexpr gint64 kStillAfterUs = G_USEC_PER_SEC;

// The last frame's time, and whether a check is already waiting. Shared by
// the window's paint handler and the waiting check, which may outlive it.
struct Stillness {
  gint64 last_frame_us = 0;
  bool check_waiting = false;
};

void check_later(std::shared_ptr<Stillness> state, gint64 delay_us) {
  state->check_waiting = true;
  // The added 1 makes up for the division rounding down, so the check does not wake early: 400,000
  // µs left give 401 ms.
  g_timeout_add_full(
      G_PRIORITY_LOW, static_cast<guint>(delay_us / 1000 + 1),
      [](gpointer data) -> gboolean {
        auto& state = *static_cast<std::shared_ptr<Stillness>*>(data);
        gint64 since = g_get_monotonic_time() - state->last_frame_us;
        // With frames at 0 and 0.4 s, the check at about 1 s finds 0.6 s gone and waits another
        // 0.4 s.
        if (since < kStillAfterUs) {
          check_later(state, kStillAfterUs - since);
          return G_SOURCE_REMOVE;
        }
        state->check_waiting = false;
        malloc_trim(0);
        return G_SOURCE_REMOVE;
      },
      new std::shared_ptr<Stillness>(std::move(state)),
      [](gpointer data) { delete static_cast<std::shared_ptr<Stillness>*>(data); });
}

}  // namespace

bool keep_frame_memory_for_cpu_drawing() {
  bool variable_set = false;
  for (std::string_view name : kMallocVariables) variable_set |= std::getenv(std::string(name).c_str()) != nullptr;
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  if (allocator_tuned_by_user(tunables ? tunables : "", variable_set)) return false;
  // Both, together: setting either one turns off glibc's own adjustment of
  // the other.
  mallopt(M_MMAP_THRESHOLD, kFrameMemoryBlockLimit);
  mallopt(M_TRIM_THRESHOLD, kFrameMemoryKeptFree);
  return true;
}

void give_back_frame_memory_when_still(GtkWindow* window) {
  // A widget has its frame clock only once it is realized, hence the wait for this signal.
  connect_signal<void(GtkWidget*)>(
      window, "realize",
      [](GtkWidget* widget) {
        auto state = std::make_shared<Stillness>();
        connect_signal<void(GdkFrameClock*)>(gtk_widget_get_frame_clock(widget), "after-paint",
                                             [state](GdkFrameClock*) {
                                               state->last_frame_us = g_get_monotonic_time();
                                               // At most one check waits per state; further frames
                                               // only move the time it will read.
                                               if (!state->check_waiting) check_later(state, kStillAfterUs);
                                             });
      },
      G_CONNECT_AFTER);
}

}  // namespace tamblin::platform::gtk
