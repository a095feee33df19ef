#pragma once

#include <expected>
#include <filesystem>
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

// The supported models with their state, as compact JSON text:
// [{"downloaded":…,"file_size":…,"filename":"ggml-small.bin","name":"small","size_mb":466}, …]
std::expected<std::string, std::string> list_whisper_models();

// Downloads "ggml-<name>.bin" from `base_url` into "<file>.downloading" in the store and, when it is
// at least minimum_model_size bytes, renames it to the model file. Answers the model file's path.
std::expected<std::string, std::string> download_whisper_model(const std::string& base_url, const std::string& name);

// Deletes the model file (success when there is none); a partial download is left alone.
std::expected<void, std::string> delete_whisper_model(const std::string& name);

}
