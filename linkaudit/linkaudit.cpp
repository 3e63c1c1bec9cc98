#include "linkaudit/linkaudit.hpp"

#include "core/pending_files.hpp"
#include "core/standard_output.hpp"
#include "linkaudit/command_line.hpp"
#include "linkaudit/driver.hpp"

#include <libxml/parser.h>

#include <cstdio>

namespace {

int run_linkaudit(int argc, char** argv) {
    using namespace pellux;
    using namespace pellux::linkaudit;
    // Targets are written through temporary files, which no catchable signal may leave.
    remove_pending_files_on_signals();
    CommandLine<CheckerSettings> line = parse_command_line(argc, argv);
    if (line.exit_status)
        return *line.exit_status;
    int status = run_checker(line.settings, line.operands);
    xmlCleanupParser();
    return status;
}

} // namespace

int linkaudit_main(int argc, char** argv) {
    return pellux::run_with_checked_output(pellux::linkaudit::TOOL_NAME, run_linkaudit, argc, argv);
}
