/*
 * A state machine for a page whose process ends or falls silent. Each event updates the stored
 * state and returns a Step telling the backend what to show, whether to reload and when to ask
 * again. Deadlines are only stored here: the backend must call back at check_at, since nothing in
 * this code runs a timer.
 */
#include "platform/page_recovery.hpp"

namespace tamblin::platform {

std::string_view reload_notice(PageEnd reason) {
  switch (reason) {
    case PageEnd::ExceededMemoryLimit: return N_("Tamblin reloaded the page after it ran out of memory.");
    case PageEnd::EndedByShell: return N_("Tamblin reloaded the page after it was closed.");
    case PageEnd::Crashed: break;
  }
  return N_("Tamblin reloaded the page after it stopped unexpectedly.");
}

RecoveryTexts recovery_texts(RecoveryScreen screen, PageEnd reason) {
  // The seconds come from kUnresponsiveGrace, so the text follows the constant.
  if (screen == RecoveryScreen::NotResponding)
    return {N_("The page is not responding"),
            {N_("It has not answered for %s seconds. You can wait for it, or reload it."),
             {std::to_string(kUnresponsiveGrace.count())}}};
  switch (reason) {
    case PageEnd::ExceededMemoryLimit:
      return {N_("Tamblin can't show this page"), N_("The page used more memory than allowed, again, and was stopped.")};
    case PageEnd::EndedByShell: return {N_("Tamblin can't show this page"), N_("The page was closed.")};
    case PageEnd::Crashed: break;
  }
  return {N_("Tamblin can't show this page"), N_("The page stopped unexpectedly, again, soon after it was reloaded.")};
}

// Leaves reload, end_process_first and notice at their defaults, so an event that changes nothing
// never repeats a reload.
PageRecovery::Step PageRecovery::current() const {
  Step step;
  step.screen = screen_;
  step.check_at = unresponsive_deadline_;
  return step;
}

PageRecovery::Step PageRecovery::show(RecoveryScreen screen) {
  screen_ = screen;
  return current();
}

PageRecovery::Step PageRecovery::process_ended(PageEnd reason, Clock::time_point now) {
  responsive_ = true;  // the next process starts out answering
  unresponsive_deadline_.reset();
  // The flag covers one end only. Returning here leaves last_end_ alone, so an end the shell
  // caused does not make the next one count as repeated.
  if (reason == PageEnd::EndedByShell && ending_on_purpose_) {
    // Ended on the way to a reload that is already under way.
    ending_on_purpose_ = false;
    return current();
  }
  ended_ = true;
  last_reason_ = reason;
  // Measured from the latest recorded end, even one that was not reloaded. Ends at 0, 40 and 90 s
  // give a reload, then the Ended screen twice, as the gaps of 40 and 50 s are both under 60.
  bool repeated = last_end_ && now - *last_end_ < kRepeatedEndWindow;
  last_end_ = now;
  if (repeated) return show(RecoveryScreen::Ended);
  ended_ = false;
  screen_ = RecoveryScreen::None;
  Step step = current();
  step.reload = true;
  step.notice = std::string(reload_notice(reason));
  return step;
}

PageRecovery::Step PageRecovery::responsiveness_changed(bool responsive, Clock::time_point now) {
  // With the process gone, a late report must not replace the Ended screen or start a deadline.
  if (ended_) return current();
  responsive_ = responsive;
  if (responsive) {
    unresponsive_deadline_.reset();
    if (screen_ == RecoveryScreen::NotResponding) screen_ = RecoveryScreen::None;
    return current();
  }
  // A repeated report keeps the first deadline; moving it each time could put the screen off for
  // good.
  if (!unresponsive_deadline_) unresponsive_deadline_ = now + kUnresponsiveGrace;
  return current();
}

PageRecovery::Step PageRecovery::unresponsive_deadline_passed(Clock::time_point now) {
  if (ended_ || responsive_ || !unresponsive_deadline_) return current();
  // A call that comes early gets the same check_at back.
  if (now < *unresponsive_deadline_) return current();
  // Cleared first, so the step returned with the screen asks for no further check.
  unresponsive_deadline_.reset();
  return show(RecoveryScreen::NotResponding);
}

PageRecovery::Step PageRecovery::wait(Clock::time_point now) {
  if (screen_ != RecoveryScreen::NotResponding) return current();
  screen_ = RecoveryScreen::None;
  if (responsive_) return current();
  // Still silent, so the page gets a full new grace period, after which the screen returns.
  unresponsive_deadline_ = now + kUnresponsiveGrace;
  return current();
}

PageRecovery::Step PageRecovery::reload() {
  Step step;
  step.reload = true;
  // A process that is alive but busy would take the load only once it is
  // done, which may be never: end it, and the load gets a fresh one.
  step.end_process_first = !ended_ && !responsive_;
  // Tells process_ended to swallow the end this step causes. It has to be set before the state it
  // derives from is reset below.
  ending_on_purpose_ = step.end_process_first;
  ended_ = false;
  responsive_ = true;
  unresponsive_deadline_.reset();
  screen_ = RecoveryScreen::None;
  step.screen = screen_;
  return step;
}

// Clears only the Ended state; a page that is merely silent keeps its deadline and screen.
PageRecovery::Step PageRecovery::load_started() {
  if (!ended_) return current();
  ended_ = false;
  screen_ = RecoveryScreen::None;
  return current();
}

}  // namespace tamblin::platform
