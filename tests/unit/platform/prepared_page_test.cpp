/*
 * Checks the decision whether a page loaded in advance may be shown when the first page wants to
 * move on. Moves, commits and failures arrive in varying order, and each call answers with what
 * the window does next. The prepared page is shown once at most, and only if it has committed and
 * the move names exactly its address. Otherwise the window navigates in the ordinary way.
 */
#include "platform/prepared_page.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tamblin::platform {
namespace {

using Move = PreparedPage::Move;
using Load = PreparedPage::Load;

constexpr const char* kChat = "https://tamblin.app/chat?app=desktop";

// One event in the life of a start: the first page asks to move, or the
// prepared load commits or fails. Each answers what the window does.
enum class Event { MoveToChat, MoveElsewhere, Commit, Fail };

struct Case {
  const char* name;
  std::vector<Event> events;
  // One answer for each event, in the same order.
  std::vector<Move> moves;
  Load end;
};

// A move to the prepared address before the commit gives Wait, and the next event settles it: a
// commit turns it into Show, a failure into Navigate. A move elsewhere gives the prepared page up
// for good and leaves it Failed, so a commit that still arrives answers Nothing. Once committed, a
// later failure changes nothing.
const Case kCases[] = {
    {"ready before the launcher moves: shown at once",
     {Event::Commit, Event::MoveToChat}, {Move::Nothing, Move::Show}, Load::Used},
    {"still loading when the launcher moves: the move waits for the commit",
     {Event::MoveToChat, Event::Commit}, {Move::Wait, Move::Show}, Load::Used},
    {"still loading, then failed: the launcher navigates itself",
     {Event::MoveToChat, Event::Fail}, {Move::Wait, Move::Navigate}, Load::Failed},
    {"failed before the launcher moves (offline, then Try again): an ordinary navigation",
     {Event::Fail, Event::MoveToChat}, {Move::Nothing, Move::Navigate}, Load::Failed},
    {"a failure after the commit keeps the committed document",
     {Event::Commit, Event::Fail, Event::MoveToChat}, {Move::Nothing, Move::Nothing, Move::Show}, Load::Used},
    {"the launcher goes somewhere else: never shown, even once it commits",
     {Event::MoveElsewhere, Event::Commit, Event::MoveToChat},
     {Move::Navigate, Move::Nothing, Move::Navigate}, Load::Failed},
    {"shown once only: a later move is an ordinary navigation",
     {Event::Commit, Event::MoveToChat, Event::MoveToChat}, {Move::Nothing, Move::Show, Move::Navigate}, Load::Used},
    {"a waiting move given up for another address is not shown later",
     {Event::MoveToChat, Event::MoveElsewhere, Event::Commit},
     {Move::Wait, Move::Navigate, Move::Nothing}, Load::Failed},
};

TEST(PreparedPage, ShowsThePreparedPageOnlyForItsOwnCommittedAddress) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new object for each case, since used and failed pages never become ready again.
    PreparedPage page(kChat);
    std::vector<Move> moves;
    for (Event e : c.events) {
      switch (e) {
        case Event::MoveToChat: moves.push_back(page.on_move(kChat)); break;
        case Event::MoveElsewhere: moves.push_back(page.on_move("https://tamblin.app/login")); break;
        case Event::Commit: moves.push_back(page.on_committed()); break;
        case Event::Fail: moves.push_back(page.on_failed()); break;
      }
    }
    // Comparing whole vectors checks the answers to the middle events as well, not just the last
    // one.
    EXPECT_EQ(moves, c.moves);
    EXPECT_EQ(page.load(), c.end);
  }
}

TEST(PreparedPage, AnAddressThatDiffersInAnyWayIsAnotherAddress) {
  // The addresses differ in query, fragment, letter case of the host and scheme. The comparison is
  // by exact text, so even the host in capitals, which a browser treats as the same site, is
  // another address.
  for (const char* other : {"https://tamblin.app/chat", "https://tamblin.app/chat?app=desktop#x",
                            "https://TAMBLIN.app/chat?app=desktop", "http://tamblin.app/chat?app=desktop"}) {
    SCOPED_TRACE(other);
    PreparedPage page(kChat);
    // Committed first, so the right address would be answered with Show and only the difference
    // can be the cause of Navigate.
    page.on_committed();
    EXPECT_EQ(page.on_move(other), Move::Navigate);
    // The move elsewhere also gives up the prepared page, although its load had succeeded.
    EXPECT_FALSE(page.alive());
  }
}

}  // namespace
}  // namespace tamblin::platform
