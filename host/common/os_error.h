#pragma once

#include <string>

namespace bw {

// The system's description of an errno value followed by its number, e.g.
// "No such file or directory (os error 2)". Every command reports OS failures in this form.
std::string os_error_text(int error_number);

// os_error_text(errno), for use right after a failed call.
std::string last_os_error();

}
