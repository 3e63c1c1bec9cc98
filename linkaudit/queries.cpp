#include "linkaudit/queries.hpp"

#include "core/run/frame.hpp"
#include "core/run/json_output.hpp"
#include "core/run/output.hpp"
#include "linkaudit/formats.hpp"
#include "linkaudit/linkaudit.hpp"
#include "linkaudit/reasons.hpp"

#include <deque>
#include <unordered_map>

namespace pellux::linkaudit {
namespace {

std::string joined_files(const std::vector<std::string>& files) {
    std::string text;
    for (const std::string& file : files)
        text += (text.empty() ? "" : " > ") + file;
    return text;
}

} // namespace

QueryAnswers::QueryAnswers(const CheckerSettings& settings, const Registry& registry,
                           const ReferenceGraph& graph)
    : settings_(settings), registry_(registry), graph_(graph) {}

void QueryAnswers::begin() {
    if (settings_.query == Query::GRAPH && settings_.report.format == Format::DOT)
        print_out("digraph references {\n  rankdir=LR;\n  node [fontname=\"Helvetica\", "
                  "fontsize=10];\n");
}

void QueryAnswers::take(TargetReport& report) {
    if (!report.checked)
        return;
    switch (settings_.query) {
    case Query::GRAPH:
        if (settings_.report.format != Format::DOT)
            return;
        for (const ResolvedReference& ref : report.resolved) {
            if (ref.cited.empty() && missing_ids_.insert(missing_node_id(ref)).second)
                missing_lines_.push_back(missing_node_line(ref));
        }
        return;
    case Query::ORPHANS:
        // An object that only its own file cites is used by nothing else.
        cited_.resize(graph_.size());
        for (const ResolvedReference& ref : report.resolved) {
            for (uint32_t position : ref.cited) {
                if (graph_.node(position).file != report.path)
                    cited_[position] = true;
            }
        }
        return;
    case Query::CITED_BY:
    case Query::CLOSURE:
        citing_.push_back(report.path);
        references_.push_back(std::move(report.resolved));
        return;
    case Query::NONE:
        return;
    }
}

bool QueryAnswers::asked_positions(std::vector<uint32_t>& positions, bool latest) const {
    bool all_found = true;
    std::vector<bool> taken(graph_.size());
    for (const std::string& object : settings_.query_objects) {
        bool without_issue = false;
        std::vector<uint32_t> found = graph_.find_object(object, without_issue);
        if (found.empty()) {
            StandardStreams::get().order_streams();
            print_error(TOOL_NAME, "No registered object is %s.\n", object.c_str());
            all_found = false;
        }
        // A delivery carries one issue of an object named without one: its latest.
        if (latest && without_issue)
            found = latest_issues(graph_, found);
        for (uint32_t position : found) {
            if (!taken[position])
                positions.push_back(position);
            taken[position] = true;
        }
    }
    return all_found;
}

bool QueryAnswers::finish() {
    std::vector<uint32_t> asked;
    bool all_found = true;
    switch (settings_.query) {
    case Query::GRAPH:
        if (settings_.report.format == Format::DOT) {
            for (const std::string& line : missing_lines_)
                print_out(line);
            print_out("}\n");
        }
        break;
    case Query::ORPHANS:
        answer_orphans();
        break;
    case Query::CITED_BY:
        all_found = asked_positions(asked, false);
        answer_cited_by(asked);
        break;
    case Query::CLOSURE:
        all_found = asked_positions(asked, true);
        answer_closure(asked);
        break;
    case Query::NONE:
        break;
    }
    return all_found;
}

void QueryAnswers::answer_cited_by(const std::vector<uint32_t>& asked) {
    // Per asked object, the references that matched it: (target, reference) in commit order.
    std::unordered_map<uint32_t, std::vector<std::pair<size_t, size_t>>> citations;
    for (uint32_t position : asked)
        citations[position];
    for (size_t t = 0; t < references_.size(); ++t) {
        for (size_t r = 0; r < references_[t].size(); ++r) {
            for (uint32_t position : references_[t][r].cited) {
                auto found = citations.find(position);
                if (found != citations.end())
                    found->second.push_back({t, r});
            }
        }
    }
    Format format = settings_.report.format;
    for (uint32_t position : asked) {
        const GraphNode& cited = graph_.node(position);
        for (auto [t, r] : citations[position]) {
            const ResolvedReference& ref = references_[t][r];
            switch (format) {
            case Format::JSON:
                print_out(json_line(Json{{"type", "citation"},
                                         {"file", citing_[t]},
                                         {"line", ref.line},
                                         {"kind", kind_word(ref.id.kind)},
                                         {"code", ref.id.bare},
                                         {"issue", json_or_null(ref.id.issue)},
                                         {"language", json_or_null(ref.id.language)},
                                         {"cited", cited.file},
                                         {"cited_code", cited.full_code}}));
                break;
            case Format::GNU:
                print_out(citing_[t] + ":" + std::to_string(ref.line) + ": note: " +
                          kind_word(cited.kind) + " reference to " + cited.full_code + "\n");
                break;
            default:
                print_out(citation_text(citing_[t], ref.line, cited) + "\n");
                break;
            }
        }
        if (settings_.chains)
            print_chains(position);
    }
}

// The chains walk the references backwards from the object, breadth first, so each
// publication module is reached by a shortest chain and a cycle ends the walk.
void QueryAnswers::print_chains(uint32_t object) {
    // Per object, the targets whose references match it, with the line of the first one.
    std::unordered_map<uint32_t, std::vector<std::pair<size_t, long>>> citers;
    for (size_t t = 0; t < references_.size(); ++t) {
        for (const ResolvedReference& ref : references_[t]) {
            for (uint32_t position : ref.cited)
                citers[position].push_back({t, ref.line});
        }
    }
    struct Step {
        uint32_t toward; // the object this one cites on its way down to `object`
        long line;       // the line of that reference
    };
    std::unordered_map<uint32_t, Step> reached = {{object, {object, 0}}};
    std::deque<uint32_t> queue = {object};
    std::vector<uint32_t> publications;
    while (!queue.empty()) {
        uint32_t at = queue.front();
        queue.pop_front();
        for (auto [t, line] : citers[at]) {
            const std::vector<uint32_t>* objects = graph_.objects_of(citing_[t]);
            if (objects == nullptr)
                continue;
            for (uint32_t citer : *objects) {
                if (!reached.try_emplace(citer, Step{at, line}).second)
                    continue;
                if (graph_.node(citer).kind == Kind::PUB_MODULE)
                    publications.push_back(citer);
                queue.push_back(citer);
            }
        }
    }
    const GraphNode& cited = graph_.node(object);
    for (uint32_t publication : publications) {
        std::vector<std::string> chain;
        for (uint32_t at = publication; at != object; at = reached.at(at).toward)
            chain.push_back(graph_.node(at).file);
        chain.push_back(cited.file);
        switch (settings_.report.format) {
        case Format::JSON:
            print_out(json_line(Json{{"type", "chain"},
                                     {"cited", cited.file},
                                     {"cited_code", cited.full_code},
                                     {"chain", chain}}));
            break;
        case Format::GNU:
            print_out(chain.front() + ":" + std::to_string(reached.at(publication).line) +
                      ": note: chain " + joined_files(chain) + "\n");
            break;
        default:
            print_out("    chain: " + joined_files(chain) + "\n");
            break;
        }
    }
}

// The closure follows the valid references of each file reached, breadth first from the
// roots; a reference that names no issue brings in the latest issue of each language it
// matches. A file is listed, and its references followed, once.
void QueryAnswers::answer_closure(const std::vector<uint32_t>& roots) {
    std::unordered_map<std::string, std::vector<size_t>> targets; // by file
    for (size_t t = 0; t < citing_.size(); ++t)
        targets[citing_[t]].push_back(t);
    std::vector<bool> reached(graph_.size());
    std::deque<uint32_t> queue;
    for (uint32_t root : roots) {
        reached[root] = true;
        queue.push_back(root);
    }
    std::unordered_set<std::string> listed;
    std::vector<std::pair<size_t, size_t>> missing; // (target, reference)
    bool json = settings_.report.format == Format::JSON;
    while (!queue.empty()) {
        const GraphNode& node = graph_.node(queue.front());
        queue.pop_front();
        if (json)
            print_out(json_line(node_json(node, "object")));
        if (!listed.insert(node.file).second)
            continue;
        if (!json)
            print_out(node.file + "\n");
        for (size_t t : targets[node.file]) {
            for (size_t r = 0; r < references_[t].size(); ++r) {
                const ResolvedReference& ref = references_[t][r];
                if (ref.cited.empty())
                    missing.push_back({t, r});
                std::vector<uint32_t> brought =
                    ref.id.switches.with_issue ? ref.cited : latest_issues(graph_, ref.cited);
                for (uint32_t position : brought) {
                    if (!reached[position])
                        queue.push_back(position);
                    reached[position] = true;
                }
            }
        }
    }
    for (auto [t, r] : missing) {
        const ResolvedReference& ref = references_[t][r];
        if (json) {
            print_out(json_line(invalid_json(explain(ref, citing_[t], registry_))));
        } else if (!settings_.quiet) {
            StandardStreams::get().order_streams();
            print_error(TOOL_NAME, "%s (Line %ld): invalid reference to %s %s.\n",
                        citing_[t].c_str(), ref.line, kind_word(ref.id.kind), ref.id.bare.c_str());
        }
    }
}

// Publication modules come last: they are usually the roots that nothing cites.
void QueryAnswers::answer_orphans() {
    cited_.resize(graph_.size());
    std::unordered_set<std::string> listed;
    for (bool publications : {false, true}) {
        for (size_t position = 0; position < graph_.size(); ++position) {
            const GraphNode& node = graph_.node(position);
            bool module = node.kind == Kind::DATA_MODULE || node.kind == Kind::PUB_MODULE;
            if (cited_[position] || !module || (node.kind == Kind::PUB_MODULE) != publications)
                continue;
            if (settings_.report.format == Format::JSON)
                print_out(json_line(node_json(node, "object")));
            else if (listed.insert(node.file).second)
                print_out(node.file + "\n");
        }
    }
}

} // namespace pellux::linkaudit
