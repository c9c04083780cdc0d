// Module plugid: which plug-in of Pro Tools' list a REAPER plug-in is.
//
// A REAPER plug-in arrives as its project section (name "VST", "CLAP", "AU", "JS" ..., the
// display name and identity tokens, the state lines). Its Pro Tools maker and product codes are
// found by its identity codes or its names against the type list, or, for a VST plug-in the list
// does not hold, guessed from its identity token and vendor with types inferred from the maker's
// other plug-ins. Every answer is a PlugMatch whose note says how, or why not, in the exact
// lower-case clause the plug-ins element shows the user. Guessed identities' notes begin
// "GUESSED by ".
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plugins/ptx_plugdata.h"
#include "runtime/ptx_rppsection.h"

namespace korrin {

struct PlugLibrary;

// The result of every identifying operation.
struct PlugMatch {
  bool is_found = false;
  std::string maker;
  std::string product;
  std::string note;

  static PlugMatch found(std::string maker, std::string product, std::string note) {
    return PlugMatch{true, std::move(maker), std::move(product), std::move(note)};
  }
  static PlugMatch none(std::string reason) { return PlugMatch{false, {}, {}, std::move(reason)}; }
};

// A product's codes: ordered by maker code, then product code, byte-wise.
using PlugCodes = std::pair<std::string, std::string>;

// Three lookups over a type list: by normalised type name (types of plug-in type 3 with a
// non-empty name), by product code, and every product by its codes.
struct PlugIndex {
  std::map<std::string, std::set<PlugCodes>> by_name;
  std::map<std::string, std::set<PlugCodes>> by_product;
  std::set<PlugCodes> all;

  static PlugIndex build(const PlugTypeList& list);
};

// The reading of an identity token by the framework table.
struct FrameworkCodes {
  std::string framework;
  std::string kind;
  bool maker_valid = false;
  bool product_valid = false;
  bool has_kind = false;
  std::string maker;
  std::string product;
};

namespace plugid {

// Names.
std::string strip_kind(std::string_view name);
std::string normalise_name(std::string_view text);
std::pair<std::string, std::string> split_maker(std::string_view name);
std::set<std::string> name_words(std::string_view text);
std::string parse_name(std::string_view name);
std::vector<std::uint32_t> utf8_codepoints(std::string_view text);

// Identity tokens.
bool split_identity_token(std::string_view token, char open, char close, std::string& digits,
                          std::string& hex);
// Whether the token names a product of the index; then its codes and the reading's kind.
bool identity_codes(const PlugIndex& index, std::string_view token, std::string& maker,
                    std::string& product, std::string& kind);
bool framework_codes(std::string_view token, FrameworkCodes& codes);
// The 16 class-id bytes a framework of that table gives a plug-in of the maker and product
// codes (4 bytes each): its fixed bytes with the codes in their places. Empty for a framework
// the table does not name, one whose layout places no maker or product code, or codes of
// another length.
std::string framework_class_bytes(std::string_view framework, std::string_view maker,
                                  std::string_view product);
// Whether the token is the VST3 identity morvent makes up for an insert it cannot name: its
// number is the 32-bit FNV-1a hash of the insert's 8-byte signature (odd), its class id that
// signature's bytes followed by hex digits drawn from the hash. Then `signature` is those 8
// bytes. Such an identity is no plug-in's own.
bool made_up_identity(std::string_view token, std::string& signature);

// Matching against the list.
std::vector<std::string> match_keys(std::string_view name);
PlugMatch match(const PlugIndex& index, const PlugTypeList& list, std::string_view name,
                std::string_view token);
PlugMatch match_by_name(const PlugTypeList& list, std::string_view name, std::string_view token);
enum class Commonest { sidechain, gestalt41 };
std::int64_t commonest_value(const PlugTypeList& list, std::string_view maker, Commonest which,
                             std::int64_t fallback);
std::vector<std::pair<std::string, std::uint32_t>> sort_by_count(
    std::vector<std::pair<std::string, std::uint32_t>> list);

// Identification front.
std::string identify(PlugLibrary& lib, const RppSection& section);
std::string vst2_codes(const PlugLibrary& lib, const RppSection& section);
PlugMatch match_clap(const PlugLibrary& lib, const RppSection& section);

// Full identification and guesses.
using MakersList = std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::uint32_t>>>>;
// The first argument token of the identity form (digits, "<" or "{", hex digits, ">" or "}").
std::string identity_token(const RppSection& section);
PlugMatch identify_full(PlugLibrary& lib, const RppSection& section);
PlugMatch codes_of_identity(const PlugTypeList& list, const MakersList& makers,
                            std::string_view name, std::string_view token);
bool vendor_match(const MakersList& makers, std::string_view vendor, std::string& maker,
                  std::string& note);
PlugMatch guess_types(PlugTypeList& list, const PlugMatch& guess, std::string_view name,
                      std::string_view token, std::string_view state);
std::string juce_type_code(std::int64_t inputs, std::int64_t outputs, bool instrument);
std::string dplug_type_code(std::string_view product, std::int64_t inputs, std::int64_t outputs);

}  // namespace plugid
}  // namespace korrin
