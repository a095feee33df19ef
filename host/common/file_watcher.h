#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace bw {

// Tells when the content of a watched file changes to something the host did not read or write
// itself. The host records every content it reads from or writes to a watched file; a change that
// leaves exactly the recorded content (the host's own write, a touch, an editor saving unchanged
// text) is not reported. Writers that replace the file by renaming a new one over it are seen too.
class FileWatcher {
public:
    // Called on the watcher's own thread, once per tag of a file whose content changed.
    using Listener = std::function<void(const std::string& tag)>;

    virtual ~FileWatcher() = default;

    // Starts watching `file` (its folder must exist) and reports `tag` for its changes. A file may be
    // watched under several tags; each is reported. Watching again under a known tag changes nothing.
    virtual std::expected<void, std::string> watch(const std::filesystem::path& file, const std::string& tag) = 0;

    // Records what the host itself has read from `file` (nullopt: no file).
    virtual void record_content(const std::filesystem::path& file, std::optional<std::string> content) = 0;

    // Brackets a write of the host itself. Until end_write, the file may show either the old or the
    // new content without a report; after a failed write the old content counts again.
    virtual void begin_write(const std::filesystem::path& file, std::string content) = 0;
    virtual void end_write(const std::filesystem::path& file, bool written) = 0;
};

// The Linux implementation on inotify, with one thread that lives as long as the watcher.
std::expected<std::unique_ptr<FileWatcher>, std::string> create_file_watcher(FileWatcher::Listener listener);

}
