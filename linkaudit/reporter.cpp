#include "linkaudit/reporter.hpp"

#include "core/frame.hpp"
#include "core/json_output.hpp"
#include "linkaudit/linkaudit.hpp"

#include <unistd.h>

#include <cstdio>

namespace pellux::linkaudit {

Reporter::Reporter(const CheckerSettings& settings, const Registry& registry)
    : settings_(settings), registry_(registry), progress_(TOOL_NAME, settings.report.progress) {}

void Reporter::invalid(const ReferenceIdentity& id, const std::string& target, long line) {
    ++summary_.invalid_references;
    if (!renders_invalid())
        return;
    InvalidReference ref = explain_invalid(id, target, line, registry_);
    switch (settings_.report.format) {
    case Format::GNU:
        write_out(gnu_line(ref));
        break;
    case Format::JSON:
        write_out(json_line(invalid_json(ref)));
        break;
    case Format::SARIF:
        sarif_.add(ref);
        break;
    case Format::TEXT:
        break;
    }
}

void Reporter::checked_target(size_t references, size_t invalid) {
    ++summary_.targets_checked;
    summary_.references_checked += references;
    if (invalid > 0)
        ++summary_.targets_with_invalid;
}

void Reporter::unreadable(const std::string& path, const std::string& reason) {
    if (!unreadable_.insert(path).second)
        return;
    ++summary_.unreadable_files;
    if (settings_.report.strict) {
        std::fflush(stdout);
        print_error(TOOL_NAME, "Could not read %s: %s\n", path.c_str(), reason.c_str());
    }
}

void Reporter::progress(size_t done, size_t total, const char* phase) {
    progress_.update(done, total, phase);
}

void Reporter::finish() {
    progress_.erase();
    summary_.objects_registered = registry_.size();
    switch (settings_.report.format) {
    case Format::JSON:
        write_out(json_line(summary_json(summary_)));
        return;
    case Format::SARIF:
        write_out(sarif_.finish(summary_));
        return;
    case Format::TEXT:
    case Format::GNU:
        break;
    }
    if (settings_.report.summary) {
        std::fflush(stdout);
        std::fputs(summary_text(summary_).c_str(), stderr);
    }
}

void Reporter::write_out(const std::string& text) {
    // On a terminal the report's lines must not run on from the progress line.
    if (isatty(STDOUT_FILENO) == 1)
        erase_progress();
    std::fwrite(text.data(), 1, text.size(), stdout);
}

} // namespace pellux::linkaudit
