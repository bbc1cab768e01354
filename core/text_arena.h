// Where the texts of one reading's items live. A page of 100k rows makes some 200k items,
// each with a CEST code, an NCM code and a description; giving every text a heap block of
// its own spent more time in allocating and freeing them than in reading the page. The
// arena copies each text once into large blocks and hands out views that stay valid until
// the arena goes, so the items of one row share their CEST and description.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "core/text_ops.h"

namespace rolvane {

class TArenaDeTextos {
 public:
  TArenaDeTextos() = default;
  TArenaDeTextos(const TArenaDeTextos&) = delete;
  TArenaDeTextos& operator=(const TArenaDeTextos&) = delete;

  // A copy of `text` that lives as long as the arena. The empty text takes no room.
  TextView Guardar(TextView text) {
    if (text.empty())
      return TextView();
    if (resta_ < text.size())
      NovoBloco(text.size());
    char16_t* at = livre_;
    std::copy(text.begin(), text.end(), at);
    livre_ += text.size();
    resta_ -= text.size();
    return TextView(at, text.size());
  }

  // Takes over the blocks of `other`, whose views stay valid: they now live as long as this
  // arena. `other` is left empty.
  void Adotar(TArenaDeTextos& other) {
    // Room first, so that no block is moved unless all of them can be.
    blocos_.reserve(blocos_.size() + other.blocos_.size());
    for (auto& bloco : other.blocos_)
      blocos_.push_back(std::move(bloco));
    other.blocos_.clear();
    other.livre_ = nullptr;
    other.resta_ = 0;
  }

 private:
  // Blocks are left uninitialised: every unit handed out is written first.
  void NovoBloco(size_t needed) {
    constexpr size_t kBloco = size_t{1} << 17;  // units: 256 KiB
    const size_t size = needed > kBloco ? needed : kBloco;
    // Owned before the list grows, so a failed growth frees it.
    auto bloco = std::make_unique_for_overwrite<char16_t[]>(size);
    blocos_.push_back(std::move(bloco));
    livre_ = blocos_.back().get();
    resta_ = size;
  }

  std::vector<std::unique_ptr<char16_t[]>> blocos_;
  char16_t* livre_ = nullptr;
  size_t resta_ = 0;
};

}  // namespace rolvane
