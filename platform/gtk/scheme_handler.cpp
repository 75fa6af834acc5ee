/*
 * Answers WebKit's requests for the asset scheme from the app's assets handler. on_request takes
 * each request on the main thread and spawns a task that computes the answer; the task then posts
 * finish() back to the main thread, where the answer becomes a WebKit response. The app travels
 * through all of this as a raw pointer, so it must outlive the requests.
 */
#include "platform/gtk/scheme_handler.hpp"

#include <libsoup/soup.h>

#include <memory>
#include <string>

#include "platform/gtk/gobject_ref.hpp"
#include "platform/gtk/gtk_app.hpp"

namespace tamblin::platform::gtk {
namespace {

using BytesRef = CountedRef<GBytes, g_bytes_ref, g_bytes_unref>;

// The body's bytes stay in their string, which the bytes own.
BytesRef bytes_of(std::string body) {
  // On the heap the string keeps one address however the bytes are passed around. It is deleted
  // with the last reference to them, which may be the stream's, after finish() has returned.
  auto* owned = new std::string(std::move(body));
  return BytesRef::adopt(g_bytes_new_with_free_func(owned->data(), owned->size(),
                                                    [](gpointer data) { delete static_cast<std::string*>(data); },
                                                    owned));
}

void finish(WebKitURISchemeRequest* request, SchemeResponse answer) {
  BytesRef bytes = bytes_of(std::move(answer.body));
  auto stream = ObjectRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response = ObjectRef<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) {
    // The type is set on the response itself as well as kept among the headers. Case is ignored,
    // so "content-type" matches too.
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
      webkit_uri_scheme_response_set_content_type(response.get(), value.c_str());
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* app = static_cast<GtkApp*>(data);
  // Copied out here so that the worker reads nothing from the request.
  std::string url = webkit_uri_scheme_request_get_uri(request);
  // The request is used and given back on the main thread only: the worker
  // hands its reference on rather than dropping it.
  app->spawn([app, request = ObjectRef<WebKitURISchemeRequest>::ref(request), url = std::move(url)]() mutable {
    auto answer = std::make_shared<SchemeResponse>(app->context().assets(url));
    app->run_on_main_thread([request = std::move(request), answer] { finish(request.get(), std::move(*answer)); });
  });
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, GtkApp& app) {
  // With no handler the scheme is not registered, so on_request can call assets without a check.
  if (!app.context().assets) return;
  std::string scheme(kAssetScheme);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request, &app, nullptr);
}

}  // namespace tamblin::platform::gtk
