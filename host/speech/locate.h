#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace bw::speech {

// The host's source folder inside the repository. In a development checkout the capture helper
// may sit in <ancestor>/host/binaries (as voxtrel-<target>), and whisper.cpp in
// <ancestor>/host/whisper-cpp (scripts/build-whisper.sh puts it there), where <ancestor> is the
// executable's folder or one of its ancestors.
inline constexpr std::string_view source_folder = "host";

// The path of the running executable.
std::expected<std::filesystem::path, std::string> current_executable();

// `executable`'s folder, or "no parent directory".
std::expected<std::filesystem::path, std::string> executable_folder(const std::filesystem::path& executable);

// voxtrel beside the executable; else, for the executable's folder and each ancestor, the first
// entry of <ancestor>/host/binaries whose name starts with "voxtrel-". "voxtrel binary not found".
std::expected<std::filesystem::path, std::string> find_voxtrel(const std::filesystem::path& executable);

// This process's PATH, or the one exec uses when PATH is not set.
std::string process_search_path();

// whisper-cli beside the executable; else <ancestor>/host/whisper-cpp/build/bin/whisper-cli; else
// the first executable file whisper-cli in an absolute folder of `search_path` (a PATH-style list).
// "whisper-cli binary not found".
std::expected<std::filesystem::path, std::string> find_whisper_cli(const std::filesystem::path& executable,
                                                                   std::string_view search_path);

// The model file "ggml-<name>.bin": from the model store when `store` is given; else beside the
// executable, or <ancestor>/host/whisper-cpp/models; in those development places ggml-base.bin stands
// in for a missing model (never in the store). Fails with the message that tells the user to
// download the model.
std::expected<std::filesystem::path, std::string> find_whisper_model(const std::filesystem::path& executable,
                                                                     const std::optional<std::filesystem::path>& store,
                                                                     std::string_view model_name);

}
