/*
 * Answers whether a byte is a protocol kind and what that kind is called, using two 256-entry
 * tables filled from VARNO_KINDS at compile time, so any byte is a valid index and a lookup needs
 * no search.
 */
#include "protocol/kinds.hpp"

#include <array>

namespace varno_protocol {
namespace {

struct KindTable {
  std::array<bool, 256> known{};
  std::array<std::string_view, 256> names{};
};

constexpr KindTable make_table() {
  KindTable table;
#define VARNO_KIND_ENTRY(name, code) \
  table.known[code] = true;          \
  table.names[code] = #name;
  VARNO_KINDS(VARNO_KIND_ENTRY)
#undef VARNO_KIND_ENTRY
  return table;
}

constexpr KindTable kTable = make_table();

}  // namespace

std::optional<Kinds> kind_from_byte(std::uint8_t byte) {
  if (!kTable.known[byte]) return std::nullopt;
  return static_cast<Kinds>(byte);
}

std::string_view to_string(Kinds kind) { return kTable.names[to_byte(kind)]; }

}  // namespace varno_protocol
