/*
 * Builds the JavaScript that connects a page to the host by filling a window's label and token
 * into a fixed template. In the page, calls go out as JSON messages and come back as promises,
 * while events enter through `__emit`, which passes them to the listeners or holds an
 * `adopt-terminal` until there is one. Label and token belong to one window, so each window needs
 * a script of its own.
 */
#include "shell/bridge_script.h"

#include <nlohmann/json.hpp>

namespace bw::shell {

namespace {

// The first character of a reply says how to read it: `j[1]` becomes an array (106 is the code of
// `j`), `s[1]` the text "[1]". Held events are delivered in a microtask, so `listen` has returned
// its remove function before the listener runs.
constexpr std::string_view script = R"JS((() => {
  if (window.__brindlewick) return;
  const label = __LABEL__;
  // Known only to this script, which runs in the top frame alone: the host answers no message
  // without it, so frames inside the page (srcdoc, data:, blob:) cannot call the host.
  const token = __TOKEN__;
  const port = window.webkit.messageHandlers.brindlewick;
  const asText = (e) => (e && typeof e.message === 'string' ? e.message : String(e));
  const send = (kind, name, args) =>
    port.postMessage(JSON.stringify({ kind, name, args: args === undefined ? {} : args, token })).then(
      // null, or a string whose first character says what the rest is: "s" a string, "j" JSON text.
      (reply) => (typeof reply !== 'string' ? null : reply.charCodeAt(0) === 106 ? JSON.parse(reply.slice(1)) : reply.slice(1)),
      (e) => { throw asText(e); });

  const listeners = new Map();
  // A window opened for a hand-over may get its event before the page listens; keep it until then.
  const heldBack = new Set(['adopt-terminal']);
  const held = new Map();
  const deliver = (name, payload) => {
    for (const fn of [...(listeners.get(name) || [])]) {
      try { fn(payload); } catch (e) { console.error('[Bridge] listener of', name, 'failed:', e); }
    }
  };

  const bridge = Object.freeze({
    label,
    invoke: (command, args) => send('command', command, args),
    shell: (operation, args) => send('shell', operation, args),
    listen(name, fn) {
      if (!listeners.has(name)) listeners.set(name, new Set());
      listeners.get(name).add(fn);
      const pending = held.get(name);
      if (pending) {
        held.delete(name);
        queueMicrotask(() => pending.forEach((payload) => deliver(name, payload)));
      }
      return () => { const set = listeners.get(name); if (set) set.delete(fn); };
    },
    __emit(name, payload) {
      const set = listeners.get(name);
      if ((!set || set.size === 0) && heldBack.has(name)) {
        if (!held.has(name)) held.set(name, []);
        held.get(name).push(payload);
        return;
      }
      deliver(name, payload);
    },
  });
  Object.defineProperty(window, '__brindlewick', { value: bridge, writable: false, configurable: false });

  // Links that ask for a new browsing context open in the system browser; the app never navigates away.
  const external = /^(https?|mailto|tel):/i;
  document.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const anchor = event.target instanceof Element ? event.target.closest('a[href]') : null;
    if (!anchor) return;
    const newContext = anchor.target === '_blank' || event.ctrlKey || event.shiftKey;
    if (!newContext || !external.test(anchor.href)) return;
    event.preventDefault();
    send('shell', 'opener.openUrl', { url: anchor.href }).catch((e) => console.error('[Opener]', e));
  });

  send('shell', 'webview.ready', {}).catch(() => {});
})();
)JS";

}

std::string bridge_script(std::string_view window_label, std::string_view token)
{
    auto literal = [](std::string_view text) {
        // dump adds the quotes and escapes, so main becomes "main" with its quotes. Invalid UTF-8
        // is replaced; the default handler would throw.
        return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    };
    std::string out(script);
    // 9 is the length of either placeholder. Only the first occurrence is filled, and if one is
    // renamed in the template alone, find gives npos and replace throws std::out_of_range.
    out.replace(out.find("__LABEL__"), 9, literal(window_label));
    out.replace(out.find("__TOKEN__"), 9, literal(token));
    return out;
}

}
