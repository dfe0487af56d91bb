# vgx's painting: whole programs with a page to paint on, and the image
# decoders of the imaging core.
zx_fuzzer(vgx_paint_programs SOURCES ${CMAKE_CURRENT_LIST_DIR}/vgx_paint_programs.cc LINK vgx_static)
zx_fuzzer(vgx_image_decoders SOURCES ${CMAKE_CURRENT_LIST_DIR}/vgx_image_decoders.cc LINK vgx_gfx vgx_stream)
