#include "linkaudit/linkaudit.hpp"

#include "core/output.hpp"
#include "linkaudit/command_line.hpp"
#include "linkaudit/driver.hpp"

#include <libxml/parser.h>

namespace pellux::linkaudit {

int linkaudit_main(int argc, char** argv) {
    StandardStreams::get().begin();
    CommandLine<CheckerSettings> line = parse_command_line(argc, argv);
    if (line.exit_status) {
        StandardStreams::get().flush();
        return *line.exit_status;
    }
    int status = run_checker(line.settings, line.operands);
    StandardStreams::get().flush();
    xmlCleanupParser();
    return status;
}

} // namespace pellux::linkaudit
