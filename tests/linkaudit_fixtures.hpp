// Small CSDB objects for the checker's tests, and checks of what it writes back.
#pragma once

#include "core/xml/xml_handles.hpp"
#include "tests/support/cli_harness.hpp"

#include <libxml/c14n.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pellux::test::la {

// The dmCode of EX-A-00-00-00-00A-<info>A-D (model code `model`).
inline std::string dm_code(const std::string& info, const std::string& model = "EX") {
    return "<dmCode modelIdentCode=\"" + model +
           "\" systemDiffCode=\"A\" systemCode=\"00\" subSystemCode=\"0\" subSubSystemCode=\"0\" "
           "assyCode=\"00\" disassyCode=\"00\" disassyCodeVariant=\"A\" infoCode=\"" +
           info + "\" infoCodeVariant=\"A\" itemLocationCode=\"D\"/>";
}

// The bare code the checker prints for dm_code(info, model).
inline std::string code(const std::string& info, const std::string& model = "EX") {
    return model + "-A-00-00-00-00A-" + info + "A-D";
}

inline std::string issue(const std::string& number, const std::string& in_work = "00") {
    return "<issueInfo issueNumber=\"" + number + "\" inWork=\"" + in_work + "\"/>";
}

inline std::string language(const std::string& lang = "en", const std::string& country = "US") {
    return "<language languageIsoCode=\"" + lang + "\" countryIsoCode=\"" + country + "\"/>";
}

inline std::string date(const std::string& year) {
    return "<issueDate year=\"" + year + "\" month=\"01\" day=\"01\"/>";
}

inline std::string dm_title(const std::string& name) {
    return "<dmTitle><techName>" + name + "</techName></dmTitle>";
}

// The parts of a data module that tests vary; each setter returns the module.
struct Module {
    std::string info_ = "040";
    std::string issue_number_ = "001";
    std::string title_ = "Module";
    std::string year_ = "2020";
    std::string content_; // what the content section holds
    std::string status_;  // what the status section holds (references outside content)
    std::string model_ = "EX";

    Module& info(std::string v) { return info_ = std::move(v), *this; }
    Module& issue_number(std::string v) { return issue_number_ = std::move(v), *this; }
    Module& title(std::string v) { return title_ = std::move(v), *this; }
    Module& year(std::string v) { return year_ = std::move(v), *this; }
    Module& content(std::string v) { return content_ = std::move(v), *this; }
    Module& status(std::string v) { return status_ = std::move(v), *this; }
};

// A current-vocabulary data module: dmAddress (code, language en-US, issue), its items
// (issue date, title), then the status and content sections.
inline std::string data_module(const Module& m) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dmodule><identAndStatusSection>"
           "<dmAddress><dmIdent>" +
           dm_code(m.info_, m.model_) + language() + issue(m.issue_number_) +
           "</dmIdent><dmAddressItems>" + date(m.year_) + dm_title(m.title_) +
           "</dmAddressItems></dmAddress><dmStatus>" + m.status_ +
           "</dmStatus></identAndStatusSection>\n<content>" + m.content_ + "</content></dmodule>\n";
}

// A dmRef to dm_code(info, model); `ident_extra` follows the dmCode inside the dmRefIdent
// (issue, language), `items` is the whole dmRefAddressItems (or nothing).
inline std::string dm_ref(const std::string& info, const std::string& ident_extra = "",
                          const std::string& items = "", const std::string& model = "EX") {
    return "<dmRef><dmRefIdent>" + dm_code(info, model) + ident_extra + "</dmRefIdent>" + items +
           "</dmRef>";
}

inline std::string dm_items(const std::string& title, const std::string& year) {
    return "<dmRefAddressItems>" + dm_title(title) + date(year) + "</dmRefAddressItems>";
}

// The older vocabulary: the avee of EX-A-00-00-00-00A-<info>A-D.
inline std::string avee(const std::string& info) {
    return "<avee><modelic>EX</modelic><sdc>A</sdc><chapnum>00</chapnum><section>0</section>"
           "<subsect>0</subsect><subject>00</subject><discode>00</discode><discodev>A</discodev>"
           "<incode>" +
           info + "</incode><incodev>A</incodev><itemloc>D</itemloc></avee>";
}

// A publication module PMC-EX-<issuer>-<number>-00 with its pmAddress.
inline std::string pub_module(const std::string& number, const std::string& title,
                              const std::string& year, const std::string& content = "") {
    return "<?xml version=\"1.0\"?>\n<pm><identAndStatusSection><pmAddress><pmIdent>"
           "<pmCode modelIdentCode=\"EX\" pmIssuer=\"K0378\" pmNumber=\"" +
           number + "\" pmVolume=\"00\"/>" + language() + issue("001") +
           "</pmIdent><pmAddressItems>" + date(year) + "<pmTitle>" + title +
           "</pmTitle></pmAddressItems></pmAddress></identAndStatusSection>\n<content>" + content +
           "</content></pm>\n";
}

inline std::string pm_ref(const std::string& number, const std::string& ident_extra = "",
                          const std::string& items = "") {
    return "<pmRef><pmRefIdent><pmCode modelIdentCode=\"EX\" pmIssuer=\"K0378\" pmNumber=\"" +
           number + "\" pmVolume=\"00\"/>" + ident_extra + "</pmRefIdent>" + items + "</pmRef>";
}

inline Run linkaudit(const TempDir& dir, const std::vector<std::string>& args,
                     const std::string& input = "", const std::string& shell_prefix = "") {
    return run(Command{PELLUX_LINKAUDIT_BIN, args, dir.path(), input, shell_prefix});
}

// The checker run as an unprivileged user (see Command::as_nobody).
inline Run unprivileged(const TempDir& dir, const std::vector<std::string>& args,
                        const std::string& shell_prefix = "") {
    return run(
        Command{PELLUX_LINKAUDIT_BIN, args, dir.path(), "", shell_prefix, Output::CAPTURED, true});
}

inline XmlDoc parse_text(const std::string& text) {
    return XmlDoc(xmlReadMemory(text.data(), static_cast<int>(text.size()), "x.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
}

// What xmlSaveFile writes for the document `xml` parses to.
inline std::string save_file_bytes(const TempDir& dir, const std::string& xml) {
    XmlDoc doc = parse_text(xml);
    EXPECT_TRUE(doc) << "expected document is not well-formed:\n" << xml;
    if (!doc)
        return {};
    std::string path = dir / ".expected-save";
    EXPECT_GE(xmlSaveFile(path.c_str(), doc.get()), 0);
    std::string bytes = read_file(path);
    std::remove(path.c_str());
    return bytes;
}

// The canonical form of a document's text: what it means, whatever its serialization.
inline std::string canonical(const std::string& xml) {
    XmlDoc doc = parse_text(xml);
    if (!doc)
        return "(not well-formed)";
    xmlChar* out = nullptr;
    int n = xmlC14NDocDumpMemory(doc.get(), nullptr, XML_C14N_1_0, nullptr, 1, &out);
    XmlText owned(out);
    return n < 0 ? "(c14n failed)"
                 : std::string(reinterpret_cast<const char*>(out), static_cast<size_t>(n));
}

// The file `name` in `dir` holds the document `expected` as the checker writes it back:
// the same content, and the bytes xmlSaveFile writes for it.
inline void expect_written(const TempDir& dir, const std::string& name,
                           const std::string& expected) {
    std::string actual = dir.read(name);
    EXPECT_EQ(canonical(actual), canonical(expected)) << name;
    EXPECT_EQ(actual, save_file_bytes(dir, expected)) << name;
}

} // namespace pellux::test::la
