// Texts the user reads are written in English where the code says them and
// travel as values (in logs and tests too). The GTK layer translates them at
// the one place where it hands them to a widget, a menu, a notification or
// the bus (platform/gtk/translation.hpp). N_() marks a text for the
// catalogue without translating it; a text with a value in it is a Message:
// its English template, with "%s" places, and the values to fill in.
#pragma once
#include <span>
#include <string>
#include <string_view>
#include <vector>

#ifndef N_
#define N_(text) text
#endif

namespace tamblin {

struct Message {
  Message() = default;
  Message(std::string plain) : text(std::move(plain)) {}
  Message(const char* plain) : text(plain) {}
  Message(std::string template_text, std::vector<std::string> filled_in)
      : text(std::move(template_text)), values(std::move(filled_in)) {}

  std::string text;                 // the English template: the catalogue's key
  std::vector<std::string> values;  // for its "%s" places, in order

  bool operator==(const Message&) const = default;
};

// The template with its places filled: "%s" takes the next value, "%2$s" the
// second (so a translation may change their order), "%%" is a percent sign.
std::string fill(std::string_view text, std::span<const std::string> values);

inline std::string english(const Message& message) { return fill(message.text, message.values); }

}  // namespace tamblin
