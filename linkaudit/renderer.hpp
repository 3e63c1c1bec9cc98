// The checker's renderers: one per --format (text, gnu, github, json, sarif, html), and the
// one of a query run, whose answer shows the invalid references itself. The run's Reporter
// makes its renderer once (make_renderer) and calls it in commit order; nothing else asks
// which format the run writes.
#pragma once

#include "linkaudit/findings.hpp"
#include "linkaudit/formats.hpp"
#include "linkaudit/registry.hpp"
#include "linkaudit/settings.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellux::linkaudit {

class Renderer {
  public:
    virtual ~Renderer() = default;

    // An invalid reference that the baseline does not hold, among the lines of its target
    // (in finding order, with the updates that -v shows): the text form's line.
    virtual void in_target(const Finding&, const std::string& /*target*/) {}

    // Whether invalid() renders the invalid references, which then need their reasons
    // (explain_invalid, from the complete registry).
    virtual bool renders_invalid() const { return false; }
    // An invalid reference that the baseline does not hold, after its target's lines.
    virtual void invalid(const InvalidReference&) {}

    // With --strict: a file or a list that could not be read (reported on standard error
    // already), as a record of the report's own.
    virtual void unreadable(const UnreadableFile&) {}
    // A file or a list that could not be read, once per name, with or without --strict.
    virtual void unreadable_named(const UnreadableFile&) {}
    // With --strict: no object was read (reported on standard error already).
    virtual void nothing_read() {}

    // A source is registered with `entries`; a target is checked (both in commit order).
    virtual void registered(const std::string& /*path*/, const std::vector<RegistryEntry>&) {}
    virtual void checked(const TargetReport&) {}

    // The end of the report, with the run's figures; `verdict` (under --strict) whether the
    // run succeeded.
    virtual void finish(const RunSummary& summary, std::optional<bool> verdict) = 0;
};

// The renderer of the run that `settings` describe; `settings` and `registry` must outlive
// it.
std::unique_ptr<Renderer> make_renderer(const CheckerSettings& settings, const Registry& registry);

} // namespace pellux::linkaudit
