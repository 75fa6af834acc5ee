#include "platform/gtk/scheme_handler.hpp"

#include <libsoup/soup.h>

#include <memory>
#include <string>

#include "platform/gtk/gtk_app.hpp"

namespace tamblin::platform::gtk {
namespace {

void finish(WebKitURISchemeRequest* request, SchemeResponse answer) {
  auto* body = new std::string(std::move(answer.body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer data) { delete static_cast<std::string*>(data); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) {
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
      webkit_uri_scheme_response_set_content_type(response, value.c_str());
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* app = static_cast<GtkApp*>(data);
  g_object_ref(request);
  std::string url = webkit_uri_scheme_request_get_uri(request);
  app->spawn([app, request, url = std::move(url)] {
    auto answer = std::make_shared<SchemeResponse>(app->context().assets(url));
    app->run_on_main_thread([request, answer] {
      finish(request, std::move(*answer));
      g_object_unref(request);
    });
  });
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, GtkApp& app) {
  if (!app.context().assets) return;
  std::string scheme(kAssetScheme);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request, &app, nullptr);
}

}  // namespace tamblin::platform::gtk
