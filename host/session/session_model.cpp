/*
 * Keeps the windows and terminals of a session in memory, and turns them into size-limited JSON
 * text and back. Window states come in through `set_window_state`, live readings through `apply`;
 * the two are joined by `terminalId`, and terminals that no tab names are not written.
 * `render_session` shortens outputs when the text is too long, and `parse_session` puts loaded
 * window states through the same check as incoming ones. Loaded windows after the first wait with
 * an empty label until `name_next_unopened` or `drop_next_unopened` settles them. `restored_state`
 * and `saved_tab` return copies of saved tabs with the terminal data merged in.
 */
#include "session/session_model.h"

#include <algorithm>
#include <cstdio>

namespace bw::session {

namespace {

using nlohmann::json;
using ordered = nlohmann::ordered_json;

// Whether the text is a conversation id as the agents make them (a UUID). Only such ids go back to
// the page, which types them into a shell as part of a resume line.
bool is_conversation_id(std::string_view id)
{
    // 32 hex digits in groups of 8-4-4-4-12 plus four dashes make 36 characters, which puts the
    // dashes at 8, 13, 18 and 23. Upper and lower case both pass; the version digit is not looked
    // at.
    if (id.size() != 36)
        return false;
    for (std::size_t i = 0; i < id.size(); ++i) {
        char c = id[i];
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // The cast matters: isxdigit is undefined for negative values, which a plain char above
        // 0x7F can be.
        if (dash ? c != '-' : !std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

// The bytes one byte of a string takes in JSON text as nlohmann::json writes it (UTF-8 as it is).
std::size_t escaped_size(unsigned char c)
{
    switch (c) {
    case '"':
    case '\\':
    case '\b':
    case '\f':
    case '\n':
    case '\r':
    case '\t':
        return 2;
    default:
        return c < 0x20 ? 6 : 1;
    }
}

// The size as a whole JSON string, starting from 2 for the quotes: `a"b` gives 2 + 1 + 2 + 1 = 6.
// Code that needs the contents alone subtracts 2.
std::size_t escaped_size(std::string_view text)
{
    std::size_t size = 2;
    for (char c : text)
        size += escaped_size(static_cast<unsigned char>(c));
    return size;
}

// UTF-8 bytes of the form 10xxxxxx continue a character, so a cut in front of one would split it.
bool is_continuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Where the kept end of `text` starts so that it holds at most `budget` bytes as JSON text (without
// its quotes): a line start when there is one in it, else a character start.
std::size_t tail_start(std::string_view text, std::size_t budget, bool escaped)
{
    // Counts from the end backwards, because the newest output is the part to keep. With
    // "ab\ncdef" and a budget of 5 unescaped bytes, the loop stops at index 2, the line break, and
    // the line search below moves the start to 3, keeping "cdef".
    std::size_t used = 0;
    std::size_t start = text.size();
    while (start > 0) {
        std::size_t cost = escaped ? escaped_size(static_cast<unsigned char>(text[start - 1])) : 1;
        if (used + cost > budget)
            break;
        used += cost;
        --start;
    }
    // Either everything fits, or the cut already falls on a line start; searching on would throw
    // away a whole line for nothing.
    if (start == 0 || text[start - 1] == '\n')
        return start;
    // Moving forward can only shrink the kept part, so the budget still holds. A line break that
    // is the very last byte is not used, as nothing would be left after it.
    std::size_t line = text.find('\n', start);
    if (line != std::string_view::npos && line + 1 < text.size())
        return line + 1;
    // One long line: the cut stays inside it, but moves past the rest of a character whose first
    // byte was left out.
    while (start < text.size() && is_continuation(text[start]))
        ++start;
    return start;
}

// For messages only: 1536 gives "1.5 KiB", and from 1048576 bytes on the unit is MiB.
std::string size_text(std::size_t bytes)
{
    char buffer[32];
    if (bytes >= (1u << 20))
        std::snprintf(buffer, sizeof buffer, "%.1f MiB", static_cast<double>(bytes) / (1u << 20));
    else
        std::snprintf(buffer, sizeof buffer, "%.1f KiB", static_cast<double>(bytes) / 1024);
    return buffer;
}

// Shared by `tabs`, which must be present, and `closedTabs`, which may be missing. On failure
// `error` holds the reason; on success it is left alone.
bool check_tabs(const json& state, const char* key, std::string& error)
{
    auto tabs = state.find(key);
    if (tabs == state.end()) {
        if (std::string_view(key) == "tabs") {
            error = "the window state has no `tabs`";
            return false;
        }
        return true;
    }
    if (!tabs->is_array()) {
        error = "`" + std::string(key) + "` of the window state must be an array";
        return false;
    }
    for (const auto& tab : *tabs) {
        // The object test is repeated first in the condition below, so `id` is looked at only when
        // it came from a real lookup.
        auto id = tab.is_object() ? tab.find("terminalId") : tab.end();
        if (!tab.is_object() || id == tab.end() || !id->is_string() || id->get_ref<const std::string&>().empty()) {
            error = "every entry of `" + std::string(key) + "` must be an object with a non-empty `terminalId`";
            return false;
        }
    }
    return true;
}

// A missing field and one of another type both give nullopt, so callers cannot tell them apart.
std::optional<std::string> string_field(const json& object, const char* key)
{
    auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

json geometry_json(const WindowGeometry& g)
{
    return { { "x", g.x }, { "y", g.y }, { "width", g.width }, { "height", g.height }, { "maximized", g.maximized } };
}

// All or nothing: one missing or invalid number rejects the whole geometry. Only `maximized` may
// be absent, which leaves the default of WindowGeometry.
std::optional<WindowGeometry> geometry_from(const json& value)
{
    if (!value.is_object())
        return std::nullopt;
    WindowGeometry g;
    for (auto [key, field] :
         { std::pair { "x", &g.x }, { "y", &g.y }, { "width", &g.width }, { "height", &g.height } }) {
        auto found = value.find(key);
        if (found == value.end() || !found->is_number_integer())
            return std::nullopt;
        auto n = found->get<long long>();
        // Checked as long long, before the value is narrowed to int. Positions may be negative, as
        // on a screen left of the main one; the size is held to positive values further down.
        if (n < -100000 || n > 100000)
            return std::nullopt;
        *field = static_cast<int>(n);
    }
    auto maximized = value.find("maximized");
    if (maximized != value.end()) {
        if (!maximized->is_boolean())
            return std::nullopt;
        g.maximized = maximized->get<bool>();
    }
    if (g.width <= 0 || g.height <= 0)
        return std::nullopt;
    return g;
}

}

std::string agent_of(std::string_view program)
{
    if (program == "claude" || program == "aider")
        return std::string(program);
    return {};
}

std::expected<void, std::string> check_window_state(const json& state)
{
    if (!state.is_object())
        return std::unexpected(std::string("the window state must be an object"));
    std::string error;
    if (!check_tabs(state, "tabs", error) || !check_tabs(state, "closedTabs", error))
        return std::unexpected(error);
    auto project = state.find("project");
    if (project != state.end() && !project->is_string() && !project->is_null())
        return std::unexpected(std::string("`project` of the window state must be a string or null"));
    // Measured in the same compact form that `render_session` writes. The replace handler keeps
    // invalid UTF-8 from throwing here, so such a state is measured instead of raising an
    // exception.
    std::size_t size = state.dump(-1, ' ', false, json::error_handler_t::replace).size();
    if (size > window_state_limit)
        return std::unexpected("the window state takes " + size_text(size) + " as JSON; at most " +
                               size_text(window_state_limit) + " are kept");
    return {};
}

std::string output_tail(std::string_view output, std::size_t limit)
{
    if (output.size() <= limit)
        return std::string(output);
    // The limit counts raw bytes here, not escaped ones; `render_session` is where the JSON size
    // is weighed.
    return std::string(output.substr(tail_start(output, limit, false)));
}

// An empty label marks the windows still waiting to be opened, and several can share it, so it
// must not match here. The pointer goes into m_windows and is good only until a window is added or
// removed.
SavedWindow* Session::find_window(std::string_view label)
{
    if (label.empty())
        return nullptr;
    auto found = std::ranges::find(m_windows, label, &SavedWindow::label);
    return found == m_windows.end() ? nullptr : &*found;
}

const SavedWindow* Session::find(std::string_view label) const
{
    return const_cast<Session*>(this)->find_window(label);
}

std::expected<void, std::string> Session::set_window_state(std::string_view label, json state)
{
    if (label.empty())
        return std::unexpected(std::string("a window label must not be empty"));
    // Checked before anything is touched, so a refused state leaves the window with the one it
    // had.
    if (auto checked = check_window_state(state); !checked)
        return checked;
    if (SavedWindow* window = find_window(label))
        window->state = std::move(state);
    else
        m_windows.push_back({ .label = std::string(label), .geometry = std::nullopt, .state = std::move(state) });
    return {};
}

void Session::set_geometry(std::string_view label, const WindowGeometry& geometry)
{
    if (label.empty())
        return;
    // A geometry may arrive before the page has saved a state. The entry made for it has a null
    // state, and `render_session` passes over it until an object takes its place.
    if (SavedWindow* window = find_window(label))
        window->geometry = geometry;
    else
        m_windows.push_back({ .label = std::string(label), .geometry = geometry, .state = nullptr });
}

bool Session::window_closed(std::string_view label, bool last)
{
    if (last || label.empty())
        return false;
    // Only the window goes; what is kept of its terminals stays in m_terminals until `prune` is
    // called.
    return std::erase_if(m_windows, [&](const SavedWindow& window) { return window.label == label; }) > 0;
}

// Makes an entry when the terminal has none, without asking whether a window names it. Entries no
// tab names are passed over by `render_session` and removed by `prune`.
void Session::set_output(std::string_view terminal_id, std::string_view output)
{
    m_terminals[std::string(terminal_id)].output = output_tail(output, output_limit);
}

bool Session::apply(const std::vector<TerminalReading>& readings)
{
    auto named = terminal_ids();
    bool changed = false;
    for (const auto& reading : readings) {
        if (!named.contains(reading.id))
            continue;
        SavedTerminal& terminal = m_terminals[reading.id];
        // Compared with the result at the end, so a reading that repeats what is known does not
        // count as a change.
        SavedTerminal before = terminal;
        if (reading.folder)
            terminal.folder = reading.folder;
        // Any program that is not a known agent becomes "", the same as sitting at the prompt.
        std::string agent = agent_of(reading.program);
        // A conversation id belongs to one run of one agent. If claude with id A quits and a later
        // reading shows claude without an id, A must not come back; the reading in between, with
        // no agent, has cleared it.
        if (agent != terminal.agent)
            terminal.agent_session.reset();
        terminal.agent = agent;
        // A reading without an id keeps the one found earlier, as long as the agent is still the
        // same.
        if (!agent.empty() && reading.agent_session)
            terminal.agent_session = reading.agent_session;
        changed = changed || terminal != before;
    }
    return changed;
}

// Collected afresh from the window states on each call, so there is no second list to keep in step
// when tabs change.
std::set<std::string, std::less<>> Session::terminal_ids() const
{
    std::set<std::string, std::less<>> ids;
    for (const auto& window : m_windows) {
        if (!window.state.is_object())
            continue;
        for (const char* key : { "tabs", "closedTabs" }) {
            auto tabs = window.state.find(key);
            if (tabs == window.state.end() || !tabs->is_array())
                continue;
            for (const auto& tab : *tabs)
                if (auto id = string_field(tab, "terminalId"))
                    ids.insert(*id);
        }
    }
    return ids;
}

// Goes by the window states as they are now. A terminal whose tab has not reached the session yet
// would lose its output, so the states have to be brought up to date first.
void Session::prune()
{
    auto named = terminal_ids();
    std::erase_if(m_terminals, [&](const auto& entry) { return !named.contains(entry.first); });
}

std::size_t Session::unopened_windows() const
{
    return static_cast<std::size_t>(std::ranges::count(m_windows, std::string(), &SavedWindow::label));
}

// Two levels of optional: the outer is empty when no window is left to open, the inner when the
// window is there but has no saved geometry.
std::optional<std::optional<WindowGeometry>> Session::next_unopened() const
{
    auto found = std::ranges::find(m_windows, std::string(), &SavedWindow::label);
    if (found == m_windows.end())
        return std::nullopt;
    return found->geometry;
}

void Session::name_next_unopened(const std::string& label)
{
    auto found = std::ranges::find(m_windows, std::string(), &SavedWindow::label);
    if (found == m_windows.end() || label.empty())
        return;
    found->label = label;
    // The new window may have reported where it is before it got its place in the session.
    auto early = std::ranges::find_if(m_windows, [&](const SavedWindow& window) {
        return &window != &*found && window.label == label && !window.state.is_object();
    });
    // The early entry holds at most a geometry, which is newer than the saved one and replaces it.
    // It is copied before the erase, since erasing shifts the vector and may leave `found`
    // invalid. An entry that already has a state is not merged.
    if (early != m_windows.end()) {
        if (early->geometry)
            found->geometry = early->geometry;
        m_windows.erase(early);
    }
}

void Session::drop_next_unopened()
{
    auto found = std::ranges::find(m_windows, std::string(), &SavedWindow::label);
    if (found != m_windows.end())
        m_windows.erase(found);
}

void Session::add_loaded(SavedWindow window, bool first)
{
    // Whatever label the window came with is overwritten, since labels belong to the run that
    // saved them.
    window.label = first ? "main" : "";
    m_windows.push_back(std::move(window));
}

std::expected<RenderedSession, std::string> render_session(const Session& session, std::string_view saved_at,
                                                           std::size_t limit)
{
    auto named = session.terminal_ids();
    // The outputs go in last, after everything else is in its place, so they can be shortened alone.
    ordered document = { { "format", session_format }, { "savedAt", saved_at } };
    ordered windows = ordered::array();
    for (const auto& window : session.windows()) {
        if (!window.state.is_object())
            continue; // a window whose page has not said what it shows yet
        ordered entry = { { "label", window.label }, { "state", window.state } };
        if (window.geometry)
            entry["geometry"] = geometry_json(*window.geometry);
        windows.push_back(std::move(entry));
    }
    document["windows"] = std::move(windows);
    ordered terminals = ordered::object();
    // Views into the strings of `session`, so the full outputs are not copied here. The order of
    // this list is shared by `kept` and `sizes` below, which are matched to it by index.
    std::vector<std::pair<std::string, std::string_view>> outputs;
    for (const auto& [id, terminal] : session.terminals()) {
        if (!named.contains(id))
            continue;
        ordered entry = ordered::object();
        entry["folder"] = terminal.folder ? ordered(*terminal.folder) : ordered(nullptr);
        entry["agent"] = terminal.agent;
        entry["agentSession"] = terminal.agent_session ? ordered(*terminal.agent_session) : ordered(nullptr);
        // Stays null for a terminal without output; `dump` fills in the others.
        entry["output"] = nullptr;
        if (terminal.output && !terminal.output->empty())
            outputs.emplace_back(id, *terminal.output);
        terminals[id] = std::move(entry);
    }

    // Called up to twice, with full and then with shortened outputs, so it copies `terminals` into
    // the document rather than moving it.
    auto dump = [&](const std::vector<std::string>& kept) {
        for (std::size_t i = 0; i < outputs.size(); ++i)
            terminals[outputs[i].first]["output"] = kept[i];
        document["terminals"] = terminals;
        return document.dump(-1, ' ', false, ordered::error_handler_t::replace);
    };
    std::vector<std::string> kept;
    for (const auto& [id, output] : outputs)
        kept.emplace_back(output);
    RenderedSession rendered { .text = dump(kept), .cuts = {} };
    if (rendered.text.size() <= limit)
        return rendered;

    // Too long: every output longer than a common level is shortened to it, the level chosen as high
    // as it can be while the cut bytes make up the excess, so the longest outputs lose most.
    std::size_t excess = rendered.text.size() - limit;
    // Sizes as JSON text without the quotes, since the excess is also measured in written bytes. A
    // line break counts as two, and an escape character, common in terminal output, as six.
    std::vector<std::size_t> sizes;
    for (const auto& [id, output] : outputs)
        sizes.push_back(escaped_size(output) - 2);
    // The bytes saved by a given level. It falls as the level rises, which is what lets the search
    // below halve the range.
    auto cut_at = [&](std::size_t level) {
        std::size_t cut = 0;
        for (std::size_t size : sizes)
            cut += size > level ? size - level : 0;
        return cut;
    };
    // With sizes 100, 60 and 10 and an excess of 50, the level becomes 55: it cuts 45 + 5 = 50,
    // while 56 would cut only 48. The output of 10 stays whole. If even level 0 does not cut
    // enough, the search ends at 0 and the outputs are emptied.
    std::size_t low = 0;
    std::size_t high = sizes.empty() ? 0 : *std::ranges::max_element(sizes);
    while (low < high) { // the highest level that still cuts enough
        // Rounded up, so that `low = middle` makes progress: with low 4 and high 5, rounding down
        // would pick 4 again and loop forever.
        std::size_t middle = low + (high - low + 1) / 2;
        if (cut_at(middle) >= excess)
            low = middle;
        else
            high = middle - 1;
    }
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (sizes[i] <= low)
            continue;
        std::string_view output = outputs[i].second;
        // The cut moves on to a line start where it can, so the kept part may be smaller than the
        // level. That is why the size after the cut is measured again for the report.
        kept[i] = std::string(output.substr(tail_start(output, low, true)));
        rendered.cuts.push_back({ outputs[i].first, sizes[i], escaped_size(kept[i]) - 2 });
    }
    rendered.text = dump(kept);
    // Reached when windows, ids and folders alone fill the file, as outputs cannot be cut below
    // nothing.
    if (rendered.text.size() > limit)
        return std::unexpected("the session takes " + size_text(rendered.text.size()) +
                               " even without the terminals' output, more than the " + size_text(limit) +
                               " a session file may hold");
    return rendered;
}

std::string describe_cuts(const std::vector<OutputCut>& cuts, std::size_t limit)
{
    std::string line = "[session] the session would have been larger than " + size_text(limit) +
                       "; the saved output of these terminals was shortened (oldest lines first):";
    for (std::size_t i = 0; i < cuts.size(); ++i)
        line += std::string(i ? "," : "") + " " +
                json(cuts[i].terminal).dump(-1, ' ', false, json::error_handler_t::replace) + " from " +
                size_text(cuts[i].before) + " to " + size_text(cuts[i].after);
    return line;
}

// Any fault in a window or terminal rejects the whole text; no partly filled session is returned.
std::expected<Session, LoadFailure> parse_session(std::string_view text)
{
    auto unreadable = [](std::string detail) {
        return std::unexpected(LoadFailure { LoadProblem::Unreadable, std::move(detail) });
    };
    // With exceptions turned off, a syntax error gives a discarded value, which is tested next.
    json document = json::parse(text, nullptr, false);
    if (document.is_discarded())
        return unreadable("not JSON (cut short, or not written by this app)");
    if (!document.is_object())
        return unreadable("not a JSON object");
    auto format = document.find("format");
    if (format == document.end() || !format->is_number_integer())
        return unreadable("it has no format number");
    // Decided before anything else in the document is looked at, because a newer format may lay
    // out windows differently and would then be reported as unreadable. With format 1 current, 2
    // is newer, 1 is read and 0 is refused below.
    if (format->get<long long>() > session_format)
        return std::unexpected(LoadFailure { LoadProblem::Newer, "it was written in format " +
                                                                     std::to_string(format->get<long long>()) +
                                                                     " by a newer version; this version reads format " +
                                                                     std::to_string(session_format) });
    if (format->get<long long>() < 1)
        return unreadable("its format number is not valid");

    Session session;
    session.saved_at = string_field(document, "savedAt");
    auto windows = document.find("windows");
    if (windows == document.end() || !windows->is_array())
        return unreadable("`windows` is not an array");
    for (auto& entry : *windows) {
        if (!entry.is_object())
            return unreadable("a window is not an object");
        auto state = entry.find("state");
        if (state == entry.end())
            return unreadable("a window has no state");
        // The state must pass before it is moved out of the document; later code relies on tabs
        // being objects with a string `terminalId`.
        if (auto checked = check_window_state(*state); !checked)
            return unreadable(checked.error());
        SavedWindow window { .label = {}, .geometry = std::nullopt, .state = std::move(*state) };
        if (auto geometry = entry.find("geometry"); geometry != entry.end()) {
            window.geometry = geometry_from(*geometry);
            // Leaving the geometry out is fine, but one that is present and does not parse, null
            // included, rejects the file.
            if (!window.geometry)
                return unreadable("a window's geometry is not valid");
        }
        // The position in the file decides: the first window becomes "main" and the rest get an
        // empty label. The saved `label` is not read.
        session.add_loaded(std::move(window), session.windows().empty());
    }
    auto terminals = document.find("terminals");
    if (terminals != document.end()) {
        if (!terminals->is_object())
            return unreadable("`terminals` is not an object");
        for (auto& [id, entry] : terminals->items()) {
            if (!entry.is_object())
                return unreadable("a terminal is not an object");
            SavedTerminal terminal;
            for (auto [key, field] : { std::pair { "folder", &terminal.folder },
                                       { "agentSession", &terminal.agent_session },
                                       { "output", &terminal.output } }) {
                auto found = entry.find(key);
                // `render_session` writes null for what it does not know, so null and missing both
                // leave the field empty.
                if (found == entry.end() || found->is_null())
                    continue;
                if (!found->is_string())
                    return unreadable("a terminal's `" + std::string(key) + "` is not a string");
                *field = found->get<std::string>();
            }
            // Passed through `agent_of`, so a name that is not a known agent is loaded as none.
            if (auto agent = string_field(entry, "agent"))
                terminal.agent = agent_of(*agent);
            if (terminal.output)
                terminal.output = output_tail(*terminal.output, output_limit);
            session.add_loaded_terminal(id, std::move(terminal));
        }
    }
    return session;
}

namespace {

// The project folder of a window's state when it is still a folder, else home: where a tab starts
// whose own folder is gone.
std::string fallback_folder(const json& state, const RestoreContext& context)
{
    // Asked again at restore time, as the folder may have gone since the save. `is_folder` must be
    // set: calling an empty std::function throws.
    std::optional<std::string> project = string_field(state, "project");
    if (project && !project->empty() && context.is_folder(*project))
        return *project;
    return context.home;
}

// A tab as the page saved it, with what the host adds for starting it again.
void enrich_tab(const Session& session, json& tab, const std::string& fallback, const RestoreContext& context)
{
    std::string id = tab.value("terminalId", "");
    auto known = session.terminals().find(id);
    const SavedTerminal* terminal = known == session.terminals().end() ? nullptr : &known->second;
    std::optional<std::string> saved = terminal ? terminal->folder : std::nullopt;
    // Three cases follow: a folder that still exists is used; one that has gone gives the fallback
    // and `folderGone` true; one that was never known gives the fallback with `folderGone` false
    // and `savedFolder` null.
    bool present = saved && context.is_folder(*saved);
    tab["folder"] = present ? *saved : fallback;
    tab["folderGone"] = saved && !present;
    tab["savedFolder"] = saved ? json(*saved) : json(nullptr);
    if (context.with_output && terminal && terminal->output && !terminal->output->empty())
        tab["output"] = *terminal->output;
    else
        tab.erase("output");
    json agent = nullptr;
    // Only an agent the host saw in the foreground counts: after it quit, the tab is a plain shell.
    if (terminal && !terminal->agent.empty()) {
        std::optional<std::string> conversation;
        auto page = tab.find("agent");
        // The page's id counts only when it names the same agent the host saw. If the host saw
        // claude and the page still says aider, the page's id belongs to another conversation.
        if (page != tab.end() && page->is_object() && page->value("program", "") == terminal->agent)
            conversation = string_field(*page, "sessionId");
        if (!conversation || !is_conversation_id(*conversation))
            conversation = terminal->agent_session;
        // The host's id has to pass the same test as the page's. If neither does, the agent is
        // still reported, with a null `sessionId`.
        if (conversation && !is_conversation_id(*conversation))
            conversation.reset();
        agent = { { "program", terminal->agent }, { "sessionId", conversation ? json(*conversation) : json(nullptr) } };
    }
    tab["agent"] = agent;
}

}

json restored_state(const Session& session, std::string_view label, const RestoreContext& context)
{
    const SavedWindow* window = session.find(label);
    if (!window || !window->state.is_object())
        return nullptr;
    // A copy: the additions go to the page and must not end up in the state that is saved.
    json state = window->state;
    std::string fallback = fallback_folder(state, context);
    for (const char* key : { "tabs", "closedTabs" }) {
        auto tabs = state.find(key);
        if (tabs == state.end() || !tabs->is_array())
            continue;
        for (auto& tab : *tabs)
            enrich_tab(session, tab, fallback, context);
    }
    return state;
}

json saved_tab(const Session& session, std::string_view terminal_id, const RestoreContext& context)
{
    for (const auto& window : session.windows()) {
        if (!window.state.is_object())
            continue;
        // Closed tabs come first, so within one window a closed tab wins over an open one with the
        // same id.
        for (const char* key : { "closedTabs", "tabs" }) {
            auto tabs = window.state.find(key);
            if (tabs == window.state.end() || !tabs->is_array())
                continue;
            for (const auto& each : *tabs) {
                if (each.value("terminalId", "") != terminal_id)
                    continue;
                // Copied for the same reason as in `restored_state`. The fallback comes from the
                // window that holds the tab, not from the one that asks for it.
                json tab = each;
                enrich_tab(session, tab, fallback_folder(window.state, context), context);
                return tab;
            }
        }
    }
    return nullptr;
}

}
