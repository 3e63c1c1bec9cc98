/*
 * Checks, while a document is being parsed, whether its bytes are what saving the parsed document
 * would write, without building the whole tree. One cursor moves over the original bytes, and each
 * parser event takes from it the text a save would write for that event. Events must therefore
 * come in document order, after the bytes have been handed over. The first step that does not fit
 * settles the verdict, and later events then leave the cursor alone. A subtree that the stream
 * builds is compared in one walk when it is complete, instead of event by event.
 */
#include "core/xml/streamed_form.hpp"

#include "core/xml/serialize.hpp"

#include <strings.h>

#include <cstring>

namespace pellux {

// Only the first failure counts: once the verdict has left SAME, nothing changes it. The cursor's
// `unsure` flag separates a form that could not be judged from a real difference.
void StreamedForm::judge(bool same) {
    if (same || verdict_ != Verdict::SAME)
        return;
    verdict_ = at_->unsure ? Verdict::CANNOT_TELL : Verdict::DIFFERS;
}

void StreamedForm::cannot_tell() {
    if (verdict_ == Verdict::SAME)
        verdict_ = Verdict::CANNOT_TELL;
}

void StreamedForm::parsing(std::string_view bytes) {
    // Bytes that were not read whole are compared by the tree reading, which reads them again.
    if (bytes.empty())
        cannot_tell();
    else
        at_.emplace(bytes);
}

// Called before anything is taken inside an element. A start tag is left without its end, since
// `<a>` and `<a/>` differ only once a child is known; the first child takes the '>' and marks the
// element as having content. False tells the caller to take nothing more.
bool StreamedForm::child_comes() {
    if (verdict_ != Verdict::SAME)
        return false;
    after_cdata_ = false;
    if (!open_.empty() && !open_.back()) {
        open_.back() = true;
        judge(at_->take('>'));
    }
    return verdict_ == Verdict::SAME;
}

bool StreamedForm::take_name(const StreamName& name) {
    // An undeclared prefix is part of the tree's name, a declared one is its namespace's:
    // written alike.
    if (name.prefix != nullptr && !(at_->take(name.prefix) && at_->take(':')))
        return false;
    return at_->take(name.localname);
}

bool StreamedForm::take_start_tag(const StreamElement& element) {
    SavedFormCursor& at = *at_;
    if (!at.take('<') || !take_name(element.name))
        return false;
    for (int i = 0; i < element.namespace_count; ++i) {
        const xmlChar* prefix = element.namespaces[2 * i];
        const xmlChar* uri = element.namespaces[2 * i + 1];
        // The builder declares none for the xml prefix; a name with a quote in it is written
        // in other quotes.
        if ((prefix != nullptr && std::strcmp(reinterpret_cast<const char*>(prefix), "xml") == 0) ||
            (uri != nullptr && std::strchr(reinterpret_cast<const char*>(uri), '"') != nullptr))
            return at.cannot_tell();
        if (uri == nullptr)
            continue;
        bool same = prefix != nullptr ? at.take(" xmlns:") && at.take(prefix) : at.take(" xmlns");
        if (!same || !at.take("=\"") || !at.take(uri) || !at.take('"'))
            return false;
    }
    // For an attribute k with prefix p and value 1, the bytes taken are a space, then p:k="1".
    for (int i = 0; i < element.attribute_count; ++i) {
        const xmlChar* const* a = element.attributes + 5 * i;
        if (!at.take(' ') || !take_name({a[0], a[1], a[2]}) || !at.take("=\""))
            return false;
        if (!element.attribute_copied(i)) {
            if (!at.take_escaped(a[3], static_cast<size_t>(a[4] - a[3]), true))
                return false;
        } else {
            // The value is compared node by node, so a reference is matched as written and not by
            // its replacement: text a, a reference to e and text b take a&e;b.
            XmlNode attribute = element.attribute_node(i);
            for (const xmlNode* part = attribute->children; part != nullptr; part = part->next) {
                bool same = true;
                if (part->type == XML_TEXT_NODE)
                    same = part->content == nullptr || at.take_escaped(part->content, true);
                else if (part->type == XML_ENTITY_REF_NODE)
                    same = at.take('&') && at.take(part->name) && at.take(';');
                else
                    return at.cannot_tell();
                if (!same)
                    return false;
            }
        }
        if (!at.take('"'))
            return false;
    }
    return true;
}

void StreamedForm::started(const StreamElement& element, bool subtree) {
    if (verdict_ != Verdict::SAME)
        return;
    if (element.depth == 1) {
        // What stands before the root: the document as read so far, which holds all that
        // stands there (its declaration, internal subset, comments and processing
        // instructions).
        const xmlDoc* doc = element.doc;
        // The comparison goes on only for a document that names UTF-8 as its encoding, in upper or
        // lower case; one that names none cannot be told.
        if (doc == nullptr || doc->encoding == nullptr ||
            strcasecmp(reinterpret_cast<const char*>(doc->encoding), "UTF-8") != 0)
            return cannot_tell();
        std::optional<SavedAround> around = saved_around_root(element.doc);
        if (!around)
            return cannot_tell();
        judge(at_->take(around->before));
        after_ = std::move(around->after);
    } else if (!child_comes()) {
        return;
    }
    // No tag is taken and nothing is pushed on `open_`, because the walk in built() covers the
    // whole element and the stream sends no ended() for a subtree's root. The depth is kept so
    // that built() knows whether this was the root element.
    if (subtree) {
        subtree_depth_ = element.depth;
        return;
    }
    judge(take_start_tag(element));
    open_.push_back(false);
}

void StreamedForm::built(const xmlNode* root) {
    if (verdict_ != Verdict::SAME)
        return;
    judge(walk_saved_form(*at_, root));
    if (subtree_depth_ == 1)
        root_ended();
}

void StreamedForm::ended(const StreamName& name, size_t depth) {
    if (verdict_ != Verdict::SAME || open_.empty())
        return;
    after_cdata_ = false;
    // False here means no child came, so the start tag is still open and "/>" must follow;
    // otherwise the '>' is already taken and a full end tag is due.
    bool children = open_.back();
    open_.pop_back();
    if (!children)
        judge(at_->take("/>"));
    else
        judge(at_->take("</") && take_name(name) && at_->take('>'));
    if (depth == 1)
        root_ended();
}

// Reached from ended() or, when the root itself was a subtree, from built(). From here on,
// comments and instructions at depth 0 are compared.
void StreamedForm::root_ended() {
    judge(at_->take(after_));
    root_done_ = true;
}

void StreamedForm::outside_root(std::string_view node) {
    // Before the root the document holds it already (see started); after it, each node is
    // written on a line of its own.
    if (root_done_ && verdict_ == Verdict::SAME)
        judge(at_->take(node) && at_->take('\n'));
}

void StreamedForm::text(const xmlChar* text, int length) {
    if (child_comes())
        judge(at_->take_escaped(text, static_cast<size_t>(length), false));
}

void StreamedForm::cdata(const xmlChar* text, int length) {
    // The builder joins a section to the one before it.
    if (after_cdata_)
        return cannot_tell();
    if (!child_comes())
        return;
    // Set after child_comes(), which clears it; any other child or the element's end clears it
    // again, so only directly adjacent sections give CANNOT_TELL.
    after_cdata_ = true;
    std::string_view content(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
    if (content.find("]]>") != std::string_view::npos)
        return cannot_tell();
    judge(at_->take("<![CDATA[") && at_->take(content) && at_->take("]]>"));
}

void StreamedForm::comment(const xmlChar* text, size_t depth) {
    if (depth == 0)
        return outside_root(std::string("<!--").append(reinterpret_cast<const char*>(text)) +
                            "-->");
    if (child_comes())
        judge(at_->take("<!--") && at_->take(text) && at_->take("-->"));
}

void StreamedForm::instruction(const xmlChar* target, const xmlChar* data, size_t depth) {
    if (depth == 0) {
        std::string node = "<?";
        node += reinterpret_cast<const char*>(target);
        if (data != nullptr) {
            node += ' ';
            node += reinterpret_cast<const char*>(data);
        }
        node += "?>";
        return outside_root(node);
    }
    if (child_comes())
        judge(at_->take("<?") && at_->take(target) &&
              (data == nullptr || (at_->take(' ') && at_->take(data))) && at_->take("?>"));
}

void StreamedForm::reference(const xmlChar* name) {
    if (child_comes())
        judge(at_->take('&') && at_->take(name) && at_->take(';'));
}

// Matching events alone are not enough: the root must have ended and the cursor must be done, so a
// read that stopped early does not count as SAME.
StreamedForm::Verdict StreamedForm::verdict() const {
    if (verdict_ != Verdict::SAME)
        return verdict_;
    if (!root_done_)
        return Verdict::CANNOT_TELL;
    return at_->done() ? Verdict::SAME : Verdict::DIFFERS;
}

} // namespace pellux
