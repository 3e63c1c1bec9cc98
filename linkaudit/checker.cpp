#include "linkaudit/checker.hpp"

#include "core/atomic_file.hpp"
#include "core/frame.hpp"
#include "core/xml_io.hpp"
#include "core/xpath.hpp"
#include "linkaudit/linkaudit.hpp"
#include "linkaudit/selection.hpp"
#include "linkaudit/target_file.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace pellux::linkaudit {
namespace {

// Why `path` could not be read: the system's words for a file that is not there (or cannot
// be looked at), libxml2's for one it could not read or parse.
std::string read_failure(const std::string& path) {
    struct stat st;
    if (path != "-" && stat(path.c_str(), &st) != 0)
        return std::strerror(errno);
    return last_read_error();
}

xmlNode* first_address(xmlDoc* doc) {
    static const XPathExpr expr("//dmAddress|//dmaddres|//pmAddress|//pmaddres");
    return first_xpath_node(doc, nullptr, expr);
}

} // namespace

Checker::Checker(CheckerSettings settings)
    : settings_(std::move(settings)), reporter_(settings_, registry_),
      resolver_(settings_, registry_, &reporter_) {}

void Checker::register_source(const std::string& path, bool moved) {
    XmlDoc doc = read_xml(path, CHECKER_READ_OPTIONS);
    if (!doc)
        reporter_.unreadable(path, read_failure(path));
    register_document(doc.get(), path, moved);
}

void Checker::register_document(xmlDoc* doc, const std::string& name, bool moved) {
    if (doc == nullptr)
        return;
    if (settings_.verbose)
        std::printf("Registering %s...\n", name.c_str());
    xmlNode* root = xmlDocGetRootElement(doc);
    if (settings_.check_external_pubs && root != nullptr &&
        std::strcmp(node_name(root), "externalPubs") == 0) {
        static const XPathExpr external("//externalPubAddress");
        XPathObject found = eval_xpath(doc, nullptr, external);
        for (xmlNode* address : nodes_of(found))
            registry_.add(address, moved);
        return;
    }
    registry_.add(first_address(doc), moved);
}

Resolution Checker::check_document(xmlDoc* doc, const std::string& name, xmlDoc* recode_doc) {
    if (doc == nullptr)
        return Resolution::VALID;
    // Recoding copies from the recode object into the target; the two must not share nodes.
    XmlDoc own_copy;
    if (recode_doc == doc) {
        own_copy.reset(xmlCopyDoc(recode_doc, 1));
        recode_doc = own_copy.get();
    }
    xmlNode* recode_address = recode_doc != nullptr ? first_address(recode_doc) : nullptr;
    if (settings_.verbose)
        std::printf("Checking refs in %s...\n", name.c_str());
    return resolver_.resolve_references(
        select_references(doc, settings_.content_only, settings_.check_external_pubs), name,
        recode_address);
}

bool Checker::check_target(const std::string& path) {
    // libxml2 reads a name that names no file as a URI ("DMC-%41.XML" as DMC-A.XML); the
    // target must be the very file that is written back, so such a name is not read.
    struct stat st;
    if (path != "-" && stat(path.c_str(), &st) != 0) {
        reporter_.unreadable(path, std::strerror(errno));
        return true;
    }
    // A target written earlier in the run and read again (or read as the -m object) must be
    // read as written, so its batch is put in place first.
    if (written_.holds(path) ||
        (settings_.recode_object && written_.holds(*settings_.recode_object)))
        finish_writes();
    XmlDoc doc = read_xml_with_lines(path, CHECKER_READ_OPTIONS);
    if (!doc) {
        reporter_.unreadable(path, last_read_error());
        return true;
    }
    XmlDoc recode_doc;
    if (settings_.recode_object)
        recode_doc = read_xml(*settings_.recode_object, RECODE_READ_OPTIONS);
    if (check_document(doc.get(), path, recode_doc.get()) == Resolution::FAIL)
        return false;
    if (settings_.update_refs)
        write_back(doc.get(), path);
    return true;
}

bool Checker::write_back(xmlDoc* doc, const std::string& path) {
    std::string data;
    if (!serialize_target(doc, data)) {
        report_failures({{path, "the document cannot be encoded"}});
        return false;
    }
    if (path == "-") {
        std::string reason;
        if (write_standard_output(data, reason)) {
            reporter_.written();
            return true;
        }
        report_failures({{path, reason}});
        return false;
    }
    auto file = std::make_unique<AtomicFile>(path);
    if (!file->write(data)) {
        report_failures({{path, file->error()}});
        return false;
    }
    reporter_.written();
    report_batch_failures(written_.add(std::move(file), path));
    return true;
}

void Checker::finish_writes() {
    report_batch_failures(written_.flush());
}

void Checker::report_batch_failures(const std::vector<CommitBatch::Failure>& failures) {
    // The batch's targets were counted as written when they joined it.
    for (size_t i = 0; i < failures.size(); ++i)
        reporter_.write_failed();
    report_failures(failures);
}

void Checker::report_failures(const std::vector<CommitBatch::Failure>& failures) {
    for (const CommitBatch::Failure& failure : failures) {
        write_failed_ = true;
        std::fflush(stdout);
        print_error(TOOL_NAME, "Could not write %s: %s\n", failure.path.c_str(),
                    failure.reason.c_str());
    }
}

} // namespace pellux::linkaudit
