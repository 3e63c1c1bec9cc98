#include "linkaudit/report.hpp"

#include "core/run/frame.hpp"
#include "core/run/output.hpp"
#include "linkaudit/formats.hpp"
#include "linkaudit/linkaudit.hpp"

namespace pellux::linkaudit {
namespace {

// What -l lists of a finding: its code, and for a fragment the module's code and "#" and
// the fragment's id.
std::string listed_code(const Finding& finding) {
    return finding.kind == Kind::FRAGMENT ? finding.code + "#" + finding.detail : finding.code;
}

void print_invalid(const Finding& finding, const std::string& target,
                   const CheckerSettings& settings) {
    // On a terminal a name or code cannot end the line early (core/run/output.hpp).
    switch (settings.list_mode) {
    case ListMode::LIST_REFS:
        if (settings.show_filename)
            print_out(shown_on_out(target) + ": " + shown_on_out(listed_code(finding)) + "\n");
        else
            print_out(shown_on_out(listed_code(finding)) + "\n");
        break;
    case ListMode::LIST_FILES:
        print_out(shown_on_out(target) + "\n");
        break;
    case ListMode::SHOW_ERRORS:
        if (!settings.quiet) {
            // Progress lines before it come first where both streams go to one log.
            StandardStreams::get().order_streams();
            if (finding.reason) {
                // The kinds that --check adds give their reason, which they know already.
                std::string message = invalid_message(explain_found(finding, target));
                print_error(TOOL_NAME, "%s (Line %ld): %s.\n", shown_on_err(target).c_str(),
                            finding.line, shown_on_err(message).c_str());
                break;
            }
            print_error(TOOL_NAME, "%s (Line %ld): invalid reference to %s %s.\n",
                        shown_on_err(target).c_str(), finding.line, kind_word(finding.kind),
                        shown_on_err(finding.code).c_str());
        }
        break;
    }
}

} // namespace

void print_registering(const std::string& path) {
    print_out("Registering " + shown_on_out(path) + "...\n");
}

void print_target_report(const TargetReport& report, const CheckerSettings& settings) {
    if (!report.parser_messages.empty())
        print_err(report.parser_messages);
    if (!report.checked)
        return;
    if (settings.verbose)
        print_out("Checking refs in " + shown_on_out(report.path) + "...\n");
    for (const Finding& finding : report.findings) {
        switch (finding.type) {
        case FindingType::INVALID_REFERENCE:
            // The other formats report it themselves (Reporter); a known one is not reported,
            // and a query's answer shows it.
            if (settings.report.format == Format::TEXT && !finding.known &&
                settings.query == Query::NONE)
                print_invalid(finding, report.path, settings);
            break;
        case FindingType::UPDATED_REFERENCE:
            if (settings.verbose)
                print_out(std::string("    Updating reference to ") + kind_word(finding.kind) +
                          " " + finding.code + "...\n");
            break;
        case FindingType::RECODED_REFERENCE:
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
    StandardStreams::get().order_streams();
    print_error(TOOL_NAME, "Could not write %s: %s\n", path.c_str(), reason.c_str());
}

void print_write_warning(const std::string& path, const std::string& warning) {
    StandardStreams::get().order_streams();
    print_err(std::string(TOOL_NAME) + ": WARNING: " + path + ": " + warning + "\n");
}

} // namespace pellux::linkaudit
