#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace bw::speech {

using Transcript = std::expected<std::string, std::string>;

// The public OpenAI API; the setting whisperApiBaseUrl replaces it.
inline constexpr std::string_view default_openai_base_url = "https://api.openai.com";

// Runs whisper-cli on `wav` with the model `model` (default "base"): whisper-cli and the model are
// looked for as locate.h describes, the model first in `store` (the model store, when known).
Transcript transcribe(const std::filesystem::path& executable, const std::optional<std::filesystem::path>& store,
                      const std::string& wav, const std::string& language, const std::optional<std::string>& model);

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
