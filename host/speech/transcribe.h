#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace bw::speech {

using Transcript = std::expected<std::string, std::string>;

// The public OpenAI API; the setting whisperApiBaseUrl replaces it.
inline constexpr std::string_view default_openai_base_url = "https://api.openai.com";

// How long whisper-cli may run on a recording of `wav_bytes` bytes (16 kHz mono 16-bit: 32,000
// bytes a second): two minutes to load even the largest model from a slow disk, plus twenty times
// the recording's length, far more than the largest model needs on four threads of a slow machine.
std::chrono::milliseconds whisper_time_limit(std::uintmax_t wav_bytes);

// Runs whisper-cli on `wav` with the model `model` (default "base"): whisper-cli and the model are
// looked for as locate.h describes, the model first in `store` (the model store, when known). A
// whisper-cli still running after `time_limit` (default: whisper_time_limit of the file's size) is
// killed, and the answer says so.
Transcript transcribe(const std::filesystem::path& executable, const std::optional<std::filesystem::path>& store,
                      const std::string& wav, const std::string& language, const std::optional<std::string>& model,
                      std::optional<std::chrono::milliseconds> time_limit = std::nullopt);

// whisper-cli's text without its marks for non-speech: words wrapped in (), [] or ** are left out,
// the rest joined by single spaces.
std::string clean_transcript(std::string_view output);

// Sends `wav` to the OpenAI transcription endpoint (base address + "/v1/audio/transcriptions") from
// inside the host, with the key in the Authorization header.
Transcript transcribe_openai(const std::string& base_url, const std::string& wav, const std::string& language,
                             const std::string& key);

// The multipart form of a transcription request: the fields model ("whisper-1"), language and file.
std::string openai_request_body(const std::string& boundary, const std::string& language, std::string_view wav_bytes);

}
