#include "linkaudit/queries.hpp"

#include "core/run/frame.hpp"
#include "core/run/json_output.hpp"
#include "core/run/output.hpp"
#include "linkaudit/formats.hpp"
#include "linkaudit/html_report.hpp"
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

// The row of a registered object in the table of a query's page.
std::string object_row(const GraphNode& node) {
    return "<tr class=\"finding\"><td class=\"file\">" + html_text(node.file) + "</td><td>" +
           kind_word(node.kind) + "</td><td class=\"code\">" + html_text(node.code) + "</td><td>" +
           html_text(node.issue.value_or("")) + "</td><td>" +
           html_text(node.language.value_or("")) + "</td><td>" + html_text(node.title) +
           "</td></tr>\n";
}

const std::vector<const char*> OBJECT_COLUMNS = {"File",  "Kind",     "Code",
                                                 "Issue", "Language", "Title"};

// The widths of the columns of each query's table, after the report page's.
const char* table_style(Query query) {
    switch (query) {
    case Query::CLOSURE:
    case Query::ORPHANS:
        return "#findings-table th:nth-child(1) { width: 32%; }\n"
               "#findings-table th:nth-child(3) { width: 24%; }\n"
               "#findings-table td:nth-child(1) { white-space: normal; word-break: break-all; }\n";
    case Query::GRAPH:
    case Query::CITED_BY:
        return "#findings-table th:nth-child(6) { width: 24%; }\n"
               "#findings-table th:nth-child(7) { width: 18%; }\n"
               "tr.invalid td { color: var(--missing); }\n";
    case Query::NONE:
        break;
    }
    return "";
}

// The page's title and heading, and the name of its table's rows.
struct PageWords {
    const char* heading;
    const char* table; // the heading of the table
    const char* rows;
    const char* option;
};

PageWords page_words(Query query) {
    switch (query) {
    case Query::GRAPH:
        return {"Reference graph", "References", "references", "--graph"};
    case Query::CITED_BY:
        return {"Where used", "Citations", "citations", "--cited-by"};
    case Query::CLOSURE:
        return {"What a publication needs", "The objects it reaches", "objects", "--closure"};
    case Query::ORPHANS:
        return {"What nothing uses", "The objects no other cites", "objects", "--orphans"};
    case Query::NONE:
        break;
    }
    return {"", "", "", ""};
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
        if (html()) {
            rows_ += report.graph_lines;
            take_picture(report);
            return;
        }
        print_out(report.graph_lines);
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
        graphics_.push_back(std::move(report.graphics));
        return;
    case Query::NONE:
        return;
    }
}

size_t QueryAnswers::picture_node_of(const std::string& path) {
    if (const std::vector<uint32_t>* objects = graph_.objects_of(path))
        return objects->front();
    auto [at, added] =
        picture_extra_ids_.try_emplace("file " + path, graph_.size() + picture_extra_.size());
    if (added)
        picture_extra_.push_back({{path}, target_model_ident_code(path), path, Kind::NONE, false});
    return at->second;
}

void QueryAnswers::take_picture(const TargetReport& report) {
    if (report.resolved.empty())
        return;
    size_t from = picture_node_of(report.path);
    for (const ResolvedReference& ref : report.resolved) {
        for (uint32_t position : ref.cited)
            picture_edges_.push_back({from, position, true});
        if (!ref.cited.empty())
            continue;
        auto [at, added] = picture_extra_ids_.try_emplace(missing_node_id(ref),
                                                          graph_.size() + picture_extra_.size());
        if (added)
            picture_extra_.push_back(
                {{ref.id.code}, model_ident_code(ref.id.kind, ref.id.bare), "", ref.id.kind, true});
        picture_edges_.push_back({from, at->second, false});
    }
}

void QueryAnswers::print_page(const std::string& title,
                              const std::vector<std::pair<const char*, size_t>>& figures,
                              const std::vector<const char*>& columns,
                              const std::string& sections) const {
    PageWords words = page_words(settings_.query);
    std::string page = page_head(std::string(words.heading) + ": " + title, words.heading,
                                 table_style(settings_.query));
    page += "<section id=\"glance\">\n<dl class=\"figures\">\n";
    for (const auto& [name, value] : figures)
        page += page_figure(name, value);
    page += "</dl>\n</section>\n";
    // The graph's picture comes before its table; the other sections tell more of the rows.
    bool before = settings_.query == Query::GRAPH;
    if (before)
        page += sections;
    page += "<section id=\"findings\">\n<h2>" + std::string(words.table) + "</h2>\n";
    if (rows_.empty()) {
        page += "<p>Nothing to list.</p>\n";
    } else {
        bool numeric = std::string_view(columns.front()) == "Line";
        page += filtered_table_head(columns, numeric, "code, file name...") + rows_ + "</table>\n";
    }
    page += "</section>\n";
    if (!before)
        page += sections;
    page += page_end(std::string(TOOL_NAME) + " " + words.option + " --format html", words.rows);
    print_out(page);
}

void QueryAnswers::answer_graph_page() {
    std::vector<GraphPictureNode> nodes;
    nodes.reserve(graph_.size() + picture_extra_.size());
    size_t missing = 0;
    for (size_t position = 0; position < graph_.size(); ++position) {
        const GraphNode& node = graph_.node(position);
        nodes.push_back({{node.full_code, node.title},
                         model_ident_code(node.kind, node.code),
                         node.file,
                         node.kind,
                         false});
    }
    for (const GraphPictureNode& node : picture_extra_) {
        nodes.push_back(node);
        missing += node.missing;
    }
    size_t invalid = 0;
    for (const GraphPictureEdge& edge : picture_edges_)
        invalid += !edge.valid;
    bool grouped = false;
    std::string picture = "<section id=\"picture\">\n<h2>The picture</h2>\n<p class=\"note\">Each "
                          "registered object in a group of its model identification code, with "
                          "an arrow to each object its references match; invalid references in "
                          "red, a dashed code is one of which no object is registered.";
    std::string dot = reference_graph_dot(nodes, picture_edges_, MAX_PICTURE_NODES, grouped);
    if (grouped)
        picture += " The picture would have " + std::to_string(nodes.size()) + " nodes, past the " +
                   std::to_string(MAX_PICTURE_NODES) +
                   " that can still be read: only the groups are drawn, with the number of "
                   "objects and codes in each.";
    picture += "</p>\n" +
               (nodes.empty() ? std::string("<p>Nothing to draw.</p>\n") : picture_html(dot)) +
               "</section>\n";
    print_page(std::to_string(graph_.size()) + " objects, " +
                   std::to_string(picture_edges_.size()) + " references",
               {{"Objects registered", graph_.size()},
                {"References", picture_edges_.size()},
                {"Invalid references", invalid},
                {"Unregistered codes", missing}},
               {"Line", "Kind", "Code", "Issue", "Language", "Cited", "State"}, picture);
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
        if (html())
            answer_graph_page();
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
    std::vector<std::pair<size_t, std::string>> rows; // html: (target, row)
    std::string chains;
    for (uint32_t position : asked) {
        const GraphNode& cited = graph_.node(position);
        for (auto [t, r] : citations[position]) {
            const ResolvedReference& ref = references_[t][r];
            switch (format) {
            case Format::HTML:
                rows.emplace_back(
                    t, "<tr class=\"finding\"><td class=\"n\">" + std::to_string(ref.line) +
                           "</td><td>" + kind_word(ref.id.kind) + "</td><td class=\"code\">" +
                           html_text(ref.id.bare) + "</td><td>" +
                           html_text(ref.id.issue.value_or("")) + "</td><td>" +
                           html_text(ref.id.language.value_or("")) + "</td><td class=\"file\">" +
                           html_text(cited.file) + "</td><td class=\"code\">" +
                           html_text(cited.full_code) + "</td></tr>\n");
                break;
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
            chains += print_chains(position);
    }
    if (!html())
        return;
    // Consecutive citations of one file in one group.
    for (size_t i = 0; i < rows.size();) {
        size_t end = i;
        while (end < rows.size() && rows[end].first == rows[i].first)
            ++end;
        rows_ += html_group_head(citing_[rows[i].first], end - i);
        for (; i < end; ++i)
            rows_ += rows[i].second;
        rows_ += "</tbody>\n";
    }
    std::string sections;
    if (settings_.chains)
        sections = "<section id=\"chains\">\n<h2>Chains</h2>\n<p class=\"note\">The publication "
                   "modules through which each object is reached, each by a shortest chain.</p>\n" +
                   (chains.empty() ? std::string("<p>No publication module reaches it.</p>\n")
                                   : "<ul class=\"chains\">\n" + chains + "</ul>\n") +
                   "</section>\n";
    print_page(std::to_string(rows.size()) + " citations of " + std::to_string(asked.size()) +
                   " objects",
               {{"Objects asked", asked.size()}, {"Citations", rows.size()}},
               {"Line", "Kind", "Code", "Issue", "Language", "Cited", "Cited code"}, sections);
}

// The chains walk the references backwards from the object, breadth first, so each
// publication module is reached by a shortest chain and a cycle ends the walk.
std::string QueryAnswers::print_chains(uint32_t object) {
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
    std::string items; // html: the list items of the chains
    for (uint32_t publication : publications) {
        std::vector<std::string> chain;
        for (uint32_t at = publication; at != object; at = reached.at(at).toward)
            chain.push_back(graph_.node(at).file);
        chain.push_back(cited.file);
        switch (settings_.report.format) {
        case Format::HTML:
            items +=
                "<li><span class=\"file\">" + html_text(joined_files(chain)) + "</span></li>\n";
            break;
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
    return items;
}

// The closure follows the valid references of each file reached, breadth first from the
// roots; a reference that names no issue brings in the latest issue of each language it
// matches. A file is listed, and its references followed, once; the files of its graphics
// (with --check graphics) are reached with the objects it cites.
void QueryAnswers::answer_closure(const std::vector<uint32_t>& roots) {
    std::unordered_map<std::string, std::vector<size_t>> targets; // by file
    for (size_t t = 0; t < citing_.size(); ++t)
        targets[citing_[t]].push_back(t);
    std::vector<bool> reached(graph_.size());
    struct Reached {
        uint32_t position;           // an object's, unless
        const FoundGraphic* graphic; // a graphic's file
    };
    std::deque<Reached> queue;
    for (uint32_t root : roots) {
        reached[root] = true;
        queue.push_back({root, nullptr});
    }
    std::unordered_set<std::string> listed;
    std::vector<std::pair<size_t, size_t>> missing; // (target, reference)
    bool json = settings_.report.format == Format::JSON;
    while (!queue.empty()) {
        Reached next = queue.front();
        queue.pop_front();
        if (next.graphic != nullptr) {
            GraphNode node;
            node.file = next.graphic->file;
            node.kind = Kind::GRAPHIC;
            node.code = next.graphic->icn;
            if (!listed.insert(node.file).second)
                continue;
            if (json)
                print_out(json_line(node_json(node, "object")));
            else if (html())
                rows_ += object_row(node);
            else
                print_out(node.file + "\n");
            continue;
        }
        const GraphNode& node = graph_.node(next.position);
        if (json)
            print_out(json_line(node_json(node, "object")));
        else if (html())
            rows_ += object_row(node);
        if (!listed.insert(node.file).second)
            continue;
        if (!json && !html())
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
                        queue.push_back({position, nullptr});
                    reached[position] = true;
                }
            }
            for (const FoundGraphic& graphic : graphics_[t])
                queue.push_back({0, &graphic});
        }
    }
    std::string items; // html: the list items of what is not there
    for (auto [t, r] : missing) {
        const ResolvedReference& ref = references_[t][r];
        if (json) {
            print_out(json_line(invalid_json(explain(ref, citing_[t], registry_))));
        } else if (html()) {
            items += "<li><span class=\"file\">" + html_text(citing_[t]) + "</span> (line " +
                     std::to_string(ref.line) +
                     "): " + html_text(invalid_message(explain(ref, citing_[t], registry_))) +
                     "</li>\n";
        } else if (!settings_.quiet) {
            StandardStreams::get().order_streams();
            print_error(TOOL_NAME, "%s (Line %ld): invalid reference to %s %s.\n",
                        citing_[t].c_str(), ref.line, kind_word(ref.id.kind), ref.id.bare.c_str());
        }
    }
    if (!html())
        return;
    if (!rows_.empty())
        rows_ = "<tbody>\n" + rows_ + "</tbody>\n";
    std::string sections =
        "<section id=\"missing\">\n<h2>What it cites that is not there</h2>\n" +
        (items.empty() ? std::string("<p>Nothing: every reference it follows is valid.</p>\n")
                       : "<ul class=\"missing\">\n" + items + "</ul>\n") +
        "</section>\n";
    print_page(std::to_string(listed.size()) + " files",
               {{"Files", listed.size()}, {"Invalid references", missing.size()}}, OBJECT_COLUMNS,
               sections);
}

// Publication modules come last: they are usually the roots that nothing cites.
void QueryAnswers::answer_orphans() {
    cited_.resize(graph_.size());
    std::unordered_set<std::string> listed;
    size_t objects = 0; // html: the rows
    for (bool publications : {false, true}) {
        for (size_t position = 0; position < graph_.size(); ++position) {
            const GraphNode& node = graph_.node(position);
            bool module = node.kind == Kind::DATA_MODULE || node.kind == Kind::PUB_MODULE;
            if (cited_[position] || !module || (node.kind == Kind::PUB_MODULE) != publications)
                continue;
            if (settings_.report.format == Format::JSON) {
                print_out(json_line(node_json(node, "object")));
            } else if (html()) {
                rows_ += object_row(node);
                ++objects;
            } else if (listed.insert(node.file).second) {
                print_out(node.file + "\n");
            }
        }
    }
    if (!html())
        return;
    if (!rows_.empty())
        rows_ = "<tbody>\n" + rows_ + "</tbody>\n";
    print_page(std::to_string(objects) + " objects", {{"Objects nothing uses", objects}},
               OBJECT_COLUMNS, "");
}

} // namespace pellux::linkaudit
