#include "linkaudit/linkaudit.hpp"

#include "linkaudit/command_line.hpp"
#include "linkaudit/driver.hpp"

#include <libxml/parser.h>

#include <cstdio>

namespace pellux::linkaudit {

int linkaudit_main(int argc, char** argv) {
    CheckerSettings settings;
    int first_operand = 0;
    if (std::optional<int> status = parse_command_line(argc, argv, settings, first_operand))
        return *status;
    std::vector<std::string> operands(argv + first_operand, argv + argc);
    int status = run_checker(settings, operands);
    std::fflush(stdout);
    xmlCleanupParser();
    return status;
}

} // namespace pellux::linkaudit
