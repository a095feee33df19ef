#include "pty/program_name.h"

#include "common/safe_read.h"
#include "common/utf8.h"

#include <array>
#include <span>
#include <vector>

namespace bw::pty {

namespace {

// Programs whose own name says little: the script they run names the program.
constexpr std::array interpreters { "node", "nodejs", "python", "python3", "perl", "ruby", "bun",
                                    "deno", "sh",     "bash",   "dash",    "zsh",  "env" };

bool is_interpreter(std::string_view name)
{
    // "python3.11" counts as "python3".
    for (std::string_view each : interpreters) {
        if (name == each)
            return true;
        if (name.starts_with(each) && name.size() > each.size() && name[each.size()] == '.')
            return true;
    }
    return false;
}

std::string_view base_name(std::string_view path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The kernel keeps the first 15 bytes of a command name, which may cut its last character in two:
// that half is dropped. Any other byte that is not UTF-8 becomes U+FFFD, so the name is text.
std::string readable_command_name(std::string_view comm)
{
    auto bytes = std::span(reinterpret_cast<const unsigned char*>(comm.data()), comm.size());
    return utf8::decode_lossy(comm.substr(0, comm.size() - utf8::cut_tail_length(bytes)));
}

std::string read_proc(pid_t pid, const char* file)
{
    // procfs files report size 0; the reader stops at their end. Both are short.
    auto text = read_regular_file("/proc/" + std::to_string(pid) + "/" + file, 4096);
    return text ? std::move(*text) : std::string();
}

}

std::string program_name_from(std::string_view comm, std::string_view cmdline)
{
    while (!comm.empty() && (comm.back() == '\n' || comm.back() == '\0'))
        comm.remove_suffix(1);
    if (!is_interpreter(comm))
        return readable_command_name(comm);
    std::vector<std::string_view> arguments;
    while (!cmdline.empty()) {
        std::size_t end = cmdline.find('\0');
        arguments.push_back(cmdline.substr(0, end));
        if (end == std::string_view::npos)
            break;
        cmdline.remove_prefix(end + 1);
    }
    // The first argument after the interpreter that is not an option: the script (or, for
    // "python3 -m http.server", the module).
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        std::string_view argument = arguments[i];
        // "sh -c 'text'", "node -e 'text'": the program is given inline and has no better name.
        if (argument == "-c" || argument == "-e" || argument == "--eval")
            break;
        if (argument.empty() || argument.starts_with('-'))
            continue;
        if (argument.find('=') != std::string_view::npos && comm == "env")
            continue; // env's NAME=value assignments
        return utf8::decode_lossy(base_name(argument));
    }
    return readable_command_name(comm);
}

std::string program_name(pid_t pid)
{
    if (pid <= 0)
        return {};
    std::string comm = read_proc(pid, "comm");
    if (comm.empty())
        return {};
    return program_name_from(comm, read_proc(pid, "cmdline"));
}

}
