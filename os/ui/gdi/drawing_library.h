// The drawing libraries: cairo, and pango over its fontconfig and FreeType
// back end, with GObject beneath. They are opened when the first thing is
// drawn or measured (see os/host_library.h), so that a run without a
// screen neither maps nor relocates them and the libraries they need.
//
// The drawing layer calls them through drawing(): drawing().cairo_fill(cr).
#pragma once

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <pango/pangocairo.h>
#include <pango/pangofc-font.h>
#include <pango/pangofc-fontmap.h>

// Every function of theirs that the drawing layer calls.
#define ZET_DRAWING_FUNCTIONS(X)                                                                                      \
  X(cairo_arc) X(cairo_clip) X(cairo_close_path) X(cairo_create) X(cairo_destroy) X(cairo_fill)                       \
  X(cairo_fill_preserve) X(cairo_font_options_create) X(cairo_font_options_destroy)                                   \
  X(cairo_font_options_set_antialias) X(cairo_font_options_set_hint_metrics) X(cairo_font_options_set_hint_style)     \
  X(cairo_identity_matrix) X(cairo_image_surface_create) X(cairo_image_surface_create_for_data)                       \
  X(cairo_image_surface_get_data) X(cairo_image_surface_get_format) X(cairo_image_surface_get_height)                 \
  X(cairo_image_surface_get_stride) X(cairo_image_surface_get_width) X(cairo_line_to) X(cairo_move_to)                \
  X(cairo_new_path) X(cairo_new_sub_path) X(cairo_pattern_create_for_surface) X(cairo_pattern_destroy)                \
  X(cairo_pattern_set_extend) X(cairo_pattern_set_filter) X(cairo_rectangle) X(cairo_region_contains_point)           \
  X(cairo_region_copy) X(cairo_region_create) X(cairo_region_create_rectangle) X(cairo_region_destroy)                \
  X(cairo_region_get_extents) X(cairo_region_get_rectangle) X(cairo_region_intersect)                                 \
  X(cairo_region_intersect_rectangle) X(cairo_region_is_empty) X(cairo_region_num_rectangles)                         \
  X(cairo_region_subtract) X(cairo_region_subtract_rectangle) X(cairo_region_translate) X(cairo_region_union)         \
  X(cairo_region_union_rectangle) X(cairo_region_xor) X(cairo_reset_clip) X(cairo_restore) X(cairo_save)              \
  X(cairo_scale) X(cairo_set_antialias) X(cairo_set_dash) X(cairo_set_fill_rule) X(cairo_set_line_cap)                \
  X(cairo_set_line_width) X(cairo_set_source) X(cairo_set_source_rgb) X(cairo_stroke) X(cairo_stroke_preserve)        \
  X(cairo_surface_destroy) X(cairo_surface_flush) X(cairo_surface_mark_dirty) X(cairo_surface_status)                 \
  X(cairo_translate)                                                                                                  \
  X(pango_attr_fallback_new) X(pango_attr_list_insert) X(pango_attr_list_new) X(pango_attr_list_unref)                \
  X(pango_attr_strikethrough_new) X(pango_attr_underline_new) X(pango_cairo_context_set_font_options)                 \
  X(pango_cairo_font_map_new_for_font_type) X(pango_cairo_show_layout) X(pango_context_get_metrics)                   \
  X(pango_context_set_round_glyph_positions) X(pango_fc_font_get_type) X(pango_fc_font_map_set_config)                \
  X(pango_font_description_free) X(pango_font_description_get_size) X(pango_font_description_new)                     \
  X(pango_font_description_set_absolute_size) X(pango_font_description_set_family)                                    \
  X(pango_font_description_set_style) X(pango_font_description_set_weight) X(pango_font_map_create_context)           \
  X(pango_font_map_load_font) X(pango_font_metrics_get_approximate_char_width)                                        \
  X(pango_font_metrics_get_approximate_digit_width) X(pango_font_metrics_get_ascent)                                  \
  X(pango_font_metrics_get_descent) X(pango_font_metrics_unref) X(pango_layout_get_baseline)                          \
  X(pango_layout_get_line_readonly) X(pango_layout_get_lines_readonly) X(pango_layout_get_pixel_extents)              \
  X(pango_layout_line_index_to_x) X(pango_layout_new) X(pango_layout_set_attributes)                                  \
  X(pango_layout_set_font_description) X(pango_layout_set_single_paragraph_mode) X(pango_layout_set_tabs)             \
  X(pango_layout_set_text) X(pango_layout_set_width) X(pango_layout_set_wrap) X(pango_tab_array_free)                 \
  X(pango_tab_array_new_with_positions)                                                                               \
  X(FcConfigBuildFonts) X(FcConfigCreate) X(FcConfigParseAndLoadFromMemory) X(FcPatternGetInteger)                    \
  X(FcPatternGetString)                                                                                               \
  X(FT_Done_Face) X(FT_Done_FreeType) X(FT_Init_FreeType) X(FT_Load_Sfnt_Table) X(FT_New_Face)                        \
  X(g_object_get) X(g_object_unref) X(g_type_check_instance_is_a)

namespace zet::os {

// A table with one function pointer per entry in ZET_DRAWING_FUNCTIONS, each named like the
// function it stands for. To use another library function, add it to that list: the member here
// and the lookup in load() both come from it, and a call to an unlisted function through drawing()
// does not compile. Each entry is also a requirement, since load() ends the program if even one
// name cannot be bound. Callers get the table as a const reference after binding, so they need not
// test its pointers for null.
struct DrawingLibrary {
// For cairo_fill this becomes decltype(&::cairo_fill) cairo_fill = nullptr; so the pointer has
// exactly the type declared in cairo's header, and wrong arguments are caught when compiling. The
// leading :: picks the global function, not the member of the same name being declared. decltype
// only asks for the type and never evaluates the address, so the table itself creates no link-time
// need for the libraries. The semicolon belongs to the macro because the list puts nothing between
// its entries.
#define ZET_DRAWING_MEMBER(name) decltype(&::name) name = nullptr;
  // The list takes a macro as its argument and applies it to each name, here to declare members.
  // load() passes a different macro over the same list, which turns the name into a string as
  // well: the member cairo_fill is bound to the symbol "cairo_fill". An entry must therefore be
  // spelled exactly as the library exports it. The order of entries does not matter to callers,
  // who reach the members by name.
  ZET_DRAWING_FUNCTIONS(ZET_DRAWING_MEMBER)
#undef ZET_DRAWING_MEMBER
};

// The functions, bound on the first call. Without the libraries nothing
// can be drawn: the program ends there, saying what the loader reported.
const DrawingLibrary& drawing();

}  // namespace zet::os
