#include "storage/page_settings.h"

#include "common/atomic_file.h"
#include "storage/app_settings.h"

#include <nlohmann/json.hpp>

namespace bw::storage {

std::string stored_ollama_url()
{
    auto path = app_settings_path();
    if (!path)
        return {};
    auto text = read_whole_file(*path);
    if (!text)
        return {};
    auto doc = nlohmann::json::parse(*text, nullptr, false);
    if (!doc.is_object() || !doc.contains("llm") || !doc["llm"].is_object())
        return {};
    const auto& llm = doc["llm"];
    auto url = llm.find("ollamaUrl");
    return url != llm.end() && url->is_string() ? url->get<std::string>() : std::string {};
}

}
