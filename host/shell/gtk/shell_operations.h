#pragma once

#include "shell/gtk/reply.h"
#include "shell/shell_operation_table.h"

namespace bw::shell::gtk {

struct Window;

// One call of a shell operation: the window whose page called, and the answer owed to it.
struct ShellCall {
    Window& window;
    Reply reply;
};

using ShellOperations = ShellOperationTable<ShellCall>;

}
