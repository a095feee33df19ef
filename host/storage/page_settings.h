#pragma once

#include <string>

namespace bw::storage {

// The Ollama server address of the settings document (`llm.ollamaUrl`), or "" when the file is
// missing, unreadable or has none. Reads the file only; the secret store is not asked.
std::string stored_ollama_url();

}
