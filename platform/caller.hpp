// Which address a command is judged by: the committed address of the
// document that posted it, never an address the view is only on its way to.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace tamblin::platform {

// Which bridge a message came through. The packaged origin's documents and the
// service's pages each get a key of their own, so a message proves which of
// the two kinds of document posted it.
enum class Sender { Packaged, Service };

// What the main frame shows, as the view tracks it.
struct DocumentState {
  std::string committed_url;  // the current document's address, with same-document changes
  bool load_pending = false;  // a main-frame load started and has not committed
};

// True for addresses of the packaged origin "shell://localhost".
bool is_packaged_address(std::string_view url);

// "scheme://authority" of an address with an authority; the whole address
// otherwise, so that such addresses only ever match themselves.
std::string_view origin_part(std::string_view url);

// The address to judge a command by, or nothing when it must be refused:
// while a new main-frame load is pending the old document may still post, and
// the new one has not started; and a key of one kind of document arriving
// while the other kind is committed comes from a document that is gone.
std::optional<std::string> caller_address(Sender sender, const DocumentState& document);

// Whether an address change reported outside a load belongs to the committed
// document (history and fragment changes keep the origin).
bool is_same_document_change(std::string_view committed, std::string_view now);

}  // namespace tamblin::platform
