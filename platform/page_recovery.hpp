// What a window does when the web process behind its page ends or stops
// answering. The first end is put right at once: the page is loaded again,
// with a short notice. An end soon after that one is not retried in a loop:
// the window shows its own recovery state, with the reason and Reload. A
// page that has not answered for a while gets the same state, with Wait and
// Reload. Pure logic with the clock passed in; a backend feeds it the
// engine's signals and draws what it answers.
#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/message.hpp"

namespace tamblin::platform {

// Why the page's process ended, as the engine reports it.
enum class PageEnd {
  Crashed,
  ExceededMemoryLimit,
  // Ended through the engine's API: by the shell itself, to reload a page
  // that stopped answering.
  EndedByShell,
};

// An end this soon after the last one that was reloaded automatically shows
// the recovery state instead of reloading again.
inline constexpr std::chrono::seconds kRepeatedEndWindow{60};
// How long a page may go without answering before the recovery state shows.
inline constexpr std::chrono::seconds kUnresponsiveGrace{10};

// What the window shows in place of the page, if anything.
enum class RecoveryScreen { None, Ended, NotResponding };

// The window's own texts for a notice or a recovery state.
struct RecoveryTexts {
  std::string title;
  Message detail;
};

// The short notice above a page that was loaded again after an end.
std::string_view reload_notice(PageEnd reason);
// The recovery state's texts; NotResponding ignores the reason.
RecoveryTexts recovery_texts(RecoveryScreen screen, PageEnd reason);
// Button labels.
inline constexpr std::string_view kReloadLabel = N_("Reload");
inline constexpr std::string_view kWaitLabel = N_("Wait");

class PageRecovery {
 public:
  using Clock = std::chrono::steady_clock;

  // What the backend does next after an event.
  struct Step {
    // Load the page again (at reload_address of the caller's choosing).
    bool reload = false;
    // End the page's process first: it is alive but does not answer.
    bool end_process_first = false;
    // Show this notice above the page.
    std::optional<std::string> notice;
    // Show this in place of the page (None: the page itself).
    RecoveryScreen screen = RecoveryScreen::None;
    // Ask again (unresponsive_deadline_passed) at this time; set for as long
    // as a page that does not answer is being given time.
    std::optional<Clock::time_point> check_at;

    bool operator==(const Step&) const = default;
  };

  // The engine reports the page's process gone.
  Step process_ended(PageEnd reason, Clock::time_point now);
  // The engine reports the page answering again, or not.
  Step responsiveness_changed(bool responsive, Clock::time_point now);
  // The time handed out in check_at has come.
  Step unresponsive_deadline_passed(Clock::time_point now);
  // The user chose Wait in the not-responding state.
  Step wait(Clock::time_point now);
  // The user chose Reload: in the recovery state, or from the menu while the
  // page cannot answer it.
  Step reload();
  // The view started a load of its own accord (which brings a new process).
  Step load_started();

  // Whether the page can take a script (a forwarded menu command, say).
  bool page_answers() const { return !ended_ && responsive_; }
  RecoveryScreen screen() const { return screen_; }
  // Why the page last ended, for the Ended state's texts.
  PageEnd last_end_reason() const { return last_reason_; }

 private:
  // What to show and when to ask again, as things stand.
  Step current() const;
  Step show(RecoveryScreen screen);

  bool ended_ = false;
  bool responsive_ = true;
  // The shell ended the process itself and is loading the page again.
  bool ending_on_purpose_ = false;
  RecoveryScreen screen_ = RecoveryScreen::None;
  PageEnd last_reason_ = PageEnd::Crashed;
  std::optional<Clock::time_point> last_end_;
  std::optional<Clock::time_point> unresponsive_deadline_;
};

}  // namespace tamblin::platform
