// The streaming readings held to the tree readings they stand in for: for one document's bytes,
// what a tool lists from the stream must be what it lists from the tree, output for output,
// with the same messages from libxml2 and the same reason when the document cannot be read.
// The differential fuzz target and the tests share it.
#pragma once

#include "citations/lister.hpp"
#include "core/run/worker.hpp"
#include "core/xml/stream_reader.hpp"
#include "core/xml/xml_io.hpp"

#include <libxml/xmlerror.h>

#include <climits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pellux::stream_check {

// The name every checked document is read under (messages name it).
inline const std::string DOCUMENT_NAME = "DMC-STREAM.XML";

namespace detail {

// What one reading of a document gave.
struct Reading {
    std::string messages;
    std::string failure; // why the document could not be read, when it could not
};

// libxml2's messages of this thread go to the worker's memory stream, as in the tools. The
// worker's own contexts read nothing here: one context reads every checked document as a tree
// and one streams them, as a worker's do every object of its run.
struct Reader {
    Worker worker;
    XmlParserCtxt tree_parser{new_parser_context()};
    XmlParserCtxt parser{new_parser_context()};

    static Reader& get() {
        thread_local Reader reader;
        return reader;
    }

    XmlDoc tree(std::string_view bytes, int options, Reading& out) {
        if (bytes.size() > static_cast<size_t>(INT_MAX))
            return nullptr;
        XmlDoc doc(xmlCtxtReadMemory(tree_parser.get(), bytes.data(),
                                     static_cast<int>(bytes.size()), DOCUMENT_NAME.c_str(), nullptr,
                                     options | WORKER_READ_OPTIONS));
        out.messages = worker.take_messages();
        if (!doc)
            out.failure = last_parse_failure().text;
        return doc;
    }

    Expected<StreamOutcome> stream(std::string_view bytes, int options, StreamReading& reading,
                                   Reading& out) {
        Expected<StreamOutcome> outcome = stream_xml_memory(
            parser.get(), bytes, DOCUMENT_NAME, options | WORKER_READ_OPTIONS, nullptr, reading);
        out.messages = worker.take_messages();
        if (!outcome)
            out.failure = outcome.reason();
        return outcome;
    }
};

inline void compare(std::vector<std::string>& found, const std::string& what,
                    const std::string& tree, const std::string& stream) {
    if (tree != stream)
        found.push_back(what + ": tree \"" + tree + "\", stream \"" + stream + "\"");
}

inline void compare(std::vector<std::string>& found, const std::string& setting,
                    const Reading& tree, const Reading& stream) {
    compare(found, setting + " messages", tree.messages, stream.messages);
    compare(found, setting + " failure", tree.failure, stream.failure);
}

// The reference lister under the settings that change what it lists (-a, -c, -N); lookups
// go to the working directory, whatever it holds.
struct Listers {
    std::vector<std::unique_ptr<citations::CitationSettings>> settings;
    std::vector<std::unique_ptr<citations::ReferenceLister>> listers;

    Listers() {
        for (int bits = 0; bits < 8; ++bits) {
            auto s = std::make_unique<citations::CitationSettings>();
            s->codes_only = (bits & 1) != 0;
            s->content_only = (bits & 2) != 0;
            s->omit_issue = (bits & 4) != 0;
            listers.push_back(std::make_unique<citations::ReferenceLister>(*s, "."));
            settings.push_back(std::move(s));
        }
    }
};

inline std::string describe(const citations::ObjectCitations& listed) {
    std::string text = listed.readable ? "readable" : "unreadable";
    for (const citations::Citation& c : listed.citations)
        text += " [" + c.code + " -> " + (c.file ? *c.file : "none") + "]";
    return text;
}

} // namespace detail

// What checking one document found.
struct Outcome {
    std::vector<std::string> differences; // described; empty when the readings agree
    bool left_to_tree = false; // whether the stream left the document to the tree reading
};

namespace detail {

inline void citations_differences(std::string_view bytes, Outcome& outcome) {
    std::vector<std::string>& found = outcome.differences;
    static const Listers all;
    Reader& reader = Reader::get();
    for (size_t i = 0; i < all.listers.size(); ++i) {
        const citations::ReferenceLister& lister = *all.listers[i];
        const std::string setting = "citations " + std::to_string(i);
        Reading tree, stream;
        XmlDoc doc = reader.tree(bytes, XML_PARSE_NONET, tree);
        citations::ObjectCitations from_tree = lister.list_document(doc.get(), DOCUMENT_NAME);
        doc.reset();
        std::optional<citations::ObjectCitations> from_stream =
            lister.list_stream(DOCUMENT_NAME, [&](StreamReading& reading) {
                return reader.stream(bytes, XML_PARSE_NONET, reading, stream);
            });
        // A document the stream leaves to the tree reading is read as a tree by the tools.
        if (!from_stream) {
            outcome.left_to_tree = true;
            continue;
        }
        compare(found, setting, tree, stream);
        compare(found, setting + " listing", describe(from_tree), describe(*from_stream));
    }
}

} // namespace detail

// Every difference between the streaming and the tree readings of `bytes`.
inline Outcome check(std::string_view bytes) {
    Outcome outcome;
    detail::citations_differences(bytes, outcome);
    return outcome;
}

} // namespace pellux::stream_check
