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

class HtmlReport {
  public:
    // One invalid reference, in report order (a target's references one after another).
    void add(const InvalidReference& ref);

    // The whole page: the figures of `summary`, the references added, the picture (past
    // `max_nodes` nodes its groups only) and the publication modules' `trees`. Empties the
    // report.
    std::string finish(const RunSummary& summary, const std::vector<PublicationTree>& trees,
                       size_t max_nodes = MAX_PICTURE_NODES);

  private:
    std::vector<TargetFindings> targets_;
};

} // namespace pellux::linkaudit
