// A slim bar above a page of another site, as a browser's app window shows
// for an address outside the app: the page's host, a way back to the app and
// a way to open the page in the browser. Hidden on the app's own pages.
#pragma once
#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "platform/gtk/gobject_ref.hpp"

namespace tamblin::platform::gtk {

class HostBar {
 public:
  HostBar(std::function<void()> back, std::function<void()> open_outside);
  HostBar(const HostBar&) = delete;
  HostBar& operator=(const HostBar&) = delete;

  GtkWidget* widget() const { return box_.get(); }
  // Names the host; an empty one hides the bar.
  void show(const std::string& host);

 private:
  ObjectRef<GtkWidget> box_;
  GtkWidget* host_ = nullptr;
  std::function<void()> back_;
  std::function<void()> open_outside_;
};

}  // namespace tamblin::platform::gtk
