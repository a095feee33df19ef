/*
 * Lists, downloads and deletes the speech models in the user's data folder. A download first
 * enters its file name in a process-wide map, which keeps a second one in this host out, and then
 * claims a locked partial file, which does the same for other instances. A worker thread fills
 * that file, checks it and renames it to the model's name, so a transfer under way is never seen
 * under the final name. The caller blocks until the worker has answered. Cancelling only sets
 * flags that the transfer polls.
 */
#include "speech/model_store.h"

#include "common/os_error.h"
#include "common/unique_fd.h"
#include "common/user_home.h"
#include "speech/http.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>

namespace bw::speech {

namespace fs = std::filesystem;

namespace {

struct Model {
    const char* name;
    int size_mb;
};
// This table feeds the list alone. A download takes any name that passes `check_name`, whether or
// not it stands here.
constexpr std::array supported_models { Model { "small", 466 }, Model { "medium", 1500 }, Model { "large-v3", 3095 } };

std::string model_file_name(std::string_view name)
{
    return "ggml-" + std::string(name) + ".bin";
}

// A name becomes part of a file path and of a web address: it may not leave the store's folder.
std::expected<void, std::string> check_name(std::string_view name)
{
    // A name like "a/b" is refused. Two dots alone need no rule, because the prefix and suffix
    // turn them into the plain file name "ggml-...bin". A NUL would cut the path short where it is
    // handed on as a C string.
    if (name.empty() || name.find_first_of("/\\") != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        return std::unexpected("invalid model name: " + std::string(name));
    return {};
}

std::optional<std::uintmax_t> size_of(const fs::path& path)
{
    std::error_code error;
    auto size = fs::file_size(path, error);
    if (error)
        return std::nullopt;
    return size;
}

// The result of closing is dropped here, which is why the download flushes and checks the file
// itself beforehand.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The downloads running in this host, by model file name, each with its cancel flag.
class RunningDownloads {
public:
    std::shared_ptr<std::atomic<bool>> enter(const std::string& file_name)
    {
        std::lock_guard guard(m_lock);
        auto flag = std::make_shared<std::atomic<bool>>(false);
        // emplace leaves an existing entry alone, so a second download of the same file gets null
        // and the first keeps its own flag.
        if (!m_running.emplace(file_name, flag).second)
            return nullptr;
        return flag;
    }
    void leave(const std::string& file_name)
    {
        std::lock_guard guard(m_lock);
        m_running.erase(file_name);
    }
    bool contains(const std::string& file_name)
    {
        std::lock_guard guard(m_lock);
        return m_running.contains(file_name);
    }
    void cancel_all()
    {
        std::lock_guard guard(m_lock);
        // The entries stay in the map; each download takes out its own when it ends.
        for (auto& [name, cancelled] : m_running)
            *cancelled = true;
    }

private:
    std::mutex m_lock;
    // The flag is shared so that it stays valid for the download that holds it, whatever happens
    // to the entry.
    std::map<std::string, std::shared_ptr<std::atomic<bool>>> m_running;
};

RunningDownloads& running_downloads()
{
    static RunningDownloads downloads;
    return downloads;
}

constexpr std::string_view already_downloading = "already downloading";

// Opens the partial file as this download's own: created exclusively (so it is never a file another
// download is writing, nor one planted there) and locked for as long as the download runs, so that
// another instance of the app sees it is taken. A partial file nobody holds is a leftover of a
// download that ended without cleaning up (the app was killed): it is replaced.
std::expected<UniqueFd, std::string> claim_partial_file(const fs::path& partial)
{
    // Each round claims the file, finds it taken, or removes a leftover and tries again. The limit
    // ends a race with someone who keeps recreating it.
    for (int attempt = 0; attempt < 3; ++attempt) {
        UniqueFd file(::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (file) {
            // Another instance may open and lock the new file between its creation and this call;
            // the file is then left to that instance.
            if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0)
                return std::unexpected(std::string(already_downloading)); // taken by another instance at once
            return file;
        }
        if (errno != EEXIST)
            return std::unexpected(last_os_error());
        UniqueFd existing(::open(partial.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        // Only EWOULDBLOCK means that somebody holds the lock. A symbolic link fails to open
        // because of O_NOFOLLOW and falls through to unlink, which removes the link and not its
        // target.
        if (existing && ::flock(existing.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
            return std::unexpected(std::string(already_downloading));
        ::unlink(partial.c_str());
    }
    return std::unexpected(std::string("the partial file keeps coming back"));
}

// Whether `path` still names the file open as `file`.
bool names_file(const fs::path& path, int file)
{
    struct stat named {
    }, opened {};
    // Device and inode together identify a file. lstat does not follow links, so a symbolic link
    // put in its place does not match.
    return ::lstat(path.c_str(), &named) == 0 && ::fstat(file, &opened) == 0 && named.st_dev == opened.st_dev &&
           named.st_ino == opened.st_ino;
}

}

// Returns at once, without waiting for the downloads to end.
void cancel_downloads()
{
    running_downloads().cancel_all();
}

std::expected<fs::path, std::string> model_store_folder()
{
    auto data_home = user_data_home();
    if (!data_home)
        return std::unexpected(std::string("environment variable not found"));
    return *data_home / "com.brindlewick.app" / "whisper-models";
}

std::expected<std::string, std::string> list_whisper_models()
{
    auto folder = model_store_folder();
    if (!folder)
        return std::unexpected(folder.error());
    auto list = nlohmann::json::array();
    for (const auto& model : supported_models) {
        std::string file_name = model_file_name(model.name);
        auto model_size = size_of(*folder / file_name);
        // The partial file matters only while there is no finished model. The size reported is
        // then the bytes written so far, or 0 when neither file exists. A leftover partial file
        // shows its size with "downloading" false, since that flag covers only this host's running
        // downloads.
        auto partial_size = model_size ? std::nullopt : size_of(*folder / (file_name + ".downloading"));
        // nlohmann's default object keeps its keys sorted, which is the order of the entries.
        list.push_back({
            { "downloaded", model_size.has_value() },
            { "downloading", running_downloads().contains(file_name) },
            { "file_size", model_size.value_or(partial_size.value_or(0)) },
            { "filename", file_name },
            { "name", model.name },
            { "size_mb", model.size_mb },
        });
    }
    return list.dump();
}

std::expected<std::string, std::string>
download_whisper_model(const std::string& base_url, const std::string& name,
                       const std::function<void(const std::string&)>& started_or_ended)
{
    // Checked before anything is created on disk or put into a path or address.
    if (auto valid = check_name(name); !valid)
        return std::unexpected(valid.error());
    auto folder = model_store_folder();
    if (!folder)
        return std::unexpected(folder.error());
    std::error_code error;
    fs::create_directories(*folder, error);
    if (error)
        return std::unexpected(os_error_text(error.value()));

    std::string file_name = model_file_name(name);
    fs::path model_path = *folder / file_name;
    fs::path partial_path = *folder / (file_name + ".downloading");
    std::string url = base_url + file_name;

    auto cancelled = running_downloads().enter(file_name);
    if (!cancelled)
        return std::unexpected(std::string(already_downloading));
    // Runs on every way out from here on, after the worker has been joined. The entry is removed
    // before the callback, so a listener that lists the models at once sees the download as ended.
    // A claim that fails below also leads to this one notification.
    struct Leave {
        const std::string& file_name;
        const std::string& name;
        const std::function<void(const std::string&)>& notify;
        ~Leave()
        {
            running_downloads().leave(file_name);
            if (notify)
                notify(name);
        }
    } leave { file_name, name, started_or_ended };
    auto partial = claim_partial_file(partial_path);
    if (!partial) {
        if (partial.error() == already_downloading)
            return std::unexpected(partial.error());
        std::fprintf(stderr, "[Voice] cannot write %s: %s\n", partial_path.c_str(), partial.error().c_str());
        return std::unexpected(std::string("Download failed"));
    }
    if (started_or_ended)
        started_or_ended(name);

    // The download runs on a thread of its own and answers through a one-shot channel.
    std::promise<std::expected<std::string, std::string>> channel;
    // The future must be taken before the promise moves into the worker.
    auto answer = channel.get_future();
    // The worker uses this function's locals by reference, which holds only because every path
    // below joins it before returning. The descriptor moves into the closure, and with it the lock
    // lasts until the thread is done.
    std::thread worker([&, channel = std::move(channel), fd = std::move(*partial)]() mutable {
        // Deleted only while it is still this download's file.
        auto remove_partial = [&] {
            if (names_file(partial_path, fd.get()))
                ::unlink(partial_path.c_str());
        };
        // A second descriptor for stdio (the one kept holds the lock until the rename), close-on-exec
        // like the first, so no program started meanwhile inherits the download.
        UniqueFd for_stdio(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
        std::unique_ptr<std::FILE, FileCloser> file(for_stdio ? ::fdopen(for_stdio.get(), "wb") : nullptr);
        // On success the stream owns the descriptor and will close it, so it is released here to
        // avoid a second close. When fdopen fails, it stays with `for_stdio`.
        if (file)
            for_stdio.release();
        if (!file) {
            std::fprintf(stderr, "[Voice] cannot write %s: %s\n", partial_path.c_str(), last_os_error().c_str());
            remove_partial();
            channel.set_value(std::unexpected(std::string("Download failed")));
            return;
        }
        auto downloaded = http_download(url, file.get(), *cancelled);
        // The last bytes may still sit in stdio's buffer, so a full disk can show up only at this
        // point.
        bool written = std::fflush(file.get()) == 0;
        file.reset();
        // Tested before the general failure, because a cancelled transfer also counts as failed
        // and would otherwise be logged and reported as such. A flag set just after the last byte
        // discards the finished file too.
        if (*cancelled) {
            remove_partial();
            channel.set_value(std::unexpected(std::string("Download cancelled")));
            return;
        }
        if (!downloaded || !written) {
            if (!downloaded)
                std::fprintf(stderr, "[Voice] download of %s failed: %s\n", url.c_str(), downloaded.error().c_str());
            remove_partial();
            channel.set_value(std::unexpected(std::string("Download failed")));
            return;
        }
        struct stat status { };
        // Measured through the descriptor, so it is the size of the file this download wrote,
        // whatever the path names by now.
        if (::fstat(fd.get(), &status) != 0 || static_cast<std::uintmax_t>(status.st_size) < minimum_model_size) {
            remove_partial();
            channel.set_value(std::unexpected(std::string("Downloaded file too small — possible error")));
            return;
        }
        // The rename goes by name, so it must not move somebody else's file into place. For the
        // same reason the file found there is not removed.
        if (!names_file(partial_path, fd.get())) {
            std::fprintf(stderr, "[Voice] %s was replaced during the download\n", partial_path.c_str());
            channel.set_value(std::unexpected(std::string("Download failed")));
            return;
        }
        std::error_code rename_error;
        // Both names lie in the same folder, so the rename replaces an older model in one step,
        // and a reader sees either the old file or the complete new one.
        fs::rename(partial_path, model_path, rename_error);
        if (rename_error)
            channel.set_value(std::unexpected("rename failed: " + os_error_text(rename_error.value())));
        else
            channel.set_value(model_path.string());
    });
    try {
        // Blocks until the worker answers. A promise destroyed without an answer arrives here as a
        // future_error.
        auto result = answer.get();
        // Destroying a thread that was not joined would terminate the program.
        worker.join();
        return result;
    } catch (const std::future_error& failure) {
        worker.join();
        return std::unexpected("download channel error: " + std::string(failure.what()));
    }
}

std::expected<void, std::string> delete_whisper_model(const std::string& name)
{
    if (auto valid = check_name(name); !valid)
        return std::unexpected(valid.error());
    auto folder = model_store_folder();
    if (!folder)
        return std::unexpected(folder.error());
    fs::path model_path = *folder / model_file_name(name);
    std::error_code error;
    // A model that is not there counts as deleted, so repeating the request is no error.
    if (!fs::exists(model_path, error) || error)
        return {};
    // A false result without an error means the file vanished after the check above, which is the
    // outcome wanted anyway.
    if (!fs::remove(model_path, error) && error)
        return std::unexpected(os_error_text(error.value()));
    return {};
}

}
