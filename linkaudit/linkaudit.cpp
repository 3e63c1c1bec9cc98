#include "linkaudit/linkaudit.hpp"

#include "core/run/frame.hpp"
#include "core/write/pending_files.hpp"
#include "linkaudit/command_line.hpp"
#include "linkaudit/driver.hpp"

namespace pellux::linkaudit {
namespace {

int run_linkaudit(int argc, char** argv) {
    // Targets are written through temporary files, which no catchable signal may leave.
    remove_pending_files_on_signals();
    CommandLine<CheckerSettings> line = parse_command_line(argc, argv);
    if (line.exit_status)
        return *line.exit_status;
    // A writing run that a fault ends has left targets unwritten: the status of a target
    // that could not be written.
    if (line.settings.update_refs)
        set_fault_status(3);
    return run_checker(line.settings, line.operands);
}

} // namespace

int linkaudit_main(int argc, char** argv) {
    return run_with_checked_output(TOOL_NAME, run_linkaudit, argc, argv);
}

} // namespace pellux::linkaudit
