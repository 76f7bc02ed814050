// The "sorvane" URI scheme: the embedded pages, decoded from the asset
// table and served under their content-security policy. The scheme is
// registered secure (pages are a secure context) and CORS-enabled (module
// scripts and fetches of our own files work); nothing else is ever loaded.

#include <string_view>

#include "context/page_policy.h"
#include "shell_impl.h"

namespace sorvane::app::shell {

namespace {

void serve(WebKitURISchemeRequest* request, gpointer data) {
  auto* impl = static_cast<GtkShell::Impl*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  std::string prefix = std::string(kPageOrigin) + "/";
  context::ServedAsset served;
  if (!uri || std::string_view(uri).substr(0, prefix.size()) != prefix) {
    served.status = 404;
    served.mime = "text/plain; charset=utf-8";
    served.body = "not found";
    served.csp = "default-src 'none'";
  } else {
    const char* path = webkit_uri_scheme_request_get_path(request);
    served = context::serve_asset(impl->ctx, path ? path : "/", context::new_style_nonce());
  }
  GBytes* bytes = g_bytes_new(served.body.data(), served.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(served.body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(served.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, served.mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", served.csp.c_str());
  soup_message_headers_append(headers, "Content-Type", served.mime.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

void register_page_scheme(WebKitWebContext* web, GtkShell::Impl* impl) {
  webkit_web_context_register_uri_scheme(web, kPageScheme, serve, impl, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
}

}  // namespace sorvane::app::shell
