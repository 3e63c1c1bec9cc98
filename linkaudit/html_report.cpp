/*
 * Builds the html report of a run as one string, and supplies the page pieces it is made of as
 * functions of their own. HtmlReport gathers unreadable files and findings, the findings grouped
 * by file as they arrive; finish hands them to a Page, whose section methods append to one buffer
 * in the order they are called, and end moves that buffer out. Page refers to the gathered data
 * instead of copying it, so finish empties its lists after the text is complete. Names, codes and
 * reasons taken from the data pass through html_text on their way into the markup.
 */
#include "linkaudit/html_report.hpp"

#include "linkaudit/html_page.hpp"
#include "linkaudit/linkaudit.hpp"

#include <algorithm>
#include <map>

namespace pellux::linkaudit {
namespace {

// The length of the UTF-8 sequence that begins `text` at `at`, 0 when none does.
size_t utf8_length(std::string_view text, size_t at) {
    // `at` must lie inside `text`, because this byte is read before any check of the length.
    unsigned char c = static_cast<unsigned char>(text[at]);
    // The high bits of the first byte give the length: 110xxxxx begins two bytes, 1110xxxx three,
    // 11110xxx four. A continuation byte (10xxxxxx) in first place matches none of them and gives
    // 0.
    size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // A sequence cut off by the end of the text counts as none, which also keeps the reads below
    // inside the text.
    if (length == 0 || at + length > text.size())
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80)
            return 0;
    }
    // No overlong forms, surrogates or values past U+10FFFF.
    unsigned char next = static_cast<unsigned char>(length > 1 ? text[at + 1] : 0);
    // For example, C0 BC would be "<" spelled in two bytes, ED A0 80 is the surrogate U+D800, and
    // F4 90 80 80 would be U+110000.
    if ((length == 2 && c < 0xC2) || (length == 3 && c == 0xE0 && next < 0xA0) ||
        (length == 3 && c == 0xED && next >= 0xA0) || (length == 4 && c == 0xF0 && next < 0x90) ||
        (length == 4 && (c > 0xF4 || (c == 0xF4 && next >= 0x90))))
        return 0;
    return length;
}

// With one overload for size_t and one for long, an int argument is ambiguous and does not
// compile; convert it first.
std::string number(size_t n) {
    return std::to_string(n);
}
std::string number(long n) {
    return std::to_string(n);
}

// An empty whole gives "0%" instead of a division by zero.
std::string percent(size_t part, size_t whole) {
    if (whole == 0)
        return "0%";
    // Counts in tenths of a percent, rounded to the nearest by adding half the divisor: 2 of 3 is
    // (2000 + 1) / 3 = 667, written "66.7%".
    size_t tenths = (part * 1000 + whole / 2) / whole;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "%";
}

// A horizontal bar chart of `bars` (label, count), largest first, as an SVG element.
std::string bar_chart(const std::vector<std::pair<std::string, size_t>>& bars,
                      const std::string& kind, const std::string& description) {
    // Units of the viewBox, not pixels, since the style sheet scales the drawing. The labels get
    // 230 of the 600 units, 60 are kept for the count after the bar, and ROOM, 310, is the longest
    // bar.
    constexpr size_t LABEL = 230, WIDTH = 600, ROW = 24, ROOM = WIDTH - LABEL - 60;
    // Starting at 1 keeps the division below defined when there are no bars or all counts are
    // zero. The maximum is searched for, so the bars may come in any order; they are drawn in the
    // order given.
    size_t most = 1;
    for (const auto& bar : bars)
        most = std::max(most, bar.second);
    size_t height = bars.size() * ROW + 4;
    std::string svg = "<svg class=\"bars " + kind + "\" viewBox=\"0 0 " + number(WIDTH) + " " +
                      number(height) + "\" role=\"img\" aria-label=\"" + html_text(description) +
                      "\">\n";
    size_t y = 2;
    for (const auto& [label, count] : bars) {
        // Rounded to the nearest unit: with a largest count of 40, a count of 10 gives (3100 + 20)
        // / 40 = 78. The minimum of 1 keeps a very small count visible beside a large one.
        size_t width = std::max<size_t>((ROOM * count + most / 2) / most, 1);
        svg += "<g><title>" + html_text(label) + ": " + number(count) +
               "</title><text x=\"0\" y=\"" + number(y + 15) + "\">" + html_text(label) +
               "</text><rect x=\"" + number(LABEL) + "\" y=\"" + number(y + 3) + "\" width=\"" +
               number(width) + "\" height=\"15\" rx=\"2\"/><text x=\"" + number(LABEL + width + 5) +
               "\" y=\"" + number(y + 15) + "\">" + number(count) + "</text></g>\n";
        y += ROW;
    }
    return svg + "</svg>";
}

// The biggest groups first; past `keep`, the rest in one bar.
std::vector<std::pair<std::string, size_t>> largest(const std::map<std::string, size_t>& counts,
                                                    size_t keep) {
    // The map yields its keys in order, and the stable sort leaves groups of equal count in that
    // order, so the same findings give the same chart.
    std::vector<std::pair<std::string, size_t>> bars(counts.begin(), counts.end());
    std::stable_sort(bars.begin(), bars.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    // The rest takes one of the `keep` places: of 15 groups with `keep` 12, the first 11 stay and
    // the other 4 are summed, which makes 12 bars. `keep` must be at least 1, because keep - 1
    // would wrap around at zero.
    if (bars.size() > keep) {
        size_t rest = 0;
        for (size_t i = keep - 1; i < bars.size(); ++i)
            rest += bars[i].second;
        bars.resize(keep - 1);
        bars.emplace_back("all others", rest);
    }
    return bars;
}

// Writes the report's sections into one buffer. It is used for a single page: the section methods
// are called in the order of the page, then end, which leaves the buffer moved from.
class Page {
  public:
    Page(const std::vector<TargetFindings>& targets, const std::vector<UnreadableFile>& unreadable,
         const RunSummary& summary)
        : targets_(targets), unreadable_(unreadable), summary_(summary) {}

    void head() {
        out_ += page_head("Reference check: " + number(summary_.invalid_references) +
                              " invalid references in " + number(summary_.targets_with_invalid) +
                              " targets",
                          "Reference check");
    }

    void glance() {
        out_ += "<section id=\"glance\">\n<h2>The run at a glance</h2>\n<dl class=\"figures\">\n";
        figure("Objects registered", summary_.objects_registered);
        figure("Targets checked", summary_.targets_checked);
        figure("References checked", summary_.references_checked);
        // Against a baseline, the invalid references counted are the new ones.
        figure(summary_.known_findings ? "New invalid references" : "Invalid references",
               summary_.invalid_references, summary_.invalid_references > 0);
        figure("Targets holding them", summary_.targets_with_invalid,
               summary_.targets_with_invalid > 0);
        figure("Files unreadable or not well-formed", summary_.unreadable_files,
               summary_.unreadable_files > 0);
        figure("Files written", summary_.files_written);
        if (summary_.references_excluded)
            figure("References excluded", *summary_.references_excluded);
        if (summary_.targets_skipped)
            figure("Targets skipped", *summary_.targets_skipped);
        if (summary_.known_findings)
            figure("Known from the baseline", *summary_.known_findings);
        if (summary_.fixed_findings)
            figure("Fixed since the baseline", *summary_.fixed_findings);
        out_ += "</dl>\n";
        if (!unreadable_.empty()) {
            out_ += "<h3>Files unreadable or not well-formed</h3>\n<ul class=\"unreadable\">\n";
            for (const UnreadableFile& file : unreadable_)
                out_ += "<li><span class=\"code\">" + html_text(file.file) +
                        "</span>: " + html_text(file.reason) + "</li>\n";
            out_ += "</ul>\n";
        }
        // Without findings the charts and the table of targets would be empty, so the section is
        // closed here. Each early return in these methods has to write its own closing tag.
        if (summary_.invalid_references == 0) {
            out_ += "<p>No invalid reference was found.</p>\n</section>\n";
            return;
        }
        std::map<std::string, size_t> by_reason;
        std::map<std::string, size_t> by_code;
        for (const TargetFindings& target : targets_) {
            for (const InvalidReference& ref : target.references) {
                ++by_reason[reason_name(ref.reason)];
                ++by_code[model_ident_code(ref.kind, ref.code)];
            }
        }
        // by_reason is sorted by name, so walking reason_table instead gives the table's order. A
        // reason without findings gets no bar.
        std::vector<std::pair<std::string, size_t>> reasons;
        // By the reasons' names in the other formats, in the order of their table.
        for (const ReasonInfo& info : reason_table()) {
            auto at = by_reason.find(info.name);
            if (at != by_reason.end())
                reasons.emplace_back(at->first, at->second);
        }
        out_ += "<div class=\"charts\">\n<figure>\n<figcaption>Invalid references by "
                "reason</figcaption>\n" +
                bar_chart(reasons, "reasons", "Invalid references by reason") +
                "\n</figure>\n<figure>\n<figcaption>Invalid references by the model "
                "identification code they point at</figcaption>\n" +
                bar_chart(largest(by_code, 12), "codes",
                          "Invalid references by model identification code") +
                "\n</figure>\n</div>\n";
        worst();
        out_ += "</section>\n";
    }

    void picture(size_t max_nodes) {
        out_ += "<section id=\"picture\">\n<h2>The picture</h2>\n";
        if (summary_.invalid_references == 0) {
            out_ += "<p>Nothing to draw: no invalid reference.</p>\n</section>\n";
            return;
        }
        bool grouped = false;
        size_t nodes = 0;
        // Has to run before the note is written, because the note depends on `grouped` and
        // `nodes`, which this call fills in.
        std::string dot = picture_dot(targets_, max_nodes, grouped, nodes);
        out_ += "<p class=\"note\">Each target with the codes its invalid references name, "
                "grouped by model identification code; a larger, redder target holds more of "
                "them, a dashed code is one of which no object is registered.";
        if (grouped)
            out_ += " The picture would have " + number(nodes) + " nodes, past the " +
                    number(max_nodes) +
                    " that can still be read: only the groups are drawn, with the number of "
                    "targets and codes in each.";
        out_ += "</p>\n";
        out_ += picture_html(dot);
        out_ += "</section>\n";
    }

    void findings() {
        out_ += "<section id=\"findings\">\n<h2>Findings</h2>\n";
        if (summary_.invalid_references == 0) {
            out_ += "<p>No invalid reference was found.</p>\n</section>\n";
            return;
        }
        // These seven headings must stay in step with the cells written below and with the column
        // widths in PAGE_STYLE. The `true` marks the first column, the line, as numeric, so that
        // the script sorts 9 before 10.
        out_ += filtered_table_head(
            {"Line", "Kind", "Code", "Issue", "Language", "Reason", "Registered"}, true,
            "code, file name, reason...");
        for (const TargetFindings& target : targets_) {
            // Opens the target's tbody, which is closed after its rows. One tbody for each target
            // is what lets the script hide and sort them group by group.
            out_ += html_group_head(target.path, target.references.size());
            for (const InvalidReference& ref : target.references) {
                std::string registered;
                for (const std::string& item : ref.registered)
                    registered += (registered.empty() ? "" : ", ") + item;
                // The class "finding" is what the script counts, filters and sorts by. A reference
                // without an issue or a language leaves its cell empty, so the columns still line
                // up.
                out_ += "<tr class=\"finding\"><td class=\"n\">" + number(ref.line) + "</td><td>" +
                        kind_word(ref.kind) + "</td><td class=\"code\">" + html_text(ref.code) +
                        "</td><td>" + html_text(ref.issue.value_or("")) + "</td><td>" +
                        html_text(ref.language.value_or("")) + "</td><td>" +
                        html_text(reason_text(ref)) + "</td><td>" + html_text(registered) +
                        "</td></tr>\n";
            }
            out_ += "</tbody>\n";
        }
        out_ += "</table>\n</section>\n";
    }

    void publications(const std::vector<PublicationTree>& trees) {
        out_ += "<section id=\"publications\">\n<h2>Publication modules</h2>\n";
        if (trees.empty()) {
            out_ += "<p>No publication module among the targets.</p>\n</section>\n";
            return;
        }
        out_ += "<p class=\"note\">Each entry's references: <em>valid</em>, <em>stale</em> (an "
                "update with -u would change its title or issue date) or <em>missing</em> (no "
                "object of it is registered).</p>\n";
        for (const PublicationTree& tree : trees) {
            // The array is indexed by the value of EntryState, and the text below reads 0 as
            // valid, 1 as stale and 2 as missing; the order of the enumeration and this text must
            // change together. The braces zero the counts, since count_states only adds to them.
            std::array<size_t, 3> states{};
            count_states(tree.entries, states);
            out_ += "<div class=\"pm\">\n<h3>" + html_text(tree.path) +
                    "</h3>\n<p class=\"meta\">" + html_text(tree.title) +
                    (tree.title.empty() ? "" : ": ") + number(states[0]) + " valid, " +
                    number(states[1]) + " stale, " + number(states[2]) + " missing</p>\n";
            if (tree.entries.empty())
                out_ += "<p>No entry.</p>\n";
            else
                entries(tree.entries, "tree");
            out_ += "</div>\n";
        }
        out_ += "</section>\n";
    }

    // To be called last: it closes the page and moves the text out without copying it.
    std::string end() {
        out_ += page_end(std::string(TOOL_NAME) + " --format html", "findings");
        return std::move(out_);
    }

  private:
    void figure(const char* name, size_t value, bool bad = false) {
        out_ += page_figure(name, value, bad);
    }

    void worst() {
        // Sorts pointers, so that the lists of references are not copied or moved. Targets with
        // equally many references keep the order of the report.
        std::vector<const TargetFindings*> order;
        for (const TargetFindings& target : targets_)
            order.push_back(&target);
        std::stable_sort(order.begin(), order.end(), [](const auto* a, const auto* b) {
            return a->references.size() > b->references.size();
        });
        // The minimum matters for short lists: resizing three targets to ten would add null
        // pointers, which the loop below would follow.
        order.resize(std::min<size_t>(order.size(), 10));
        out_ += "<h3>The worst ten targets</h3>\n<table class=\"worst\">\n<thead><tr><th "
                "scope=\"col\">Target</th><th class=\"n\" scope=\"col\">Invalid "
                "references</th><th class=\"n\" scope=\"col\">Share</th></tr></thead>\n<tbody>\n";
        for (const TargetFindings* target : order)
            out_ += "<tr><td class=\"file\">" + html_text(target->path) + "</td><td class=\"n\">" +
                    number(target->references.size()) + "</td><td class=\"n\">" +
                    percent(target->references.size(), summary_.invalid_references) +
                    "</td></tr>\n";
        out_ += "</tbody>\n</table>\n";
    }

    static void count_states(const std::vector<TreeEntry>& entries, std::array<size_t, 3>& states) {
        for (const TreeEntry& entry : entries) {
            for (const TreeReference& ref : entry.references)
                ++states[static_cast<size_t>(ref.state)];
            // Entries nest, so the counts of a publication module cover the references at every
            // depth.
            count_states(entry.entries, states);
        }
    }

    // `list_class` is just tested for being empty: any other text gives the class "tree", which
    // marks the outermost list.
    void entries(const std::vector<TreeEntry>& list, const char* list_class) {
        out_ += std::string("<ul") + (*list_class ? " class=\"tree\"" : "") + ">\n";
        for (const TreeEntry& entry : list) {
            out_ += "<li><span class=\"entry\">" +
                    html_text(entry.title.empty() ? "(untitled entry)" : entry.title) + "</span>";
            // An entry's references share one inner list, and its sub-entries follow in a list of
            // their own, written by the recursive call. An entry with neither gets no list.
            if (!entry.references.empty() || !entry.entries.empty()) {
                out_ += "\n<ul>\n";
                for (const TreeReference& ref : entry.references)
                    reference(ref);
                out_ += "</ul>\n";
                if (!entry.entries.empty())
                    entries(entry.entries, "");
            }
            out_ += "</li>\n";
        }
        out_ += "</ul>\n";
    }

    void reference(const TreeReference& ref) {
        // Serves both as the item's class, from which the style sheet takes the mark's colour, and
        // as the text of the mark, which for a stale reference is replaced by what is out of date.
        const char* state = ref.state == EntryState::VALID     ? "valid"
                            : ref.state == EntryState::MISSING ? "missing"
                                                               : "stale";
        std::string mark = state;
        if (ref.state == EntryState::STALE)
            mark = ref.stale_title && ref.stale_date ? "stale title, date"
                   : ref.stale_title                 ? "stale title"
                                                     : "stale date";
        out_ += std::string("<li class=\"") + state + "\"><span class=\"mark\">" + mark +
                "</span><span class=\"code\">" + html_text(ref.code) + "</span>" +
                (ref.title.empty() ? "" : " " + html_text(ref.title)) + " <span class=\"meta\">(" +
                kind_word(ref.kind) + ", line " + number(ref.line) + ")</span></li>\n";
    }

    // References to the caller's data, which must outlive the page and stay unchanged until end
    // has returned.
    const std::vector<TargetFindings>& targets_;
    const std::vector<UnreadableFile>& unreadable_;
    const RunSummary& summary_;
    std::string out_;
};

} // namespace

std::string page_head(const std::string& title, const std::string& heading,
                      const char* more_style) {
    // The policy blocks whatever the page would load and allows inline style and script alone, so
    // an image or font added by address would not appear. `more_style` follows PAGE_STYLE so that
    // its rules win at equal specificity; it is written unescaped, as style text.
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
           "style-src 'unsafe-inline'; script-src 'unsafe-inline'\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<title>" +
           html_text(title) + "</title>\n<style>" + PAGE_STYLE + more_style +
           "</style>\n</head>\n<body>\n<header>\n<h1>" + html_text(heading) +
           "</h1>\n<p class=\"meta\">" + TOOL_NAME + " " + TOOL_VERSION + "</p>\n</header>\n";
}

// `name` is written as markup, without escaping, so it should be fixed text that holds no "<" or
// "&".
std::string page_figure(const char* name, size_t value, bool bad) {
    return std::string("<div") + (bad ? " class=\"bad\"" : "") + "><dt>" + name + "</dt><dd>" +
           number(value) + "</dd></div>\n";
}

std::string filtered_table_head(const std::vector<const char*>& columns, bool numeric_first,
                                const char* placeholder) {
    std::string html = std::string("<p class=\"controls\"><label for=\"filter\">Filter</label> "
                                   "<input id=\"filter\" type=\"search\" placeholder=\"") +
                       placeholder +
                       "\" autocomplete=\"off\"> <span id=\"shown\" "
                       "aria-live=\"polite\"></span></p>\n<table id=\"findings-table\">\n"
                       "<thead><tr>";
    // The first column is recognised by comparing pointers, not texts, so the headings should
    // differ from one another. The names are written as markup, unescaped.
    for (const char* column : columns)
        html += std::string("<th") +
                (numeric_first && column == columns.front() ? " class=\"n\" data-numeric" : "") +
                " scope=\"col\"><button type=\"button\">" + column + "</button></th>";
    return html + "</tr></thead>\n";
}

// Leaves the tbody open for the caller to add its rows and close. The script reads data-target so
// that a search for a file name finds all its rows. `columns` has to match the table's number of
// columns for the heading to span it.
std::string html_group_head(const std::string& file, size_t rows, size_t columns) {
    return "<tbody data-target=\"" + html_text(file) + "\">\n<tr class=\"target\"><th colspan=\"" +
           number(columns) + "\" scope=\"rowgroup\">" + html_text(file) +
           " <span class=\"meta\">(" + number(rows) + ")</span></th></tr>\n";
}

// The drawing goes in unescaped because it is markup itself. A failed layout costs the page just
// its picture: a sentence takes its place and the rest is still written.
std::string picture_html(const std::string& dot) {
    Expected<std::string> svg = render_svg(dot);
    if (!svg)
        return "<p>Graphviz could not lay the picture out.</p>\n";
    return "<div class=\"picture\">\n" + *svg + "</div>\n";
}

// The script stands at the end of the body because it looks up the table and the filter box as
// soon as it runs, and they must exist by then.
std::string page_end(const std::string& made_by, const char* rows) {
    return "<footer>Made by " + html_text(made_by) + ".</footer>\n<script>" + page_script(rows) +
           "</script>\n</body>\n</html>\n";
}

std::string html_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // The loop has no step of its own: the escaped characters advance by one byte at the bottom,
    // while the default case moves on by the whole sequence and continues.
    for (size_t at = 0; at < text.size();) {
        char c = text[at];
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default: {
            size_t length = utf8_length(text, at);
            unsigned char byte = static_cast<unsigned char>(c);
            // Tab and line feed are kept; the other control characters below 0x20, carriage return
            // among them, and 0x7F are replaced.
            bool control = length == 1 && ((byte < 0x20 && c != '\t' && c != '\n') || byte == 0x7f);
            if (length == 0 || control) {
                // The bytes of U+FFFD, the replacement character. One input byte is passed over at
                // a time, so reading resumes at the next valid sequence: the lone bytes E2 82 give
                // two replacement characters, and the text after them is kept.
                out += "\xEF\xBF\xBD";
                ++at;
                continue;
            }
            out.append(text, at, length);
            at += length;
            continue;
        }
        }
        ++at;
    }
    return out;
}

void HtmlReport::add(const UnreadableFile& file) {
    unreadable_.push_back(file);
}

void HtmlReport::add(const InvalidReference& ref) {
    // Compares with the last target only, so a file's findings must arrive one after another:
    // findings in a, a, b, a would make three groups, with a listed twice.
    if (targets_.empty() || targets_.back().path != ref.file)
        targets_.push_back({ref.file, {}});
    targets_.back().references.push_back(ref);
}

std::string HtmlReport::finish(const RunSummary& summary, const std::vector<PublicationTree>& trees,
                               size_t max_nodes) {
    // The page refers to the two lists of this object, so they are cleared below once its text has
    // been taken. After that the object is empty and can gather another run.
    Page page(targets_, unreadable_, summary);
    page.head();
    page.glance();
    page.picture(max_nodes);
    page.findings();
    page.publications(trees);
    std::string html = page.end();
    targets_.clear();
    unreadable_.clear();
    return html;
}

} // namespace pellux::linkaudit
