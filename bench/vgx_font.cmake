# vgx's fonts: outline extraction through FreeType, the Type 1 charstring
# interpreter, eexec decryption and glyph cache hits, on the TeX Gyre and
# DejaVu fonts.
zx_bench(vgx_font_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/vgx_font_bench.cc LINK vgx_font vgx_stream krims_static)
