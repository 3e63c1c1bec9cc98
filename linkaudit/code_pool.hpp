// Each distinct code kept once: the references recorded across a CSDB name the same codes
// (and their address items the same forms) many times over, so a record keeps numbers into
// a pool instead of the text.
#pragma once

#include "core/base/varint.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace pellux::linkaudit {

class CodePool {
  public:
    CodePool() = default;
    CodePool(const CodePool&) = delete;
    CodePool& operator=(const CodePool&) = delete;

    // The number of `text` in the pool, added when it is not there yet. Not to be called
    // while another thread reads the pool.
    uint32_t intern(std::string_view text);
    // The number of `text` when the pool holds it; a reader's call, safe beside other readers.
    std::optional<uint32_t> find(std::string_view text) const;
    // The text of number `id`; it stays where it is for the life of the pool.
    std::string_view text(uint32_t id) const {
        // Each text follows its size (a varint): a number is then one pointer.
        const auto* at = reinterpret_cast<const unsigned char*>(texts_[id]);
        size_t size = read_varint(at);
        return {reinterpret_cast<const char*>(at), size};
    }
    size_t size() const { return texts_.size(); }

  private:
    const char* keep(std::string_view text);
    void grow_table();

    // The texts, packed into blocks that never move; each block twice the last, up to 64 KiB,
    // so that a pool of one document's few codes stays small.
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* free_ = nullptr;
    size_t room_ = 0;
    size_t next_block_ = 256;
    std::vector<const char*> texts_; // where each text's size is kept, and the text after it
    // Open addressing by the texts' hash: id + 1 in each used slot, 0 in a free one; never
    // more than half full.
    std::vector<uint32_t> table_;
};

} // namespace pellux::linkaudit
