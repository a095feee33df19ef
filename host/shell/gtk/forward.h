#pragma once

#include "core/forwarding.h"

#include <string>
#include <webkit2/webkit2.h>

namespace bw::shell::gtk {

// Answers an app-scheme request by handing it to `forwarder` on a thread of its own: the method,
// `path` and the body (up to 32 MiB, read here) go to it; its head becomes the response's status
// and type, and its data reaches the page through a socket pair as it comes, so the main thread
// never waits for the server. A page that stops reading closes its end, which stops the transfer.
void forward_request(WebKitURISchemeRequest* request, std::string path, const Forwarder& forwarder);

}
