#pragma once

#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace bw::speech {

// Where recordings may go: the user's runtime folder ($XDG_RUNTIME_DIR, private to the user by the
// XDG rules) and the temporary folder for a folder of our own when there is none.
struct RecordingPlaces {
    std::optional<std::filesystem::path> runtime_dir;
    std::filesystem::path temp_dir;
};

// $XDG_RUNTIME_DIR when it is an absolute path, and $TMPDIR (else /tmp).
RecordingPlaces default_recording_places();

// The recordings of one host: each in a file of its own, "voice-XXXXXX.wav", created empty with mode
// 0600 in a folder only the user can enter: <runtime_dir>/brindlewick (mode 0700, owned by the user,
// not a symbolic link), else a folder "brindlewick-XXXXXX" made in temp_dir with mode 0700. A
// dictation therefore never lies where another user could read it or plant a file first, and two
// recordings never share a file.
class RecordingFiles {
public:
    explicit RecordingFiles(RecordingPlaces places);
    RecordingFiles(const RecordingFiles&) = delete;
    RecordingFiles& operator=(const RecordingFiles&) = delete;
    // Removes the folder made in temp_dir when it is empty.
    ~RecordingFiles();

    // A new, empty recording file; fails with "cannot create the recording file: " and the reason.
    std::expected<std::filesystem::path, std::string> create();

private:
    std::expected<std::filesystem::path, std::string> folder();

    RecordingPlaces m_places;
    std::mutex m_lock;
    std::optional<std::filesystem::path> m_own_folder; // made in temp_dir
};

}
