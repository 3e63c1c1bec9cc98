// Refreshing a reference's address items (title, issue date, external publication items)
// from the address of the object it points at.
#pragma once

#include "core/base/result.hpp"
#include "core/xml/xml_handles.hpp"
#include "linkaudit/identity.hpp"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace pellux::linkaudit {

// The elements that replacements have taken out of one target's tree, owned here until the
// target's references are all resolved. The resolver, the update and the recoding hold raw
// pointers into the target (the references still to come, the items of one reference found
// before any is replaced), and a replaced element may hold some of them (a reference inside
// a title, a code inside an issue element). Keeping every removed element alive until then
// keeps those pointers valid whatever the order of the replacements; a reference inside a
// removed element is no longer part of the target (in_tree says so) and is passed over.
// Destroy it before the target's document: the names of its nodes may live in the
// document's dictionary.
//
// It also keeps why the target must not be written at all: a replacement that could not be
// copied faithfully (see replace_node).
class RemovedNodes {
  public:
    // Takes `node`, already unlinked from its tree, until this object goes.
    void keep(xmlNode* node) { nodes_.emplace_back(node); }
    size_t size() const { return nodes_.size(); }

    // Notes why the target must not be written; the first reason counts.
    void refuse(std::string reason) {
        if (writable_)
            writable_ = Cause::because(std::move(reason));
    }
    // Whether the target may be written: fails with the first reason it may not.
    const Result& writable() const { return writable_; }

  private:
    std::vector<XmlNode> nodes_;
    Result writable_;
};

// Replaces every entity reference within the element `node` (attribute values included) by a
// copy of what the entity stands for in `doc`, itself expanded: the text and elements of an
// internal entity, the character of a predefined one. A reference to an entity whose text
// `doc` does not hold (an external entity, which is never read, or one declared nowhere that
// was read) stays as it is; returns the name of the first such entity, nullopt when every
// reference was expanded. The copies belong to no document, as `node` may not.
std::optional<std::string> expand_entity_references(xmlNode* node, xmlDoc* doc);

// Whether `node` still hangs in its document's tree: false once it or an ancestor has been
// unlinked (or for a node that was never in a document).
bool in_tree(const xmlNode* node);

// What watches the replacements made in one target (--keep-format's FormatKeeper): it is
// handed down with the target's edits to every replace_node, which asks it first and tells
// it afterwards. Null where nothing watches.
class ReplacementObserver {
  public:
    // Asked before a copy of `replacement` is made in the place of `old`: true when old is to
    // stay as it is instead (the observer then answers for the replacement).
    virtual bool leaves_in_place(xmlNode* old, xmlNode* replacement) = 0;
    // Told once `inserted` (null when old is only removed) stands beside `old`, before old is
    // unlinked.
    virtual void replaced(xmlNode* old, xmlNode* inserted) = 0;
    // Takes `node` (in no document), from which a replacement left in place may still be
    // made when the observer is done.
    virtual void hold(XmlNode node) = 0;

  protected:
    ~ReplacementObserver() = default;
};

// Puts a deep copy of `replacement` in the place of `old`, under old's element name, and
// hands old to `removed`; when replacement is null, old is only removed. The copy belongs to
// old's document and means what replacement means in its own: every entity reference in it
// is expanded with the entities of replacement's document (expand_entity_references). Where
// one cannot be, old is left in place and `removed` notes that the target must not be
// written, and why. replacement is only read. Does nothing when old is null. With an
// `observer`, old is left in place when it says so, and it is told of each replacement.
void replace_node(xmlNode* old, xmlNode* replacement, RemovedNodes& removed,
                  ReplacementObserver* observer);

// The address items an update replaces, by slot: for data and publication modules the issue
// date (0) and the title (1); for external publications the issue date, the title, the
// security, the responsible partner company and the short title (0 to 4). Null where there is
// none; the nodes belong to the element they were found in.
using AddressItems = std::array<xmlNode*, 5>;

// The items of `ref` (a reference of `kind`) that an update would replace; all null when the
// reference has no address items element.
AddressItems reference_items(Kind kind, xmlNode* ref);

// The items of `source` (an address element of `kind`) that take the places of a reference's.
AddressItems source_items(Kind kind, xmlNode* source);

// Replaces each address item that `ref` (a reference of `kind`) already has by a copy of
// the same item of `source` (an address element), removing it where the source lacks it;
// the items taken out go to `removed`. A copy is written in ref's own vocabulary, translated
// where source speaks the other (see translated_address), each through replace_node with
// `observer`. Never adds an element; changes nothing but ref's items.
void update_address_items(Kind kind, xmlNode* ref, xmlNode* source, RemovedNodes& removed,
                          ReplacementObserver* observer);

} // namespace pellux::linkaudit
