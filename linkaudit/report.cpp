/*
 * Prints the progress and result lines of a run as its sources and targets are worked through. For
 * a target, the parser's messages come first, then its findings in their recorded order: invalid
 * references go to the renderer, which decides their form, while updates are printed here and only
 * in verbose mode. Failures and warnings about writing go to standard error.
 */
#include "linkaudit/report.hpp"

#include "core/run/frame.hpp"
#include "core/run/output.hpp"
#include "linkaudit/linkaudit.hpp"

namespace pellux::linkaudit {

void print_registering(const std::string& path) {
    print_out("Registering " + shown_on_out(path) + "...\n");
}

void print_target_report(const TargetReport& report, const CheckerSettings& settings,
                         Renderer& renderer) {
    if (!report.parser_messages.empty())
        print_err(report.parser_messages);
    // A target that was not checked still shows its parser messages, but nothing after them.
    if (!report.checked)
        return;
    if (settings.verbose)
        print_out("Checking refs in " + shown_on_out(report.path) + "...\n");
    for (const Finding& finding : report.findings) {
        switch (finding.type) {
        case FindingType::INVALID_REFERENCE:
            // A known one is not reported in any form.
            if (!finding.known)
                renderer.in_target(finding, report.path);
            break;
        case FindingType::UPDATED_REFERENCE:
            if (settings.verbose)
                print_out(std::string("    Updating reference to ") + kind_word(finding.kind) +
                          " " + finding.code + "...\n");
            break;
        case FindingType::RECODED_REFERENCE:
            // Indented two spaces deeper than the updating line, and names only the new code.
            if (settings.verbose)
                print_out("      Recoding to " + finding.code + "...\n");
            break;
        case FindingType::REPINNED_REFERENCE:
            if (settings.verbose)
                print_out(std::string("    Re-pinning reference to ") + kind_word(finding.kind) +
                          " " + finding.code + " from issue " + finding.issue.value_or("") +
                          " to " + finding.full_code + "...\n");
            break;
        }
    }
    if (report.rewritten_whole && settings.verbose)
        print_out("    Rewriting " + report.path + " in full: " + *report.rewritten_whole + ".\n");
}

void print_write_failure(const std::string& path, const std::string& reason) {
    // Must come before the message, so that progress lines already written to standard output stay
    // ahead of it where both streams share a log.
    StandardStreams::get().order_streams();
    print_error(TOOL_NAME, "Could not write %s: %s\n", path.c_str(), reason.c_str());
}

void print_write_warning(const std::string& path, const std::string& warning) {
    StandardStreams::get().order_streams();
    print_err(std::string(TOOL_NAME) + ": WARNING: " + path + ": " + warning + "\n");
}

} // namespace pellux::linkaudit
