#include "linkaudit.hpp"

#include "command_line.hpp"
#include "driver.hpp"
#include "pending_files.hpp"
#include "standard_output.hpp"

#include <libxml/parser.h>

#include <cstdio>

namespace {

int run_linkaudit(int argc, char** argv) {
    using namespace pellux::linkaudit;
    CheckerSettings settings;
    int first_operand = 0;
    if (std::optional<int> status = parse_command_line(argc, argv, settings, first_operand))
        return *status;
    std::vector<std::string> operands(argv + first_operand, argv + argc);
    int status = run_checker(settings, operands);
    pellux::flush_standard_output();
    xmlCleanupParser();
    return status;
}

} // namespace

int linkaudit_main(int argc, char** argv) {
    pellux::hold_closed_standard_streams();
    // Targets are written through temporary files, which no catchable signal may leave.
    pellux::remove_pending_files_on_signals();
    int status = run_linkaudit(argc, argv);
    return pellux::finish_standard_output(pellux::linkaudit::tool_name, status);
}
