#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace bw::speech {

// The public repository of whisper.cpp's ggml models; the setting whisperModelBaseUrl replaces it.
// The base address followed by a model's file name is that file.
inline constexpr std::string_view default_model_base_url = "https://huggingface.co/ggerganov/whisper.cpp/resolve/main/";

// Smaller downloads are error pages or empty replies, never models.
inline constexpr std::uintmax_t minimum_model_size = 1'000'000;

// The model store: $XDG_DATA_HOME (an absolute path), else $HOME/.local/share, joined with
// "com.brindlewick.app/whisper-models". "environment variable not found" when neither is set.
// Not created here.
std::expected<std::filesystem::path, std::string> model_store_folder();

// The supported models with their state, as compact JSON text (`downloading`: a download of that
// model runs in this host):
// [{"downloaded":…,"downloading":…,"file_size":…,"filename":"ggml-small.bin","name":"small","size_mb":466}, …]
std::expected<std::string, std::string> list_whisper_models();

// Downloads "ggml-<name>.bin" from `base_url` into "<file>.downloading" in the store and, when it is
// at least minimum_model_size bytes, renames it to the model file. Answers the model file's path.
// One download per model at a time in the whole host (and between instances of the app): a second
// one answers "already downloading" at once. The partial file belongs to its one download, which
// creates it exclusively and deletes it when it fails or is cancelled. `started_or_ended` is called
// with the name when the download has begun and when it has ended.
std::expected<std::string, std::string>
download_whisper_model(const std::string& base_url, const std::string& name,
                       const std::function<void(const std::string&)>& started_or_ended = {});

// Aborts every running model download, e.g. when the app quits: each ends within about a second,
// deletes its partial file and answers "Download cancelled". Callable from any thread.
void cancel_downloads();

// Deletes the model file (success when there is none); a partial download is left alone.
std::expected<void, std::string> delete_whisper_model(const std::string& name);

}
