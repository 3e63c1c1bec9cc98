// The forms by which an update is judged from a target's record, on fuzzed documents. For
// pairs of elements of one document (old, in place; replacement, elsewhere), whenever their
// forms are equal:
// - EXACT: putting a copy of the replacement in old's place (as an update does) leaves the
//   document serializing to the very same bytes;
// - IGNORING_INDENTATION: --keep-format leaves the replacement out
//   (FormatKeeper::leaves_in_place).
// That is what lets a settled target come out as one read again.
#include "core/run/worker.hpp"
#include "core/xml/serialize.hpp"
#include "core/xml/source_offsets.hpp"
#include "core/xml/xml_io.hpp"
#include "fuzz/fuzz_support.hpp"
#include "linkaudit/format_keeper.hpp"
#include "linkaudit/item_form.hpp"
#include "linkaudit/update.hpp"

#include <optional>
#include <string>
#include <vector>

using namespace pellux;
using namespace pellux::linkaudit;

namespace {

// Enough pairs to meet titles, dates and their parts; the pairs grow with the square.
constexpr size_t MAX_ELEMENTS = 24;

std::vector<xmlNode*> elements_of(xmlDoc* doc) {
    std::vector<xmlNode*> found;
    xmlNode* root = xmlDocGetRootElement(doc);
    if (root == nullptr)
        return found;
    fuzz::for_each_node(root, [&](xmlNode* node) {
        if (node->type == XML_ELEMENT_NODE && found.size() < MAX_ELEMENTS)
            found.push_back(node);
    });
    return found;
}

bool related(const xmlNode* a, const xmlNode* b) {
    for (const xmlNode* up = a; up != nullptr; up = up->parent) {
        if (up == b)
            return true;
    }
    for (const xmlNode* up = b; up != nullptr; up = up->parent) {
        if (up == a)
            return true;
    }
    return false;
}

std::optional<std::string> form(xmlNode* node, Likeness likeness) {
    AddressItems items{};
    items[0] = node;
    return item_forms_by_slot(items, likeness)[0];
}

// Replaces element number `old` of a copy of `doc` by a copy of `replacement` and tells
// whether the copy still serializes as it did before. (As the copy did, not as `doc` does:
// xmlCopyDoc leaves out what the internal subset holds beside declarations, processing
// instructions for one, while the tools replace in the document they read.)
bool replacing_changes_nothing(xmlDoc* doc, size_t old, xmlNode* replacement) {
    XmlDoc copy(xmlCopyDoc(doc, 1));
    if (!copy)
        return true;
    std::vector<xmlNode*> elements = elements_of(copy.get());
    if (old >= elements.size())
        return true;
    std::string before;
    if (!serialize_document(copy.get(), before))
        return true;
    std::string after;
    {
        RemovedNodes removed;
        replace_node(elements[old], replacement, removed, nullptr);
        if (!serialize_document(copy.get(), after))
            return false;
    }
    return after == before;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setup();
    ReadDocument read = parse_xml(
        std::string(reinterpret_cast<const char*>(data), size), "DMC-TARGET.XML",
        {.parser = XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NONET | WORKER_READ_OPTIONS,
         .true_lines = true,
         .keep = Keep::SPANS});
    const XmlDoc& doc = read.doc;
    const SourceOffsets& offsets = read.offsets;
    if (!doc)
        return 0;
    std::vector<xmlNode*> elements = elements_of(doc.get());
    std::string before;
    bool serializable = serialize_document(doc.get(), before).ok();
    for (size_t i = 0; i < elements.size(); ++i) {
        for (size_t j = 0; j < elements.size(); ++j) {
            if (i == j || related(elements[i], elements[j]))
                continue;
            std::optional<std::string> exact = form(elements[i], Likeness::EXACT);
            if (serializable && exact && exact == form(elements[j], Likeness::EXACT))
                FUZZ_CHECK(replacing_changes_nothing(doc.get(), i, elements[j]));
            std::optional<std::string> blanks = form(elements[i], Likeness::IGNORING_INDENTATION);
            if (offsets.usable() && blanks &&
                blanks == form(elements[j], Likeness::IGNORING_INDENTATION)) {
                FormatKeeper keeper(doc.get(), offsets);
                FUZZ_CHECK(keeper.leaves_in_place(elements[i], elements[j]));
            }
        }
    }
    return 0;
}
