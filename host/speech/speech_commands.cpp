/*
 * Turns the settings document into the web addresses speech uses, and connects transcription and
 * the model commands to them. The callbacks keep the SettingsSource, not its result, so it is
 * asked again for each cloud transcription or download and no address is fixed at start-up.
 */
#include "speech/speech_commands.h"

#include "speech/model_store.h"
#include "speech/transcribe.h"

#include <nlohmann/json.hpp>

namespace bw::speech {

namespace {

// A value of the wrong type counts as missing: 7 and "" both give the fallback.
std::string string_setting(const nlohmann::json& settings, const char* key, std::string_view fallback)
{
    if (settings.is_object()) {
        if (auto value = settings.find(key);
            value != settings.end() && value->is_string() && !value->get<std::string>().empty())
            return value->get<std::string>();
    }
    return std::string(fallback);
}

}

SpeechSettings speech_settings_from(std::string_view settings_json)
{
    // Parsing without exceptions: unreadable text, such as "", gives a discarded value, which is
    // not an object, so both addresses fall back to their defaults.
    auto settings = nlohmann::json::parse(settings_json, nullptr, false);
    SpeechSettings result {
        .openai_base_url = string_setting(settings, "whisperApiBaseUrl", default_openai_base_url),
        .model_base_url = string_setting(settings, "whisperModelBaseUrl", default_model_base_url),
    };
    if (!result.model_base_url.ends_with('/'))
        result.model_base_url += '/';
    return result;
}

Transcribers make_transcribers(std::filesystem::path executable, SettingsSource settings)
{
    return {
        .local =
            [executable](const std::string& wav, const std::string& language, const std::optional<std::string>& model) {
                // An undeterminable store is passed on as nullopt; it does not end the
                // transcription here.
                auto store = model_store_folder();
                return transcribe(executable, store ? std::optional(*store) : std::nullopt, wav, language, model);
            },
        .cloud =
            [settings](const std::string& wav, const std::string& language, const std::string& key) {
                return transcribe_openai(settings().openai_base_url, wav, language, key);
            },
    };
}

void register_model_commands(CommandTable& table, EventSink& events, SettingsSource settings)
{
    table.add<>("list_whisper_models", Runs::Sync, {}, [] { return list_whisper_models(); });
    table.add<std::string>("delete_whisper_model", Runs::Sync, { "modelName" },
                           [](std::string name) { return delete_whisper_model(name); });
    // The callback holds `events` by reference, so the sink must outlive the table's commands.
    table.add<std::string>(
        "download_whisper_model", Runs::Async, { "modelName" }, [settings, &events](std::string name) {
            return download_whisper_model(settings().model_base_url, name, [&events](const std::string& model) {
                events.emit_all("whisper-model-download", model);
            });
        });
}

}
