// Tag numbers, their names and the tag-set tables of the tree builder.
#pragma once

#include <array>
#include <cstdint>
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
