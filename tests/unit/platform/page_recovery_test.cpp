/*
 * Replays short histories of a page's process against the recovery logic and checks what the
 * window is told to do after the last event. A first end leads to a reload with a notice, a
 * repeated one to a recovery screen, and a page that stops answering gets a deadline before a
 * screen appears. Times are passed in as values, so no test waits. The last test checks the texts
 * that go with each reason.
 */
#include "platform/page_recovery.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace tamblin::platform {
namespace {

using namespace std::chrono_literals;
using Clock = PageRecovery::Clock;
using Screen = RecoveryScreen;

// One thing that happens to the window, at a time in seconds after start.
struct Event {
  // Each kind stands for one call on PageRecovery, made in apply(). Reload and LoadStarted take no
  // time, so at_seconds only documents the order for them.
  enum Kind { Ended, Responsive, Unresponsive, Deadline, Wait, Reload, LoadStarted } kind;
  int at_seconds = 0;
  // Read for Ended alone. The default makes {Event::Ended, 5} a plain crash.
  PageEnd reason = PageEnd::Crashed;
};

// What the window is asked to do after an event.
struct Expected {
  bool reload = false;
  // True when Reload is asked for while the page is not answering, as its process still runs and
  // has to go before the page can load. The end that follows arrives as EndedByShell and must then
  // be ignored, neither reloading again nor counting as a first end. The same reason without such
  // a Reload is treated like a crash.
  bool end_process_first = false;
  // Set for reloads the recovery starts by itself. A reload the user asked for needs no
  // explanation.
  bool notice = false;
  Screen screen = Screen::None;
  // Seconds after start, or -1 for none.
  int check_at = -1;
  // False while a screen shows and also while a deadline runs with no screen yet. It is true again
  // as soon as a reload is ordered, before the new page has loaded.
  bool page_answers = true;
};

// The few shapes an answer takes.
Expected reloads(bool notice = false) { return {true, false, notice, Screen::None, -1, true}; }
Expected reloads_after_ending() { return {true, true, false, Screen::None, -1, true}; }
Expected shows(Screen screen) { return {false, false, false, screen, -1, false}; }
// The deadline is ten seconds after the first report: Unresponsive at 3 gives 13, and a second
// report at 6 does not move it. A check that comes early, at 12, is sent back to 13. Wait starts a
// new period from its own time, so 15 gives 25.
Expected checks_at(int seconds) { return {false, false, false, Screen::None, seconds, false}; }
Expected shows_the_page() { return {}; }

struct Case {
  const char* name;
  std::vector<Event> events;
  // For the last event.
  Expected last;
};

// Any fixed point will do, as the tests depend on differences between times alone.
const Clock::time_point kStart{};

// Turns the seconds of an event into a time point and passes it to the matching method, so the
// table can stay plain data.
PageRecovery::Step apply(PageRecovery& recovery, const Event& e) {
  Clock::time_point now = kStart + std::chrono::seconds(e.at_seconds);
  switch (e.kind) {
    case Event::Ended: return recovery.process_ended(e.reason, now);
    case Event::Responsive: return recovery.responsiveness_changed(true, now);
    case Event::Unresponsive: return recovery.responsiveness_changed(false, now);
    case Event::Deadline: return recovery.unresponsive_deadline_passed(now);
    case Event::Wait: return recovery.wait(now);
    case Event::Reload: return recovery.reload();
    case Event::LoadStarted: return recovery.load_started();
  }
  // None of the named kinds gets here, but the compiler can't rule out other values of the enum,
  // and the function must return something.
  return {};
}

// The minute is counted from the previous end and its limit is exact: ends at 5 and 64 are 59
// seconds apart and show the screen, while 5 and 65 are 60 apart and reload. The user's Reload
// does not restart it. After an end at 10 and a Reload at 12, an end at 40 shows the screen again,
// but one at 71 reloads, being 61 seconds after the last end though only 59 after the Reload.
const Case kCases[] = {
    {"a first crash reloads, with a notice",
     {{Event::Ended, 5}}, reloads(/*notice=*/true)},
    {"a first end for memory reloads, with a notice",
     {{Event::Ended, 5, PageEnd::ExceededMemoryLimit}}, reloads(/*notice=*/true)},
    {"an end through the engine's API the shell did not ask for reloads",
     {{Event::Ended, 5, PageEnd::EndedByShell}}, reloads(/*notice=*/true)},
    {"a second crash within a minute shows the recovery state",
     {{Event::Ended, 5}, {Event::Ended, 64}}, shows(Screen::Ended)},
    {"a second end of another kind within a minute too",
     {{Event::Ended, 5}, {Event::Ended, 20, PageEnd::ExceededMemoryLimit}},
     shows(Screen::Ended)},
    {"a second crash after a minute reloads again",
     {{Event::Ended, 5}, {Event::Ended, 65}}, reloads(/*notice=*/true)},
    {"Reload in the recovery state loads the page",
     {{Event::Ended, 5}, {Event::Ended, 10}, {Event::Reload, 12}}, reloads()},
    {"an end soon after the user's reload shows the state again, no loop",
     {{Event::Ended, 5}, {Event::Ended, 10}, {Event::Reload, 12}, {Event::Ended, 40}},
     shows(Screen::Ended)},
    {"a calm minute after the state, a crash reloads on its own again",
     {{Event::Ended, 5}, {Event::Ended, 10}, {Event::Reload, 12}, {Event::Ended, 71}},
     reloads(/*notice=*/true)},
    {"a load of the view's own hides the ended state",
     {{Event::Ended, 5}, {Event::Ended, 10}, {Event::LoadStarted, 11}}, shows_the_page()},
    {"a page that stops answering is given ten seconds",
     {{Event::Unresponsive, 3}}, checks_at(13)},
    {"before the ten seconds, the check is put off",
     {{Event::Unresponsive, 3}, {Event::Deadline, 12}}, checks_at(13)},
    {"after ten seconds the not-responding state shows",
     {{Event::Unresponsive, 3}, {Event::Deadline, 13}}, shows(Screen::NotResponding)},
    {"a page that answers again in time shows no state",
     {{Event::Unresponsive, 3}, {Event::Responsive, 8}, {Event::Deadline, 13}}, shows_the_page()},
    {"a page that answers again takes the state away",
     {{Event::Unresponsive, 3}, {Event::Deadline, 13}, {Event::Responsive, 20}}, shows_the_page()},
    {"a load the page starts meanwhile keeps the deadline",
     {{Event::Unresponsive, 3}, {Event::LoadStarted, 5}}, checks_at(13)},
    {"a second report of not answering keeps the first deadline",
     {{Event::Unresponsive, 3}, {Event::Unresponsive, 6}}, checks_at(13)},
    {"Wait gives the page ten more seconds",
     {{Event::Unresponsive, 3}, {Event::Deadline, 13}, {Event::Wait, 15}}, checks_at(25)},
    {"and the state comes back if it still does not answer",
     {{Event::Unresponsive, 3}, {Event::Deadline, 13}, {Event::Wait, 15}, {Event::Deadline, 25}},
     shows(Screen::NotResponding)},
    {"Reload of a page that does not answer ends its process first",
     {{Event::Unresponsive, 3}, {Event::Deadline, 13}, {Event::Reload, 14}},
     reloads_after_ending()},
    {"the shell's own end of that process is no crash",
     {{Event::Unresponsive, 3}, {Event::Deadline, 13}, {Event::Reload, 14},
      {Event::Ended, 14, PageEnd::EndedByShell}}, shows_the_page()},
    {"nor does it count towards a repeated end",
     {{Event::Unresponsive, 3}, {Event::Reload, 4}, {Event::Ended, 4, PageEnd::EndedByShell}, {Event::Ended, 30}},
     reloads(/*notice=*/true)},
    {"Reload from the menu before the ten seconds ends the busy process too",
     {{Event::Unresponsive, 3}, {Event::Reload, 5}}, reloads_after_ending()},
    {"Reload of a dead page just loads",
     {{Event::Ended, 5}, {Event::Ended, 10}, {Event::Reload, 11}}, reloads()},
    {"a crash of a page that did not answer is handled as a crash",
     {{Event::Unresponsive, 3}, {Event::Deadline, 13}, {Event::Ended, 15}}, reloads(/*notice=*/true)},
    {"a dead page's responsiveness reports change nothing",
     {{Event::Ended, 5}, {Event::Ended, 10}, {Event::Unresponsive, 11}},
     shows(Screen::Ended)},
    {"Wait outside the not-responding state does nothing",
     {{Event::Ended, 5}, {Event::Ended, 10}, {Event::Wait, 11}}, shows(Screen::Ended)},
};

TEST(PageRecovery, DecidesFromWhatHappenedBefore) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PageRecovery recovery;
    PageRecovery::Step step;
    // Each answer overwrites the one before, so only the last is compared. The earlier events just
    // bring the recovery into the state the case needs.
    for (const Event& e : c.events) step = apply(recovery, e);
    EXPECT_EQ(step.reload, c.last.reload);
    EXPECT_EQ(step.end_process_first, c.last.end_process_first);
    EXPECT_EQ(step.notice.has_value(), c.last.notice);
    EXPECT_EQ(step.screen, c.last.screen);
    // The screen is checked twice, in the answer and as the state kept by the recovery, because
    // the two must not drift apart.
    EXPECT_EQ(recovery.screen(), c.last.screen);
    // A deadline must be absent when none is expected. One left over would make the window check a
    // page that has already recovered or been reloaded.
    if (c.last.check_at < 0)
      EXPECT_FALSE(step.check_at.has_value());
    else
      EXPECT_EQ(step.check_at, kStart + std::chrono::seconds(c.last.check_at));
    EXPECT_EQ(recovery.page_answers(), c.last.page_answers);
  }
}

TEST(PageRecovery, NoticeAndStateNameTheReason) {
  struct {
    PageEnd reason;
    const char* notice;
    const char* detail;
  } const cases[] = {
      {PageEnd::Crashed, "Tamblin reloaded the page after it stopped unexpectedly.",
       "The page stopped unexpectedly, again, soon after it was reloaded."},
      {PageEnd::ExceededMemoryLimit, "Tamblin reloaded the page after it ran out of memory.",
       "The page used more memory than allowed, again, and was stopped."},
      {PageEnd::EndedByShell, "Tamblin reloaded the page after it was closed.", "The page was closed."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(reload_notice(c.reason), c.notice);
    // The title stays the same for all three reasons, and only the detail tells them apart.
    RecoveryTexts texts = recovery_texts(RecoveryScreen::Ended, c.reason);
    EXPECT_EQ(texts.title, "Tamblin can't show this page");
    EXPECT_EQ(english(texts.detail), c.detail);
  }
  // Two ends of different kinds, one second apart: the later reason has to replace the earlier
  // one, or the screen would explain the wrong end.
  PageRecovery recovery;
  recovery.process_ended(PageEnd::ExceededMemoryLimit, kStart);
  recovery.process_ended(PageEnd::Crashed, kStart + 1s);
  EXPECT_EQ(recovery.last_end_reason(), PageEnd::Crashed);
  RecoveryTexts hung = recovery_texts(RecoveryScreen::NotResponding, PageEnd::Crashed);
  EXPECT_EQ(hung.title, "The page is not responding");
  // The text names the 10 seconds as a plain number, so it has to change together with the
  // deadline the table above expects.
  EXPECT_EQ(english(hung.detail), "It has not answered for 10 seconds. You can wait for it, or reload it.");
}

}  // namespace
}  // namespace tamblin::platform
