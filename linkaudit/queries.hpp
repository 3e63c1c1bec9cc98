// The committer's side of the queries over a run's resolved references (--cited-by with
// --chains, --graph, --closure, --orphans): what each keeps of the checked targets, in commit
// order, and the answer it gives once the last target is checked, through the renderer of
// the run's format (query_renderer.hpp), which it makes once and owns.
#pragma once

#include "linkaudit/findings.hpp"
#include "linkaudit/query_renderer.hpp"
#include "linkaudit/reference_graph.hpp"
#include "linkaudit/registry.hpp"
#include "linkaudit/settings.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pellux::linkaudit {

class QueryAnswers {
  public:
    // Reads `settings`, `registry` (through its renderer) and `graph`, which must outlive it.
    QueryAnswers(const CheckerSettings& settings, const Registry& registry,
                 const ReferenceGraph& graph);

    // Before the first source is registered: the head of the answer (of a dot graph).
    void begin();

    // What the query keeps of one target's report (its resolved references), in commit
    // order, once the registry is complete; --graph hands its lines to the renderer.
    void take(TargetReport& report);

    // After the last target: prints the answer. False when an object the query names is not
    // registered, which has been reported.
    bool finish();

  private:
    void answer_cited_by(const std::vector<uint32_t>& asked);
    // Renders the chains of `object`.
    void answer_chains(uint32_t object);
    void answer_closure(const std::vector<uint32_t>& roots);
    void answer_orphans();
    // The positions the query's objects name, each once; false when one names nothing.
    bool asked_positions(std::vector<uint32_t>& positions, bool latest) const;

    const CheckerSettings& settings_;
    const ReferenceGraph& graph_;
    std::unique_ptr<QueryRenderer> renderer_; // null without a query
    // The checked targets in commit order and their references (not for --graph and
    // --orphans, which need none of them afterwards).
    std::vector<std::string> citing_;
    std::vector<std::vector<ResolvedReference>> references_;
    std::vector<std::vector<FoundGraphic>> graphics_; // --closure: their graphics' files
    // --orphans: per registry position, whether another object's reference matched it.
    std::vector<bool> cited_;
};

} // namespace pellux::linkaudit
