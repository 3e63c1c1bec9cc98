// Hostile objects and lists: the files that the command-line hostile-input tests feed to each
// tool (and that fuzz/seeds.sh-style runs can use as seeds). Each builder returns the bytes of
// one file; nothing here touches the disk.
#pragma once

#include <cstdint>
#include <string>

namespace pellux::hostile {

// The code every object below is built with, but for its information code.
inline std::string dm_code_attributes(const std::string& model, const std::string& info_code) {
    return "modelIdentCode=\"" + model +
           "\" systemDiffCode=\"A\" systemCode=\"00\" subSystemCode=\"0\" "
           "subSubSystemCode=\"0\" assyCode=\"00\" disassyCode=\"00\" disassyCodeVariant=\"A\" "
           "infoCode=\"" +
           info_code + "\" infoCodeVariant=\"A\" itemLocationCode=\"D\"";
}

// The bare code of an object built by data_module with the same arguments.
inline std::string dm_code(const std::string& model, const std::string& info_code) {
    return model + "-A-00-00-00-00A-" + info_code + "A-D";
}

// A reference to the data module with that code; its title is to be refreshed by -u.
inline std::string dm_ref(const std::string& model, const std::string& info_code) {
    return "<dmRef><dmRefIdent><dmCode " + dm_code_attributes(model, info_code) +
           "/></dmRefIdent><dmRefAddressItems><dmTitle><techName>old</techName></dmTitle>"
           "</dmRefAddressItems></dmRef>";
}

// The same reference in the older vocabulary, whose code fields are element text: `model` is
// XML text (an entity reference, say).
inline std::string old_dm_ref(const std::string& model, const std::string& info_code) {
    return "<refdm><avee><modelic>" + model +
           "</modelic><sdc>A</sdc><chapnum>00</chapnum><section>0</section><subsect>0</subsect>"
           "<subject>00</subject><discode>00</discode><discodev>A</discodev><incode>" +
           info_code + "</incode><incodev>A</incodev><itemloc>D</itemloc></avee></refdm>";
}

// A data module of the current vocabulary, issue 001-00, en-US. `title` and `content` are
// XML text put as they are inside techName and content; `prolog` comes before the root.
inline std::string data_module(const std::string& info_code, const std::string& title,
                               const std::string& content, const std::string& prolog = "",
                               const std::string& model = "EX", const std::string& nl = "\n") {
    return prolog + "<dmodule>" + nl + "<identAndStatusSection><dmAddress><dmIdent>" + nl +
           "<dmCode " + dm_code_attributes(model, info_code) + "/>" + nl +
           "<language languageIsoCode=\"en\" countryIsoCode=\"US\"/>"
           "<issueInfo issueNumber=\"001\" inWork=\"00\"/></dmIdent>" +
           nl + "<dmAddressItems><issueDate year=\"2026\" month=\"01\" day=\"02\"/>" + nl +
           "<dmTitle><techName>" + title + "</techName></dmTitle></dmAddressItems></dmAddress>" +
           nl + "<dmStatus/></identAndStatusSection>" + nl + "<content><para>" + content +
           "</para></content>" + nl + "</dmodule>" + nl;
}

// Bytes of no structure, the same on every run: NUL bytes, stray '<' and '&', invalid UTF-8.
inline std::string garbage(size_t size) {
    std::string bytes(size, '\0');
    uint32_t state = 12345;
    for (char& c : bytes) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 23);
    }
    return bytes;
}

// An internal subset in which each entity holds ten of the previous one: 10^9 "lol"s when the
// title is expanded.
inline std::string billion_laughs_prolog() {
    std::string prolog = "<?xml version=\"1.0\"?>\n<!DOCTYPE dmodule [\n<!ENTITY lol0 \"lol\">\n";
    for (int i = 1; i <= 9; ++i) {
        prolog += "<!ENTITY lol" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j)
            prolog += "&lol" + std::to_string(i - 1) + ";";
        prolog += "\">\n";
    }
    return prolog + "]>\n";
}

// Elements nested `depth` deep.
inline std::string nesting(size_t depth) {
    std::string open, close;
    for (size_t i = 0; i < depth; ++i) {
        open += "<para>";
        close += "</para>";
    }
    return open + close;
}

// UTF-8 text as UTF-16LE with a byte-order mark. Handles the whole Basic Multilingual Plane.
inline std::string utf16le(const std::string& utf8) {
    std::string out = "\xFF\xFE";
    for (size_t i = 0; i < utf8.size();) {
        auto c = static_cast<unsigned char>(utf8[i]);
        uint32_t code;
        size_t length;
        if (c < 0x80) {
            code = c;
            length = 1;
        } else if ((c & 0xE0) == 0xC0) {
            code = c & 0x1F;
            length = 2;
        } else {
            code = c & 0x0F;
            length = 3;
        }
        for (size_t k = 1; k < length; ++k)
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out += static_cast<char>(code & 0xFF);
        out += static_cast<char>(code >> 8);
        i += length;
    }
    return out;
}

} // namespace pellux::hostile
