// A bound on the memory a step may fill with new items. Every item copies its row's CEST
// and description, so a crafted page (a long description with thousands of NCM lines, or a
// wide range) would otherwise multiply into more memory than the machine has. The real
// table makes a few megabytes of items.
#pragma once

#include <cstdint>
#include <memory>

#include "core/items.h"

namespace rolvane {

class TOrcamentoItens {
 public:
  explicit TOrcamentoItens(int64_t limiteBytes) : limite_(limiteBytes) {}

  // Charges `itens` new items, each with its own copy of `textosCopiados` code units,
  // sharing `caracteresNCM` code units of NCM texts; false once over the limit.
  bool Cobrar(size_t itens, size_t textosCopiados, size_t caracteresNCM) {
    constexpr int64_t kPorItem = sizeof(TRolvane) + sizeof(std::unique_ptr<TRolvane>) + 32;
    usados_ += static_cast<int64_t>(itens) * (kPorItem + static_cast<int64_t>(textosCopiados) * 2) +
               static_cast<int64_t>(caracteresNCM) * 2;
    return usados_ <= limite_;
  }
  int64_t Usados() const { return usados_; }
  int64_t Limite() const { return limite_; }
  int64_t LimiteMiB() const { return limite_ >> 20; }

 private:
  int64_t limite_;
  int64_t usados_ = 0;
};

}  // namespace rolvane
