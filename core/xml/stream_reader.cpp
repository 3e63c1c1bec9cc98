#include "core/xml/stream_reader.hpp"

#include "core/xml/xml_io.hpp"

#include <libxml/SAX2.h>
#include <libxml/parserInternals.h>

#include <climits>
#include <cstring>
#include <exception>
#include <new>

namespace pellux {

bool StreamElement::named(const char* name) const {
    return uri == nullptr && prefix == nullptr &&
           std::strcmp(reinterpret_cast<const char*>(localname), name) == 0;
}

int StreamElement::attribute(const char* name) const {
    for (int i = 0; i < attribute_count; ++i) {
        const xmlChar* const* a = attributes + 5 * i;
        // A prefix the document never declared stays part of the attribute's name.
        if (a[1] == nullptr && std::strcmp(reinterpret_cast<const char*>(a[0]), name) == 0)
            return i;
    }
    return -1;
}

std::string StreamElement::attribute_value(int index) const {
    const xmlChar* const* a = attributes + 5 * index;
    const xmlChar* value = a[3];
    const xmlChar* end = a[4];
    // The parser hands a value that holds an entity reference as a copy ending in a NUL byte,
    // any other as it stands in its input (ended by its quote); the tree builder gives the
    // first the nodes of its references and the second one text node (xmlSAX2AttributeNs).
    if (*end != 0 || end == value)
        return std::string(reinterpret_cast<const char*>(value), static_cast<size_t>(end - value));
    xmlAttr* attribute = xmlNewDocProp(doc, localname, nullptr);
    XmlNode owned(reinterpret_cast<xmlNode*>(attribute));
    if (attribute == nullptr)
        throw std::bad_alloc();
    attribute->children = xmlStringLenGetNodeList(doc, value, static_cast<int>(end - value));
    for (xmlNode* c = attribute->children; c != nullptr; c = c->next) {
        c->parent = reinterpret_cast<xmlNode*>(attribute);
        c->doc = doc;
        if (c->next == nullptr)
            attribute->last = c;
    }
    return pellux::attribute_value(attribute).value_or(std::string());
}

namespace {

// What one streaming read keeps while the parser runs.
struct StreamState {
    StreamState(xmlParserCtxt* p, StreamReading& r, startElementNsSAX2Func s, bool h)
        : parser(p), reading(r), start(s), huge(h) {}

    xmlParserCtxt* parser;
    StreamReading& reading;
    startElementNsSAX2Func start; // the tree builder's start-element handler of this read
    bool huge;                    // XML_PARSE_HUGE: no limit on the length of a text node
    bool use_tree = false;
    std::exception_ptr failure; // what a callback threw, thrown again once the parse is over
    size_t depth = 0;
    // The subtree being built: its parent (which holds the namespaces declared around it, so
    // the builder finds them as in the whole tree), its root and the root's depth.
    XmlNode holder;
    xmlNode* root = nullptr;
    size_t root_depth = 0;
    // The last child of the innermost open element outside a built subtree, as far as the
    // tree builder's limit on a text node's length needs it: the length of a run of text
    // (or of CDATA) that the builder would join into one node.
    enum class Last { NONE, TEXT, CDATA, OTHER } last = Last::NONE;
    size_t run = 0;
};

thread_local StreamState* current = nullptr;

// The state of the read that `ctx` parses the document of, or null for the parser of an
// entity's replacement text (its own context, see xmlParseBalancedChunkMemoryInternal), whose
// nodes the tree keeps with the entity: they are built exactly as the tree reading builds
// them, so that entities mean the same in both readings.
StreamState* document_state(void* ctx) {
    return current != nullptr && ctx == current->parser ? current : nullptr;
}

void give_up(StreamState& state) {
    state.use_tree = true;
    xmlStopParser(state.parser);
}

// Runs a step of the reading; what it throws stops the parse, and is thrown again after it.
template <typename Step> void guarded(StreamState& state, Step&& step) {
    try {
        step();
    } catch (...) {
        if (!state.failure)
            state.failure = std::current_exception();
        xmlStopParser(state.parser);
    }
}

// Frees the subtree being built, if any; `handed` says whether the reading gets it first.
void finish_subtree(StreamState& state, bool handed) {
    if (state.root == nullptr)
        return;
    XmlNode holder = std::move(state.holder);
    xmlUnlinkNode(state.root);
    XmlNode root(state.root);
    state.root = nullptr;
    state.parser->node = nullptr;
    if (handed)
        guarded(state, [&] { state.reading.built(root.get()); });
}

// A parent for a subtree about to be built, declaring every namespace in scope of its root
// but the root's own (the last `own` pairs of the parser's table), innermost first.
XmlNode namespace_holder(xmlParserCtxt* parser, int own) {
    XmlNode holder(xmlNewDocNode(parser->myDoc, nullptr, to_xml("namespaces"), nullptr));
    if (!holder)
        throw std::bad_alloc();
    for (int i = parser->nsNr - 2 * own - 2; i >= 0; i -= 2) {
        // xmlNewNs passes over a prefix the holder declares already (an outer declaration).
        xmlNewNs(holder.get(), parser->nsTab[i + 1], parser->nsTab[i]);
    }
    return holder;
}

void start_element(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                   int nb_namespaces, const xmlChar** namespaces, int nb_attributes,
                   int nb_defaulted, const xmlChar** attributes) {
    StreamState* state = document_state(ctx);
    if (state == nullptr) {
        if (current != nullptr)
            current->start(ctx, localname, prefix, uri, nb_namespaces, namespaces, nb_attributes,
                           nb_defaulted, attributes);
        return;
    }
    auto* parser = static_cast<xmlParserCtxt*>(ctx);
    ++state->depth;
    state->last = StreamState::Last::NONE;
    state->run = 0;
    int count = nb_attributes;
    if ((parser->loadsubset & XML_COMPLETE_ATTRS) == 0)
        count -= nb_defaulted;
    for (int i = 0; i < count; ++i) {
        const xmlChar* const* a = attributes + 5 * i;
        // The tree builder registers an xml:id (and checks its value, in messages of its own).
        if (a[1] != nullptr && std::strcmp(reinterpret_cast<const char*>(a[1]), "xml") == 0 &&
            std::strcmp(reinterpret_cast<const char*>(a[0]), "id") == 0) {
            give_up(*state);
            return;
        }
    }
    StreamElement element{localname,  prefix,       uri,           count,
                          attributes, state->depth, parser->myDoc, nullptr};
    if (state->root != nullptr) {
        state->start(ctx, localname, prefix, uri, nb_namespaces, namespaces, nb_attributes,
                     nb_defaulted, attributes);
        element.node = parser->node;
        guarded(*state, [&] { state->reading.started(element); });
        return;
    }
    guarded(*state, [&] {
        if (!state->reading.started(element))
            return;
        state->holder = namespace_holder(parser, nb_namespaces);
        parser->node = state->holder.get();
        state->start(ctx, localname, prefix, uri, nb_namespaces, namespaces, nb_attributes,
                     nb_defaulted, attributes);
        if (parser->node == state->holder.get()) {
            // The builder ran out of memory (and stopped the parser).
            parser->node = nullptr;
            state->holder.reset();
            return;
        }
        state->root = parser->node;
        state->root_depth = state->depth;
    });
}

void end_element(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri) {
    StreamState* state = document_state(ctx);
    if (state == nullptr) {
        xmlSAX2EndElementNs(ctx, localname, prefix, uri);
        return;
    }
    if (state->root != nullptr) {
        xmlSAX2EndElementNs(ctx, localname, prefix, uri);
        if (state->depth == state->root_depth)
            finish_subtree(*state, true);
    }
    --state->depth;
    state->last = StreamState::Last::OTHER;
}

// Text outside a built subtree: the tree builder fails on a text node longer than
// XML_MAX_TEXT_LENGTH (without XML_PARSE_HUGE) as if memory had run out, in words of its own.
void text_outside(StreamState& state, StreamState::Last kind, int length) {
    if (state.depth == 0)
        return;
    auto n = static_cast<size_t>(length);
    if (state.last != kind) {
        state.last = kind;
        state.run = n;
        return;
    }
    if (!state.huge && state.run + n > XML_MAX_TEXT_LENGTH) {
        give_up(state);
        return;
    }
    state.run += n;
}

void characters(void* ctx, const xmlChar* text, int length) {
    StreamState* state = document_state(ctx);
    if (state == nullptr || state->root != nullptr)
        xmlSAX2Characters(ctx, text, length);
    else
        text_outside(*state, StreamState::Last::TEXT, length);
}

void cdata_block(void* ctx, const xmlChar* text, int length) {
    StreamState* state = document_state(ctx);
    if (state == nullptr || state->root != nullptr)
        xmlSAX2CDataBlock(ctx, text, length);
    else
        text_outside(*state, StreamState::Last::CDATA, length);
}

// Any other node ends a run of text.
void other_outside(StreamState& state) {
    if (state.depth > 0)
        state.last = StreamState::Last::OTHER;
}

void comment(void* ctx, const xmlChar* text) {
    StreamState* state = document_state(ctx);
    if (state == nullptr || state->root != nullptr)
        xmlSAX2Comment(ctx, text);
    else
        other_outside(*state);
}

void processing_instruction(void* ctx, const xmlChar* target, const xmlChar* data) {
    StreamState* state = document_state(ctx);
    if (state == nullptr || state->root != nullptr)
        xmlSAX2ProcessingInstruction(ctx, target, data);
    else
        other_outside(*state);
}

void reference(void* ctx, const xmlChar* name) {
    StreamState* state = document_state(ctx);
    if (state == nullptr || state->root != nullptr)
        xmlSAX2Reference(ctx, name);
    else
        other_outside(*state);
}

// A declared attribute can have a type (an ID, registered by the tree builder, with messages
// of its own for a value defined twice) and a default (given to elements by the parser):
// such documents are left to the tree reading.
void attribute_decl(void* ctx, const xmlChar* element, const xmlChar* name, int type, int def,
                    const xmlChar* default_value, xmlEnumeration* tree) {
    xmlSAX2AttributeDecl(ctx, element, name, type, def, default_value, tree);
    if (current != nullptr)
        give_up(*current);
}

void end_document(void* ctx) {
    // Before the parser frees a document that is not well-formed, with an unfinished subtree.
    if (StreamState* state = document_state(ctx))
        finish_subtree(*state, false);
    xmlSAX2EndDocument(ctx);
}

// Sets the handlers of a streaming read; the tree readers set their own table before each
// read (xml_io.cpp), so the context may serve them afterwards.
void stream_handlers(xmlSAXHandler* sax) {
    xmlSAXVersion(sax, 2);
    sax->startElementNs = start_element;
    sax->endElementNs = end_element;
    sax->characters = characters;
    // The same handler, as in the tree builder's table: the parser tells white space it may
    // drop only when the two differ (areBlanks), and then looks at the tree being built.
    sax->ignorableWhitespace = characters;
    sax->cdataBlock = cdata_block;
    sax->comment = comment;
    sax->processingInstruction = processing_instruction;
    sax->reference = reference;
    sax->attributeDecl = attribute_decl;
    sax->endDocument = end_document;
}

// Restores the thread's former read state when a read is over.
class CurrentRead {
  public:
    explicit CurrentRead(StreamState& state) : saved_(current) { current = &state; }
    ~CurrentRead() { current = saved_; }
    CurrentRead(const CurrentRead&) = delete;
    CurrentRead& operator=(const CurrentRead&) = delete;

  private:
    StreamState* saved_;
};

template <typename Parse>
StreamOutcome stream_with(xmlParserCtxt* parser, int options, bool true_lines,
                          StreamReading& reading, Parse&& parse) {
    if (parser == nullptr || parser->sax == nullptr)
        return StreamOutcome::NOT_READ;
    stream_handlers(parser->sax);
    StreamState state(parser, reading, true_lines ? start_element_with_line : xmlSAX2StartElementNs,
                      (options & XML_PARSE_HUGE) != 0);
    XmlDoc doc;
    {
        CurrentRead read(state);
        doc = parse();
        finish_subtree(state, false);
    }
    xmlSAXVersion(parser->sax, 2);
    if (state.failure)
        std::rethrow_exception(state.failure);
    if (parser->errNo == XML_ERR_NO_MEMORY)
        throw std::bad_alloc();
    if (state.use_tree)
        return StreamOutcome::USE_TREE;
    return doc ? StreamOutcome::READ : StreamOutcome::NOT_READ;
}

} // namespace

StreamOutcome stream_xml_in(xmlParserCtxt* parser, const std::string& path, int options,
                            bool true_lines, StreamReading& reading) {
    if (path == "-")
        return StreamOutcome::USE_TREE;
    StreamOutcome outcome = StreamOutcome::NOT_READ;
    read_by_name(path, options, [&](int fd) {
        outcome = stream_with(parser, options, true_lines, reading, [&] {
            XmlDoc doc(xmlCtxtReadFd(parser, fd, path.c_str(), nullptr, options));
            if (doc)
                note_parse_end(parser, fd);
            return doc;
        });
        return XmlDoc();
    });
    return outcome;
}

StreamOutcome stream_xml_memory(xmlParserCtxt* parser, std::string_view bytes,
                                const std::string& name, int options, bool true_lines,
                                StreamReading& reading) {
    if (bytes.size() > static_cast<size_t>(INT_MAX))
        return StreamOutcome::NOT_READ;
    return stream_with(parser, options, true_lines, reading, [&] {
        return XmlDoc(xmlCtxtReadMemory(parser, bytes.data(), static_cast<int>(bytes.size()),
                                        name.c_str(), nullptr, options));
    });
}

} // namespace pellux
