// A web context whose web processes keep to the page memory limits (see
// platform/page_memory.hpp), with the limit taken from this machine.
#pragma once
#include <webkit/webkit.h>

#include "platform/gtk/gobject_ref.hpp"

namespace tamblin::platform::gtk {

ObjectRef<WebKitWebContext> make_web_context_with_memory_limit();

}  // namespace tamblin::platform::gtk
