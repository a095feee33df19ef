#pragma once

#include <functional>
#include <string>

namespace bw::shell {

// How web pages are drawn. Compositing draws each page's layers with OpenGL; where no GPU can be
// reached, OpenGL is itself emulated on the processor (Mesa's llvmpipe), and then compositing costs
// memory for every window (the emulated GPU's buffers) without being faster than drawing straight
// into the window's image. So where rendering is in software anyway, compositing is turned off.
enum class Compositing { Default, Off };

// The environment (`lookup` answers a variable or null) and the device folder (`dev`) decide:
// BRINDLEWICK_COMPOSITING=on or off decides outright; a WebKit rendering variable the user set
// (WEBKIT_DISABLE_COMPOSITING_MODE, WEBKIT_FORCE_COMPOSITING_MODE, WEBKIT_SKIA_ENABLE_CPU_RENDERING)
// leaves it to WebKit; otherwise compositing is off when rendering can only be in software: Mesa is
// told so (LIBGL_ALWAYS_SOFTWARE), or no GPU device may be opened (no DRM render node under dev/dri,
// no NVIDIA device dev/nvidiactl).
Compositing choose_compositing(const std::function<const char*(const char*)>& lookup, const std::string& dev = "/dev");

}
