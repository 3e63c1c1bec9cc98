// The html report: one self-contained page (styles and script inline, nothing fetched) with
// the run at a glance, the picture of the invalid references, the findings grouped by target
// and the publication modules as trees. The committer adds each invalid reference in report
// order; the page is written whole at the end.
#pragma once

#include "linkaudit/formats.hpp"
#include "linkaudit/publication_tree.hpp"
#include "linkaudit/reference_picture.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace pellux::linkaudit {

// `text` as HTML text and attribute value: &, <, >, " and ' as references, each byte that
// is not part of valid UTF-8 and each control character but tab and line end as U+FFFD.
std::string html_text(std::string_view text);

// The pieces that the report page and the pages of the queries share.
// The page's head and the opening of its body: `title` in the window's title bar, `heading`
// the page's heading, `more_style` after the style sheet.
std::string page_head(const std::string& title, const std::string& heading,
                      const char* more_style = "");
// One figure of the figures at the top of a page (a dl of them); in red when `bad`.
std::string page_figure(const char* name, size_t value, bool bad = false);
// The filter box and the opening of the table it filters ("findings-table", whose rows are
// tr class="finding" in tbody groups), with the sortable `columns`, the first one numeric
// when `numeric_first`.
std::string filtered_table_head(const std::vector<const char*>& columns, bool numeric_first,
                                const char* placeholder);
// The opening of the rows of `file` in that table: a tbody and its head row, naming the file
// and its number of `rows` across `columns`, which the filter keeps or hides whole.
std::string html_group_head(const std::string& file, size_t rows, size_t columns = 7);
// The picture of the DOT graph `dot`, laid out by Graphviz, or the words that it could not be.
std::string picture_html(const std::string& dot);
// The end of a page: the footer, naming the command `made_by`, and the script, which counts
// the shown rows as `rows`.
std::string page_end(const std::string& made_by, const char* rows);

class HtmlReport {
  public:
    // One invalid reference, in report order (a target's references one after another).
    void add(const InvalidReference& ref);
    // A named file that could not be read, in the order met: the page names each.
    void add(const UnreadableFile& file);

    // The whole page: the figures of `summary`, the references added, the picture (past
    // `max_nodes` nodes its groups only) and the publication modules' `trees`. Empties the
    // report.
    std::string finish(const RunSummary& summary, const std::vector<PublicationTree>& trees,
                       size_t max_nodes = MAX_PICTURE_NODES);

  private:
    std::vector<TargetFindings> targets_;
    std::vector<UnreadableFile> unreadable_;
};

} // namespace pellux::linkaudit
