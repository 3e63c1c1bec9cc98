#include "core/xml/stream_reader.hpp"

#include "core/xml/xml_io.hpp"

#include <libxml/SAX2.h>
#include <libxml/parserInternals.h>

#include <climits>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

namespace pellux {

bool StreamName::tree_named(const char* name) const {
    return (prefix == nullptr || uri != nullptr) &&
           std::strcmp(reinterpret_cast<const char*>(localname), name) == 0;
}

int StreamElement::attribute(const char* wanted) const {
    for (int i = 0; i < attribute_count; ++i) {
        const xmlChar* const* a = attributes + 5 * i;
        // A prefix the document never declared stays part of the attribute's name.
        if (a[1] == nullptr && std::strcmp(reinterpret_cast<const char*>(a[0]), wanted) == 0)
            return i;
    }
    return -1;
}

std::string StreamElement::attribute_value(int index) const {
    const xmlChar* const* a = attributes + 5 * index;
    const xmlChar* value = a[3];
    const xmlChar* end = a[4];
    if (!attribute_copied(index))
        return std::string(reinterpret_cast<const char*>(value), static_cast<size_t>(end - value));
    XmlNode attribute = attribute_node(index);
    return pellux::attribute_value(reinterpret_cast<xmlAttr*>(attribute.get()))
        .value_or(std::string());
}

bool StreamElement::attribute_copied(int index) const {
    const xmlChar* const* a = attributes + 5 * index;
    // The parser hands a value that holds an entity reference (or that it normalized) as a
    // copy ending in a NUL byte, any other as it stands in its input (ended by its quote);
    // the tree builder gives the first the nodes of its references and the second one text
    // node (xmlSAX2AttributeNs).
    return *a[4] == 0 && a[4] != a[3];
}

XmlNode StreamElement::attribute_node(int index) const {
    const xmlChar* const* a = attributes + 5 * index;
    xmlAttr* attribute = xmlNewDocProp(doc, a[0], nullptr);
    XmlNode owned(reinterpret_cast<xmlNode*>(attribute));
    if (attribute == nullptr)
        throw std::bad_alloc();
    attribute->children = xmlStringLenGetNodeList(doc, a[3], static_cast<int>(a[4] - a[3]));
    for (xmlNode* c = attribute->children; c != nullptr; c = c->next) {
        c->parent = reinterpret_cast<xmlNode*>(attribute);
        c->doc = doc;
        if (c->next == nullptr)
            attribute->last = c;
    }
    return owned;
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

    // The open elements, innermost last.
    enum class Level {
        NONE,         // not built
        KEPT,         // built in the document, its text left out
        KEPT_SUBTREE, // built in the document with everything below it
        SUBTREE,      // built below `holder` (the subtree's root, or inside it)
    };
    struct Open {
        StreamName name;
        Level level;
    };
    std::vector<Open> open;
    // The root of the subtree being built below `holder`, a parent that declares the
    // namespaces in scope around it, so that the builder finds them as in the whole tree.
    XmlNode holder;
    xmlNode* root = nullptr;
    size_t root_depth = 0;
    // The last child of the innermost open element whose text is not built, as far as the
    // tree builder's limit on a text node's length needs it: the length of a run of text (or
    // of CDATA) that the builder would join into one node.
    enum class Last { NONE, TEXT, CDATA, OTHER } last = Last::NONE;
    size_t run = 0;

    // Whether the nodes of the innermost open element are built in full (text included).
    bool builds_all() const {
        return !open.empty() &&
               (open.back().level == Level::SUBTREE || open.back().level == Level::KEPT_SUBTREE);
    }
    // Whether its nodes but text are built.
    bool builds_others() const {
        return builds_all() || (!open.empty() && open.back().level == Level::KEPT);
    }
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
        return;
    }
    if (state.reading.leaves_to_tree() && !state.use_tree)
        give_up(state);
}

// Frees the subtree being built below the holder, if any; `handed` says whether the reading
// gets it first. The parser's current node is then the innermost kept element again.
void finish_subtree(StreamState& state, bool handed) {
    if (state.root == nullptr)
        return;
    XmlNode holder = std::move(state.holder);
    // Handed while still below the holder: a copy of its nodes then finds the namespaces
    // declared above the subtree, as a copy from the whole tree does (libxml2 declares those
    // of elements anyway, but drops those of attributes it cannot find).
    if (handed)
        guarded(state, [&] { state.reading.built(state.root); });
    xmlUnlinkNode(state.root);
    XmlNode root(state.root);
    state.root = nullptr;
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
    using Level = StreamState::Level;
    auto* parser = static_cast<xmlParserCtxt*>(ctx);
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
    auto build = [&] {
        state->start(ctx, localname, prefix, uri, nb_namespaces, namespaces, nb_attributes,
                     nb_defaulted, attributes);
    };
    StreamElement element{{localname, prefix, uri},
                          state->open.empty() ? StreamName() : state->open.back().name,
                          count,
                          attributes,
                          nb_namespaces,
                          namespaces,
                          state->open.size() + 1,
                          parser->input != nullptr ? long{parser->input->line} : 0,
                          parser->myDoc,
                          nullptr};
    state->last = StreamState::Last::NONE;
    state->run = 0;
    if (state->builds_all()) {
        Level level = state->open.back().level;
        xmlNode* parent = parser->node;
        build();
        if (parser->node == parent)
            return; // the builder ran out of memory, and stopped the parser
        state->open.push_back({element.name, level});
        element.node = parser->node;
        guarded(*state, [&] { state->reading.started(element); });
        return;
    }
    Build answer = Build::NONE;
    guarded(*state, [&] { answer = state->reading.started(element); });
    bool keepable = state->open.empty() || state->open.back().level == Level::KEPT;
    if ((answer == Build::KEEP || answer == Build::KEEP_SUBTREE) && keepable) {
        xmlNode* parent = parser->node;
        build();
        if (parser->node == parent)
            return;
        state->open.push_back(
            {element.name, answer == Build::KEEP ? Level::KEPT : Level::KEPT_SUBTREE});
        return;
    }
    if (answer == Build::SUBTREE) {
        guarded(*state, [&] {
            state->holder = namespace_holder(parser, nb_namespaces);
            xmlNode* kept = parser->node;
            parser->node = state->holder.get();
            build();
            if (parser->node == state->holder.get()) {
                parser->node = kept;
                state->holder.reset();
                return;
            }
            state->root = parser->node;
            state->root_depth = element.depth;
            state->open.push_back({element.name, Level::SUBTREE});
        });
        if (state->root != nullptr)
            return;
    }
    state->open.push_back({element.name, Level::NONE});
}

void end_element(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri) {
    StreamState* state = document_state(ctx);
    if (state == nullptr) {
        xmlSAX2EndElementNs(ctx, localname, prefix, uri);
        return;
    }
    if (state->open.empty())
        return;
    StreamState::Level level = state->open.back().level;
    if (level != StreamState::Level::NONE)
        xmlSAX2EndElementNs(ctx, localname, prefix, uri);
    if (level == StreamState::Level::SUBTREE && state->open.size() == state->root_depth)
        finish_subtree(*state, true);
    else if (level == StreamState::Level::NONE || level == StreamState::Level::KEPT)
        guarded(*state, [&] { state->reading.ended(state->open.back().name, state->open.size()); });
    state->open.pop_back();
    state->last = StreamState::Last::OTHER;
}

// Text outside a built subtree: the tree builder fails on a text node longer than
// XML_MAX_TEXT_LENGTH (without XML_PARSE_HUGE) as if memory had run out, in words of its own.
void text_outside(StreamState& state, StreamState::Last kind, int length) {
    if (state.open.empty())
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
    if (state == nullptr || state->builds_all()) {
        xmlSAX2Characters(ctx, text, length);
        return;
    }
    text_outside(*state, StreamState::Last::TEXT, length);
    // Text outside the root element is no node.
    if (!state->open.empty())
        guarded(*state, [&] { state->reading.text(text, length); });
}

void cdata_block(void* ctx, const xmlChar* text, int length) {
    StreamState* state = document_state(ctx);
    if (state == nullptr || state->builds_all()) {
        xmlSAX2CDataBlock(ctx, text, length);
        return;
    }
    text_outside(*state, StreamState::Last::CDATA, length);
    if (!state->open.empty())
        guarded(*state, [&] { state->reading.cdata(text, length); });
}

// Any other node ends a run of text; it is built where the innermost element keeps more
// than its text, and outside the root element (where the document holds it, or its internal
// subset), and shown to the reading outside the subtrees being built.
template <typename Build, typename Show> void other_node(void* ctx, Build&& build, Show&& show) {
    StreamState* state = document_state(ctx);
    if (state == nullptr || state->builds_others() || state->open.empty())
        build();
    if (state == nullptr)
        return;
    if (!state->open.empty())
        state->last = StreamState::Last::OTHER;
    if (!state->builds_all())
        guarded(*state, [&] { show(*state); });
}

void comment(void* ctx, const xmlChar* text) {
    other_node(
        ctx, [&] { xmlSAX2Comment(ctx, text); },
        [&](StreamState& state) { state.reading.comment(text, state.open.size()); });
}

void processing_instruction(void* ctx, const xmlChar* target, const xmlChar* data) {
    other_node(
        ctx, [&] { xmlSAX2ProcessingInstruction(ctx, target, data); },
        [&](StreamState& state) { state.reading.instruction(target, data, state.open.size()); });
}

void reference(void* ctx, const xmlChar* name) {
    other_node(
        ctx, [&] { xmlSAX2Reference(ctx, name); },
        [&](StreamState& state) { state.reading.reference(name); });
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

// Runs `read` (read_xml or parse_xml with the options it is given) with the stream's
// handlers around its parse, as stream_xml_in says.
template <typename Read>
Expected<StreamOutcome> stream_with(const ReadOptions& asked, ElementLines* lines,
                                    StreamReading& reading, StreamedFile* file, Read&& read) {
    // Streamed elements have no spans: a reading that wants them reads the tree.
    ReadOptions options = asked;
    options.true_lines = false;
    if (options.keep == Keep::SPANS)
        options.keep = Keep::BYTES;
    xmlParserCtxt* parser = options.context;
    if (parser == nullptr || parser->sax == nullptr)
        return last_parse_failure();
    std::optional<StreamState> state;
    options.around = [&](xmlParserCtxt* context, std::string_view memory,
                         const std::function<XmlDoc()>& parse) {
        state.emplace(context, reading,
                      lines != nullptr ? start_element_noting : xmlSAX2StartElementNs,
                      (options.parser & XML_PARSE_HUGE) != 0);
        guarded(*state, [&] { reading.parsing(memory); });
        if (state->failure || state->use_tree)
            return XmlDoc();
        stream_handlers(context->sax);
        XmlDoc doc;
        {
            CurrentRead current_read(*state);
            ParseNotes notes(lines, nullptr);
            doc = parse();
            finish_subtree(*state, false);
            if (doc && !state->use_tree && !state->failure)
                guarded(*state, [&] { state->reading.finished(doc.get()); });
        }
        xmlSAXVersion(context->sax, 2);
        return doc;
    };
    ReadDocument out = read(options);
    if (state && state->failure)
        std::rethrow_exception(state->failure);
    if (state && state->use_tree)
        return StreamOutcome::USE_TREE;
    const bool parsed = static_cast<bool>(out);
    if (file != nullptr) {
        file->bytes = std::move(out.bytes);
        file->stamp = out.stamp;
        file->cut_short = out.cut_short;
        file->doc = std::move(out.doc);
    }
    if (!parsed)
        return out.outcome.why();
    return StreamOutcome::READ;
}

} // namespace

Expected<StreamOutcome> stream_xml_in(const std::string& path, const ReadOptions& options,
                                      ElementLines* lines, StreamReading& reading,
                                      StreamedFile* file) {
    if (path == "-")
        return StreamOutcome::USE_TREE;
    return stream_with(options, lines, reading, file,
                       [&](const ReadOptions& read) { return read_xml(path, read); });
}

#ifdef PELLUX_TEST_HOOKS
// Only the tests and fuzz targets read bytes that have no file; a build for use holds none.
Expected<StreamOutcome> stream_xml_memory(std::string_view bytes, const std::string& name,
                                          const ReadOptions& options, ElementLines* lines,
                                          StreamReading& reading) {
    return stream_with(options, lines, reading, nullptr, [&](const ReadOptions& read) {
        return parse_xml(std::string(bytes), name, read);
    });
}
#endif

} // namespace pellux
