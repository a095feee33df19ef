#pragma once

#include <string>
#include <string_view>

namespace bw::storage {

// The Ollama server address of the settings document (`llm.ollamaUrl`), or "" when the file is
// missing, unreadable or has none. Reads the file only; the secret store is not asked.
std::string stored_ollama_url();

// A top-level boolean of the settings document, or `fallback` when the file is missing, unreadable,
// or holds no boolean under that key. Reads the file only.
bool stored_flag(std::string_view key, bool fallback);

}
