// The identity-code builders and the XPath and tree helpers on every element and attribute
// of a fuzzed document. Besides surviving, the
// builders must agree with one another: the parts a code is composed from give the same text
// as the builder, and a copy of an element outside any document (as the checker registers
// addresses) gives the same codes as the element itself.
#include "core/csdb/codes.hpp"
#include "core/xml/xpath.hpp"
#include "fuzz/fuzz_support.hpp"

#include <cstring>
#include <string>

using namespace pellux;

namespace {

bool is_named(const xmlNode* node, const char* name) {
    return std::strcmp(node_name(node), name) == 0;
}

// Every code the tools build from an identification or reference element.
std::string all_codes(xmlNode* node) {
    std::string all, code;
    for (int flags = 0; flags < 4; ++flags) {
        bool issue = (flags & 1) != 0, language = (flags & 2) != 0;
        build_dm_code(code, node, issue, language);
        all += code + '\n';
        build_pm_code(code, node, issue, language);
        all += code + '\n';
    }
    build_external_pub_code(code, node);
    all += code + '\n';
    for (bool omit : {false, true}) {
        build_dm_ref_code(code, node, omit);
        all += code + '\n';
        build_pm_ref_code(code, node, omit);
        all += code + '\n';
    }
    build_comment_ref_code(code, node);
    all += code + '\n';
    build_icn_ref_code(code, node);
    all += code + '\n';
    return all;
}

void check_parts_compose(xmlNode* node) {
    CodeParts dm = dm_code_parts(node);
    CodeParts pm = pm_code_parts(node);
    std::string built, composed;
    for (int flags = 0; flags < 4; ++flags) {
        bool issue = (flags & 1) != 0, language = (flags & 2) != 0;
        build_dm_code(built, node, issue, language);
        dm.compose(composed, issue, language);
        FUZZ_CHECK(built == composed);
        build_pm_code(built, node, issue, language);
        pm.compose(composed, issue, language);
        FUZZ_CHECK(built == composed);
    }
    // A code without the optional parts begins every longer variant of it.
    FUZZ_CHECK(composed.compare(0, pm.stem.size(), pm.stem) == 0);
}

// The lookups the tools make from a node, with the node as context.
void exercise_helpers(xmlNode* node) {
    static const XPathExpr relative[] = {
        XPathExpr("dmRefIdent|self::refdm"),
        XPathExpr("pmRefIdent|self::refpm"),
        XPathExpr("dmIdent|self::dmaddres"),
        XPathExpr("pmIdent|self::pmaddres"),
        XPathExpr(".//issueInfo|.//issno"),
        XPathExpr(".//language"),
        XPathExpr("dmAddressItems|self::dmaddres"),
        XPathExpr("issueDate|issdate"),
        XPathExpr("dmTitle|dmtitle"),
        XPathExpr("pmTitle|pmtitle"),
        XPathExpr("@modelIdentCode|modelic"),
        XPathExpr("externalPubRefIdent"),
    };
    for (const XPathExpr& expr : relative) {
        XPathObject result = eval_xpath(nullptr, node, expr);
        std::vector<xmlNode*> nodes = nodes_of(result);
        xmlNode* first = first_xpath_node(nullptr, node, expr);
        FUZZ_CHECK(nodes.empty() ? first == nullptr : first == nodes.front());
        std::optional<std::string> text = first_xpath_text(nullptr, node, expr);
        FUZZ_CHECK(text.has_value() == (first != nullptr));
    }
    for (const char* name : {"language", "identExtension", "dmCode", "externalPubCode"}) {
        xmlNode* child = find_child(node, name);
        if (child != nullptr) {
            FUZZ_CHECK(child->parent == node);
            FUZZ_CHECK(is_named(child, name));
        }
    }
}

// True when an entity reference stands under `node`: a copy outside the document cannot
// reach the entity's declaration, so its text content legitimately differs.
bool holds_entity_reference(xmlNode* node) {
    for (xmlAttr* a = node->properties; a != nullptr; a = a->next)
        for (xmlNode* part = a->children; part != nullptr; part = part->next)
            if (part->type == XML_ENTITY_REF_NODE)
                return true;
    for (xmlNode* child = node->children; child != nullptr; child = child->next)
        if (child->type == XML_ENTITY_REF_NODE ||
            (child->type == XML_ELEMENT_NODE && holds_entity_reference(child)))
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setup();
    // The read options only decide what libxml2 reports and whether it may use the network
    // (never: the entity loader refuses everything), not the tree, so one parse serves the
    // builders of all three tools.
    XmlDoc doc = fuzz::parse(data, size, XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NONET);
    all_codes(nullptr);
    if (!doc)
        return 0;
    static const XPathExpr addresses("//dmAddress|//dmaddres|//pmAddress|//pmaddres");
    XPathObject all = eval_xpath(doc.get(), nullptr, addresses);
    std::vector<xmlNode*> found = nodes_of(all);
    xmlNode* first = first_xpath_node(doc.get(), nullptr, addresses);
    FUZZ_CHECK(found.empty() ? first == nullptr : first == found.front());

    std::string code;
    fuzz::for_each_node(xmlDocGetRootElement(doc.get()), [&](xmlNode* node) {
        if (node->type != XML_ELEMENT_NODE) {
            // Only the info entity builder is ever given an attribute.
            build_icn_ref_code(code, node);
            return;
        }
        std::string codes = all_codes(node);
        check_parts_compose(node);
        exercise_helpers(node);
        // Registry entries are deep copies that belong to no document.
        if (!holds_entity_reference(node)) {
            XmlNode copy(xmlCopyNode(node, 1));
            if (copy)
                FUZZ_CHECK(all_codes(copy.get()) == codes);
        }
    });
    return 0;
}
