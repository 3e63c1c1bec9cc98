// The forms of a query's answer (--cited-by with --chains, --graph, --closure, --orphans):
// one renderer per format that the queries write (text, gnu, json, dot, html), made once per
// run by make_query_renderer and called by the run's QueryAnswers in the order of the
// answer. Nothing else in the queries asks which format the run writes.
#pragma once

#include "linkaudit/findings.hpp"
#include "linkaudit/reference_graph.hpp"
#include "linkaudit/registry.hpp"
#include "linkaudit/settings.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace pellux::linkaudit {

class QueryRenderer {
  public:
    virtual ~QueryRenderer() = default;

    // --graph: before the first source; the lines of a checked target, which its worker
    // rendered (GraphLines); after the last target.
    virtual void graph_begin() {}
    virtual void graph_target(const TargetReport& report);
    virtual void graph_end() {}

    // --cited-by: the reference `ref` of `citing`, the `target`th checked target (from 0, in
    // commit order), matched `cited`.
    virtual void citation(size_t target, const std::string& citing, const ResolvedReference& ref,
                          const GraphNode& cited) = 0;
    // --chains: a shortest chain of `files` from a publication module down to `cited`, whose
    // first link is the reference of the module on `line`.
    virtual void chain(const std::vector<std::string>& files, const GraphNode& cited,
                       long line) = 0;
    // After the citations (and chains) of the `asked` objects, `citations` of them.
    virtual void cited_by_end(size_t /*asked*/, size_t /*citations*/) {}

    // --closure and --orphans: an object of the answer (the text form names each file once).
    virtual void object(const GraphNode& node) = 0;
    // --closure: the invalid reference `ref` of `citing`, which the closure met.
    virtual void missing(const std::string& citing, const ResolvedReference& ref) = 0;
    // After the `files` the closure reached and the `invalid` references it met.
    virtual void closure_end(size_t /*files*/, size_t /*invalid*/) {}
    // After the `objects` that nothing uses.
    virtual void orphans_end(size_t /*objects*/) {}
};

// The renderer of the query that `settings` describe, in its format; null when the run
// asks no query. `settings`, `registry` and `graph` must outlive it.
std::unique_ptr<QueryRenderer> make_query_renderer(const CheckerSettings& settings,
                                                   const Registry& registry,
                                                   const ReferenceGraph& graph);

} // namespace pellux::linkaudit
