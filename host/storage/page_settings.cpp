/*
 * Looks up single values in the settings file. Each call reads and parses the file again and
 * nothing is cached, so a saved change shows at the next call.
 */
#include "storage/page_settings.h"

#include "common/atomic_file.h"
#include "storage/app_settings.h"

#include <nlohmann/json.hpp>

namespace bw::storage {

namespace {

nlohmann::json stored_settings()
{
    auto path = app_settings_path();
    if (!path)
        return nullptr;
    auto text = read_whole_file(*path);
    if (!text)
        return nullptr;
    // With exceptions off, malformed text gives a discarded value, which fails is_object just as
    // the null of a missing file does.
    return nlohmann::json::parse(*text, nullptr, false);
}

}

bool stored_flag(std::string_view key, bool fallback)
{
    auto doc = stored_settings();
    if (!doc.is_object())
        return fallback;
    auto found = doc.find(key);
    return found != doc.end() && found->is_boolean() ? found->get<bool>() : fallback;
}

std::string stored_ollama_url()
{
    auto doc = stored_settings();
    if (!doc.is_object() || !doc.contains("llm") || !doc["llm"].is_object())
        return {};
    const auto& llm = doc["llm"];
    auto url = llm.find("ollamaUrl");
    return url != llm.end() && url->is_string() ? url->get<std::string>() : std::string {};
}

}
