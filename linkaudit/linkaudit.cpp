#include "linkaudit/linkaudit.hpp"

#include "linkaudit/command_line.hpp"
#include "linkaudit/driver.hpp"

#include <libxml/parser.h>

#include <cstdio>

namespace pellux::linkaudit {

int linkaudit_main(int argc, char** argv) {
    CommandLine<CheckerSettings> line = parse_command_line(argc, argv);
    if (line.exit_status)
        return *line.exit_status;
    int status = run_checker(line.settings, line.operands);
    std::fflush(stdout);
    xmlCleanupParser();
    return status;
}

} // namespace pellux::linkaudit
