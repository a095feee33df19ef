#pragma once

#include <dirent.h>
#include <filesystem>
#include <memory>

namespace bw {

struct CloseDir {
    void operator()(DIR* stream) const { ::closedir(stream); }
};

// An open directory listing that closes itself; empty when the folder cannot be opened (see errno).
using DirStream = std::unique_ptr<DIR, CloseDir>;

inline DirStream open_dir(const std::filesystem::path& folder)
{
    return DirStream(::opendir(folder.c_str()));
}

}
