#include "linkaudit/linkaudit.hpp"

#include "core/output.hpp"
#include "linkaudit/command_line.hpp"
#include "linkaudit/driver.hpp"

#include <libxml/parser.h>

int linkaudit_main(int argc, char** argv) {
    using namespace pellux::linkaudit;
    pellux::StandardStreams::get().begin();
    CheckerSettings settings;
    int first_operand = 0;
    if (std::optional<int> status = parse_command_line(argc, argv, settings, first_operand)) {
        pellux::StandardStreams::get().flush();
        return *status;
    }
    std::vector<std::string> operands(argv + first_operand, argv + argc);
    int status = run_checker(settings, operands);
    pellux::StandardStreams::get().flush();
    xmlCleanupParser();
    return status;
}
