#pragma once

#include "core/command_table.h"
#include "core/host_interfaces.h"
#include "speech/voice_manager.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace bw::speech {

// The web addresses speech uses, from the settings document: "whisperApiBaseUrl" (the OpenAI API)
// and "whisperModelBaseUrl" (the model repository). Missing or empty values give the public defaults.
struct SpeechSettings {
    std::string openai_base_url;
    std::string model_base_url; // ends with "/"
};
SpeechSettings speech_settings_from(std::string_view settings_json);

// Reads the current settings; called once per transcription or download.
using SettingsSource = std::function<SpeechSettings()>;

// whisper-cli next to `executable` (or in the development layout) with the model store, and the
// OpenAI service at the configured address.
Transcribers make_transcribers(std::filesystem::path executable, SettingsSource settings);

// list_whisper_models, delete_whisper_model, download_whisper_model (async). A download sends
// "whisper-model-download" with the model's name to every window when it begins and when it ends, so
// each window can follow a download another window started.
void register_model_commands(CommandTable& table, EventSink& events, SettingsSource settings);

}
