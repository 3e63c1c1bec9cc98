/*
 * Stores each distinct text once and numbers the texts in the order they first arrive. intern
 * probes the table from the text's hash and, at a free slot, has keep pack the text into a block
 * and enters its number; find walks the same path but adds nothing. Both loops end only because
 * grow_table keeps free slots in the table.
 */
#include "linkaudit/code_pool.hpp"

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>

namespace pellux::linkaudit {

namespace {

constexpr size_t LARGEST_BLOCK = size_t{64} << 10;

size_t hash_of(std::string_view text) {
    return std::hash<std::string_view>()(text);
}

} // namespace

uint32_t CodePool::intern(std::string_view text) {
    // Counts the text that may be added: with 8 texts in 16 slots, 2 * 9 > 16 doubles the table
    // first.
    if (2 * (texts_.size() + 1) > table_.size())
        grow_table();
    size_t mask = table_.size() - 1;
    for (size_t slot = hash_of(text) & mask;; slot = (slot + 1) & mask) {
        uint32_t held = table_[slot];
        if (held == 0) {
            // id + 1 must fit in 32 bits, as a wrap to 0 would mark the slot free.
            if (texts_.size() >= UINT32_MAX)
                throw std::length_error("too many distinct codes");
            auto id = static_cast<uint32_t>(texts_.size());
            texts_.push_back(keep(text));
            table_[slot] = id + 1;
            return id;
        }
        if (this->text(held - 1) == text)
            return held - 1;
    }
}

std::optional<uint32_t> CodePool::find(std::string_view text) const {
    if (table_.empty())
        return std::nullopt;
    size_t mask = table_.size() - 1;
    for (size_t slot = hash_of(text) & mask;; slot = (slot + 1) & mask) {
        uint32_t held = table_[slot];
        if (held == 0)
            return std::nullopt;
        if (this->text(held - 1) == text)
            return held - 1;
    }
}

const char* CodePool::keep(std::string_view text) {
    char size[VARINT_MAX_BYTES];
    size_t size_bytes = write_varint(size, text.size());
    size_t whole = size_bytes + text.size();
    char* at;
    if (whole > room_ && whole >= next_block_) {
        // A text as long as a block gets one of its own; the one being filled goes on.
        blocks_.push_back(std::make_unique<char[]>(whole));
        at = blocks_.back().get();
    } else {
        // What is left of the old block stays unused, since texts already handed out point into
        // it.
        if (whole > room_) {
            blocks_.push_back(std::make_unique<char[]>(next_block_));
            free_ = blocks_.back().get();
            room_ = next_block_;
            next_block_ = std::min(LARGEST_BLOCK, next_block_ * 2);
        }
        at = free_;
        free_ += whole;
        room_ -= whole;
    }
    std::memcpy(at, size, size_bytes);
    if (!text.empty())
        std::memcpy(at + size_bytes, text.data(), text.size());
    return at;
}

void CodePool::grow_table() {
    // Sizes are powers of two (16, 32, 64), so that size - 1 serves as the probe mask. Ids do not
    // change, only their slots.
    std::vector<uint32_t> table(std::max<size_t>(16, table_.size() * 2), 0);
    size_t mask = table.size() - 1;
    for (uint32_t id = 0; id < texts_.size(); ++id) {
        size_t slot = hash_of(text(id)) & mask;
        while (table[slot] != 0)
            slot = (slot + 1) & mask;
        table[slot] = id + 1;
    }
    table_ = std::move(table);
}

} // namespace pellux::linkaudit
