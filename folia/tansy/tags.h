// Tag numbers, their names and the tag-set tables of the tree builder.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "folia/tansy/html_parse.h"

namespace folia::tansy {

enum Tag : std::uint32_t {
  T_html, T_head, T_title, T_base, T_link, T_meta, T_style, T_script, T_noscript, T_template,
  T_body, T_article, T_section, T_nav, T_aside, T_h1, T_h2, T_h3, T_h4, T_h5, T_h6, T_hgroup,
  T_header, T_footer, T_address, T_p, T_hr, T_pre, T_blockquote, T_ol, T_ul, T_li, T_dl, T_dt,
  T_dd, T_figure, T_figcaption, T_main, T_div, T_a, T_em, T_strong, T_small, T_s, T_cite, T_q,
  T_dfn, T_abbr, T_data, T_time, T_code, T_var, T_samp, T_kbd, T_sub, T_sup, T_i, T_b, T_u,
  T_mark, T_ruby, T_rt, T_rp, T_bdi, T_bdo, T_span, T_br, T_wbr, T_ins, T_del, T_image, T_img,
  T_picture, T_iframe, T_embed, T_object, T_param, T_video, T_audio, T_source, T_track,
  T_canvas, T_map, T_area, T_math, T_mi, T_mo, T_mn, T_ms, T_mtext, T_mglyph, T_malignmark,
  T_annotation_xml, T_svg, T_foreignobject, T_desc, T_table, T_caption, T_colgroup, T_col,
  T_tbody, T_thead, T_tfoot, T_tr, T_td, T_th, T_form, T_fieldset, T_legend, T_label, T_input,
  T_button, T_select, T_datalist, T_optgroup, T_option, T_textarea, T_keygen, T_output,
  T_progress, T_meter, T_details, T_summary, T_menu, T_menuitem, T_applet, T_acronym,
  T_bgsound, T_dir, T_frame, T_frameset, T_noframes, T_isindex, T_listing, T_xmp, T_nextid,
  T_noembed, T_plaintext, T_rb, T_strike, T_basefont, T_big, T_blink, T_center, T_font,
  T_marquee, T_multicol, T_nobr, T_spacer, T_dialog, T_search, T_tt, T_rtc,
};
static_assert(T_rtc == 152);

// The name of a known tag (lower case); empty for 153 and above.
std::string_view tag_name(std::uint32_t tag);
// Whole-name lookup, ASCII case-insensitive; 153 for an unknown name.
std::uint32_t tag_lookup(std::string_view name);

// A-Z to a-z in each byte of the word; other bytes, those beyond ASCII
// included, stay.
constexpr std::uint64_t fold_word(std::uint64_t x) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  const std::uint64_t low7 = x & ~kHigh;
  const std::uint64_t from_a = low7 + kOnes * (0x80 - 'A');      // high bit: byte >= 'A'
  const std::uint64_t past_z = low7 + kOnes * (0x80 - 'Z' - 1);  // high bit: byte > 'Z'
  const std::uint64_t upper = (from_a ^ past_z) & ~x & kHigh;
  return x | (upper >> 2);
}

// Each byte with A-Z folded to a-z.
inline constexpr std::array<char, 256> kAsciiLower = [] {
  std::array<char, 256> l{};
  for (int b = 0; b < 256; ++b) l[static_cast<std::size_t>(b)] = static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
  return l;
}();

// Copies n bytes with A-Z folded to a-z, by word loads and stores that may
// overlap (folding twice is folding once). `to` and `from` may be the same.
inline void fold_ascii_copy(char* to, const char* from, std::size_t n) {
  if (n >= 8) {
    std::uint64_t w;
    for (std::size_t i = 0; i + 8 < n; i += 8) {
      std::memcpy(&w, from + i, 8);
      w = fold_word(w);
      std::memcpy(to + i, &w, 8);
    }
    std::memcpy(&w, from + n - 8, 8);
    w = fold_word(w);
    std::memcpy(to + n - 8, &w, 8);
  } else if (n >= 4) {
    std::uint32_t a, b;
    std::memcpy(&a, from, 4);
    std::memcpy(&b, from + n - 4, 4);
    a = static_cast<std::uint32_t>(fold_word(a));
    b = static_cast<std::uint32_t>(fold_word(b));
    std::memcpy(to, &a, 4);
    std::memcpy(to + n - 4, &b, 4);
  } else {
    for (std::size_t i = 0; i < n; ++i) to[i] = kAsciiLower[static_cast<unsigned char>(from[i])];
  }
}

// Namespace bits of a tag-set byte.
inline constexpr std::uint8_t kBitHtml = 1, kBitSvg = 2, kBitMath = 4;

// One byte per tag number 0..153, a bit per namespace.
struct TagSet {
  std::array<std::uint8_t, 154> bits{};
  constexpr TagSet() = default;
  constexpr TagSet(std::initializer_list<std::uint32_t> html) {
    for (auto t : html) bits[t] |= kBitHtml;
  }
  constexpr TagSet with(std::initializer_list<std::uint32_t> tags, std::uint8_t bit) const {
    TagSet s = *this;
    for (auto t : tags) s.bits[t] |= bit;
    return s;
  }
  constexpr TagSet plus(const TagSet& other) const {
    TagSet s = *this;
    for (std::size_t i = 0; i < bits.size(); ++i) s.bits[i] |= other.bits[i];
    return s;
  }
  // An element of the namespace with the tag.
  constexpr bool has(std::uint32_t tag, std::uint32_t ns) const {
    return tag < bits.size() && ns < 3 && (bits[tag] & (1u << ns)) != 0;
  }
  // A token's tag: any bit.
  constexpr bool has_token(std::uint32_t tag) const { return tag < bits.size() && bits[tag] != 0; }
};

}  // namespace folia::tansy
