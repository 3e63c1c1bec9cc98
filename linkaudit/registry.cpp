#include "linkaudit/registry.hpp"

#include "core/codes.hpp"

#include <algorithm>

namespace pellux::linkaudit {

Registry::Registry() : addresses_(xmlNewNode(nullptr, to_xml("addresses"))) {}

void Registry::add(xmlNode* address, bool moved) {
    if (address == nullptr || !addresses_)
        return;
    xmlNode* copy = xmlCopyNode(address, 1);
    if (copy == nullptr)
        return;
    xmlAddChild(addresses_.get(), copy);
    entries_.push_back(copy);
    moved_.push_back(moved);
    index(copy, entries_.size() - 1);
}

void Registry::index(xmlNode* entry, size_t position) {
    auto at = static_cast<uint32_t>(position);
    Kind kind = address_kind(entry);
    xmlNode* ident = address_ident(kind, entry);
    variant_keys_.push_back({nullptr, nullptr});
    if (kind == Kind::EXTERNAL_PUB) {
        std::string code;
        build_external_pub_code(code, ident);
        external_codes_[code].push_back(at);
        return;
    }
    if (kind != Kind::DATA_MODULE && kind != Kind::PUB_MODULE)
        return;
    // The parts are read once; each combination composes them exactly as build_dm_code
    // and build_pm_code would with those switches.
    CodeParts parts = kind == Kind::DATA_MODULE ? dm_code_parts(ident) : pm_code_parts(ident);
    auto& maps = kind == Kind::DATA_MODULE ? dm_codes_ : pm_codes_;
    std::string code;
    for (int issue = 0; issue < 2; ++issue) {
        for (int language = 0; language < 2; ++language) {
            Switches switches{issue == 1, language == 1};
            parts.compose(code, switches.with_issue, switches.with_language);
            auto& [key, positions] =
                *maps[static_cast<size_t>(switches.index())].try_emplace(code).first;
            positions.push_back(at);
            if (switches.with_issue != switches.with_language)
                variant_keys_.back()[switches.with_issue ? 0 : 1] = &key;
        }
    }
}

size_t Registry::find(Kind kind, Switches switches, const std::string& code, size_t from) const {
    const CodeMap* map = nullptr;
    switch (kind) {
    case Kind::DATA_MODULE:
        map = &dm_codes_[static_cast<size_t>(switches.index())];
        break;
    case Kind::PUB_MODULE:
        map = &pm_codes_[static_cast<size_t>(switches.index())];
        break;
    case Kind::EXTERNAL_PUB:
        map = &external_codes_;
        break;
    case Kind::NONE:
        return NPOS;
    }
    auto found = map->find(code);
    if (found == map->end())
        return NPOS;
    const Positions& positions = found->second;
    auto next = std::lower_bound(positions.begin(), positions.end(), from);
    return next == positions.end() ? NPOS : *next;
}

std::vector<Registry::Variant> Registry::variants(Kind kind, const std::string& bare) const {
    std::vector<Variant> found;
    if (kind != Kind::DATA_MODULE && kind != Kind::PUB_MODULE)
        return found;
    const CodeMap& map = (kind == Kind::DATA_MODULE ? dm_codes_ : pm_codes_)[0];
    auto entries = map.find(bare);
    if (entries == map.end())
        return found;
    for (uint32_t position : entries->second) {
        const auto& keys = variant_keys_[position];
        found.push_back({std::string_view(*keys[0]).substr(bare.size()),
                         std::string_view(*keys[1]).substr(bare.size())});
    }
    return found;
}

} // namespace pellux::linkaudit
