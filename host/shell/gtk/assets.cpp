/*
 * Answers the requests that pages make under the `app` scheme. `serve` hands paths under
 * `/ollama/` to the forwarder when one is set and looks up the rest in the resources linked into
 * the program, adding a content type and, for HTML, the page policy. WebKit keeps only a pointer
 * to the hooks, which are read at each request.
 */
#include "shell/gtk/assets.h"

#include "core/page_policy.h"
#include "shell/gtk/forward.h"

#include <libsoup/soup.h>
#include <string>

extern "C" GResource* bw_ui_get_resource(void);

namespace bw::shell::gtk {

// Matches the end of the path, case included. The dot matters: `app.mjs` does not end in `.js`,
// and `app.js.map` counts as `.map`. Responses are sent with `nosniff`, so a script or style sheet
// of an unlisted extension would be refused by the page.
const char* mime_type_for(std::string_view path)
{
    struct Entry {
        std::string_view extension;
        const char* type;
    };
    static constexpr Entry types[] = {
        { ".html", "text/html" },      { ".js", "text/javascript" },    { ".mjs", "text/javascript" },
        { ".css", "text/css" },        { ".json", "application/json" }, { ".svg", "image/svg+xml" },
        { ".png", "image/png" },       { ".ico", "image/x-icon" },      { ".woff2", "font/woff2" },
        { ".woff", "font/woff" },      { ".ttf", "font/ttf" },          { ".wasm", "application/wasm" },
        { ".pdf", "application/pdf" }, { ".map", "application/json" },
    };
    for (const auto& entry : types)
        if (path.ends_with(entry.extension))
            return entry.type;
    return "application/octet-stream";
}

namespace {

constexpr std::string_view ollama_prefix = "/ollama/";

void serve(WebKitURISchemeRequest* request, gpointer data)
{
    const auto* hooks = static_cast<const AppSchemeHooks*>(data);
    std::string path = webkit_uri_scheme_request_get_path(request);
    if (path.starts_with(ollama_prefix) && hooks->ollama) {
        // Drops the prefix but keeps its last slash: `/ollama/api/tags` is cut at 7 and goes on as
        // `/api/tags`.
        forward_request(request, path.substr(ollama_prefix.size() - 1), hooks->ollama);
        return;
    }
    // Rewritten before the hook and the lookup, so both see the file that is really served.
    if (path.empty() || path == "/")
        path = "/index.html";
    if (hooks->requested)
        hooks->requested(webkit_uri_scheme_request_get_web_view(request), path);
    GBytes* bytes = g_resources_lookup_data(("/ui" + path).c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (!bytes) {
        GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", path.c_str());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    const char* type = mime_type_for(path);
    webkit_uri_scheme_response_set_content_type(response, type);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", type);
    if (std::string_view(type) == "text/html") {
        std::string policy = hooks->page_policy ? hooks->page_policy() : content_security_policy();
        soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
    }
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    webkit_uri_scheme_response_set_http_headers(response, headers); // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    // The stream, response and request hold references of their own to what they still need, so
    // these release only ours.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

}

void register_app_scheme(WebKitWebContext* context, const AppSchemeHooks* hooks)
{
    // Registered by the bundle's constructor already; the call keeps the bundle linked in.
    (void)bw_ui_get_resource();
    // The last argument is the destroy function; with none, the context never frees the hooks, and
    // their owner keeps them.
    webkit_web_context_register_uri_scheme(context, "app", serve, const_cast<AppSchemeHooks*>(hooks), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "app");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
}

}
