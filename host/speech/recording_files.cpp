#include "speech/recording_files.h"

#include "common/os_error.h"
#include "common/unique_fd.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace bw::speech {

namespace fs = std::filesystem;

namespace {

// Whether `path` is a folder only this user can enter: a directory itself (not a link to one), owned
// by this user, mode 0700. Our own folder with a looser mode is closed to 0700 first. Checked on an
// open descriptor, so what is checked is what is changed.
std::expected<void, std::string> make_private(const fs::path& path)
{
    UniqueFd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder)
        return std::unexpected(errno == ELOOP || errno == ENOTDIR ? std::string("not a folder (a link?)")
                                                                  : last_os_error());
    struct stat status { };
    if (::fstat(folder.get(), &status) != 0)
        return std::unexpected(last_os_error());
    if (status.st_uid != ::geteuid())
        return std::unexpected(std::string("owned by another user"));
    if ((status.st_mode & 07777) != 0700 && ::fchmod(folder.get(), 0700) != 0)
        return std::unexpected(last_os_error());
    return {};
}

// mkdtemp/mkostemps fill in the X's of a writable, NUL-terminated copy of `pattern`.
std::vector<char> writable(const fs::path& pattern)
{
    std::string text = pattern.string();
    return std::vector<char>(text.c_str(), text.c_str() + text.size() + 1);
}

}

RecordingPlaces default_recording_places()
{
    RecordingPlaces places;
    // The XDG rules make a relative value invalid.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/')
        places.runtime_dir = fs::path(runtime);
    std::error_code error;
    places.temp_dir = fs::temp_directory_path(error);
    if (error)
        places.temp_dir = "/tmp";
    return places;
}

RecordingFiles::RecordingFiles(RecordingPlaces places)
    : m_places(std::move(places))
{
}

RecordingFiles::~RecordingFiles()
{
    if (m_own_folder)
        ::rmdir(m_own_folder->c_str()); // only when empty: a recording still being transcribed stays
}

std::expected<fs::path, std::string> RecordingFiles::folder()
{
    if (m_places.runtime_dir) {
        fs::path runtime = *m_places.runtime_dir / "brindlewick";
        if (::mkdir(runtime.c_str(), 0700) != 0 && errno != EEXIST)
            std::fprintf(stderr, "[Voice] cannot create %s: %s\n", runtime.c_str(), last_os_error().c_str());
        else if (auto usable = make_private(runtime))
            return runtime;
        else
            std::fprintf(stderr, "[Voice] %s is not a private folder (%s); recordings go to a folder of their own\n",
                         runtime.c_str(), usable.error().c_str());
    }
    if (m_own_folder && make_private(*m_own_folder))
        return *m_own_folder;
    auto pattern = writable(m_places.temp_dir / "brindlewick-XXXXXX");
    if (!::mkdtemp(pattern.data())) // mode 0700
        return std::unexpected(last_os_error());
    m_own_folder = fs::path(pattern.data());
    return *m_own_folder;
}

std::expected<fs::path, std::string> RecordingFiles::create()
{
    std::lock_guard guard(m_lock);
    auto place = folder();
    if (!place)
        return std::unexpected("cannot create the recording file: " + place.error());
    // A name no other recording has: created exclusively, mode 0600.
    auto pattern = writable(*place / "voice-XXXXXX.wav");
    UniqueFd file(::mkostemps(pattern.data(), 4, O_CLOEXEC));
    if (!file)
        return std::unexpected("cannot create the recording file: " + last_os_error());
    return fs::path(pattern.data());
}

}
