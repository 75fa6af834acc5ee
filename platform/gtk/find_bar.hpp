// Find in page: a search bar above the web view, on the engine's find
// controller. Case-insensitive, wrapping, with "n of m" beside the entry.
#pragma once
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "platform/find_position.hpp"
#include "platform/gtk/gobject_ref.hpp"

namespace tamblin::platform::gtk {

class FindBar {
 public:
  explicit FindBar(WebKitWebView* view);
  ~FindBar();
  FindBar(const FindBar&) = delete;
  FindBar& operator=(const FindBar&) = delete;

  // The bar above the view, in one box: what the window holds.
  GtkWidget* widget() const { return box_.get(); }

  // Shows the bar and puts the focus in its entry, the text selected.
  void open();
  // The next or previous match; with nothing to find, they open the bar.
  void next();
  void previous();
  // Hides the bar; the page gets the focus back.
  void close();

 private:
  void search_from_start();
  void show_count();
  static void on_found(WebKitFindController*, guint matches, gpointer self);
  static void on_not_found(WebKitFindController*, gpointer self);
  static void on_counted(WebKitFindController*, guint matches, gpointer self);
  static void on_search_mode(GObject*, GParamSpec*, gpointer self);

  WebKitWebView* view_;
  WebKitFindController* finder_;
  ObjectRef<GtkWidget> box_;
  GtkWidget* bar_;
  GtkWidget* entry_;
  GtkWidget* count_;
  FindPosition position_;
  bool searched_ = false;
  // Steps asked for and not yet answered: the engine answers each with a
  // found-text that carries no count of its own, and a user pressing Find
  // Next quickly has several on the way.
  unsigned steps_on_the_way_ = 0;
};

}  // namespace tamblin::platform::gtk
