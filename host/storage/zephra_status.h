#pragma once

#include "core/command_table.h"

#include <cstdint>
#include <expected>
#include <string>

namespace bw::storage {

// Seconds since the Unix epoch as a UTC time to the second, "YYYY-MM-DDTHH:MM:SSZ".
std::string format_utc_timestamp(std::uint64_t seconds_since_epoch);

// Writes this application's status file, ~/.zephra/status/brindlewick.json.
std::expected<void, std::string> write_zephra_status();

// Every readable JSON file of the status folder, as one compact JSON array text.
std::expected<std::string, std::string> read_zephra_status();

// write_zephra_status, read_zephra_status.
void register_zephra_status_commands(CommandTable& table);

}
