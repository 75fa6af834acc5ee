// Printing a page: File → Print… and a page's window.print(). Where the
// desktop runs the print portal, its dialog is asked over the session bus
// (the page is rendered to a PDF file that the portal then prints); elsewhere
// GTK's print dialog shows, with "Print to File" as PDF among its printers.
#pragma once
#include <webkit/webkit.h>

namespace tamblin::platform::gtk {

// Prints what `view` shows; `operation` is the page's own request, or null.
void print_page(WebKitWebView* view, WebKitPrintOperation* operation = nullptr);

// The web view's "print" handler: window.print() takes the same way.
gboolean on_print_request(WebKitWebView* view, WebKitPrintOperation* operation, gpointer);

}  // namespace tamblin::platform::gtk
