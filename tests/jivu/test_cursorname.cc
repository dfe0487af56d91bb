// Cursor names map to the glyph indices that <X11/cursorfont.h> gives the
// same shapes, whatever their case; nothing else maps.
#include "harness.hh"

#include <gtest/gtest.h>

#include <X11/cursorfont.h>
#include <jivu/jivu.h>

#include <cctype>
#include <string>

namespace {

// Checks JivCursorNameToIndex against a table of names and glyph indices built from the cursor
// font header's own macros. One test looks up each name as written, in upper case and in lower
// case; the other passes near misses, overlong strings and a null pointer, which must give -1.
struct Shape {
  const char* name;
  int glyph;
};
// Makes the string and the XC_ constant from one token, so they cannot disagree: xterm becomes
// {"xterm", XC_xterm}.
#define JIV_SHAPE(n) {#n, XC_##n}
constexpr Shape kShapes[] = {
    JIV_SHAPE(X_cursor), JIV_SHAPE(arrow), JIV_SHAPE(based_arrow_down), JIV_SHAPE(based_arrow_up),
    JIV_SHAPE(boat), JIV_SHAPE(bogosity), JIV_SHAPE(bottom_left_corner),
    JIV_SHAPE(bottom_right_corner), JIV_SHAPE(bottom_side), JIV_SHAPE(bottom_tee),
    JIV_SHAPE(box_spiral), JIV_SHAPE(center_ptr), JIV_SHAPE(circle), JIV_SHAPE(clock),
    JIV_SHAPE(coffee_mug), JIV_SHAPE(cross), JIV_SHAPE(cross_reverse), JIV_SHAPE(crosshair),
    JIV_SHAPE(diamond_cross), JIV_SHAPE(dot), JIV_SHAPE(dotbox), JIV_SHAPE(double_arrow),
    JIV_SHAPE(draft_large), JIV_SHAPE(draft_small), JIV_SHAPE(draped_box), JIV_SHAPE(exchange),
    JIV_SHAPE(fleur), JIV_SHAPE(gobbler), JIV_SHAPE(gumby), JIV_SHAPE(hand1), JIV_SHAPE(hand2),
    JIV_SHAPE(heart), JIV_SHAPE(icon), JIV_SHAPE(iron_cross), JIV_SHAPE(left_ptr),
    JIV_SHAPE(left_side), JIV_SHAPE(left_tee), JIV_SHAPE(leftbutton), JIV_SHAPE(ll_angle),
    JIV_SHAPE(lr_angle), JIV_SHAPE(man), JIV_SHAPE(middlebutton), JIV_SHAPE(mouse),
    JIV_SHAPE(pencil), JIV_SHAPE(pirate), JIV_SHAPE(plus), JIV_SHAPE(question_arrow),
    JIV_SHAPE(right_ptr), JIV_SHAPE(right_side), JIV_SHAPE(right_tee), JIV_SHAPE(rightbutton),
    JIV_SHAPE(rtl_logo), JIV_SHAPE(sailboat), JIV_SHAPE(sb_down_arrow),
    JIV_SHAPE(sb_h_double_arrow), JIV_SHAPE(sb_left_arrow), JIV_SHAPE(sb_right_arrow),
    JIV_SHAPE(sb_up_arrow), JIV_SHAPE(sb_v_double_arrow), JIV_SHAPE(shuttle), JIV_SHAPE(sizing),
    JIV_SHAPE(spider), JIV_SHAPE(spraycan), JIV_SHAPE(star), JIV_SHAPE(target), JIV_SHAPE(tcross),
    JIV_SHAPE(top_left_arrow), JIV_SHAPE(top_left_corner), JIV_SHAPE(top_right_corner),
    JIV_SHAPE(top_side), JIV_SHAPE(top_tee), JIV_SHAPE(trek), JIV_SHAPE(ul_angle),
    JIV_SHAPE(umbrella), JIV_SHAPE(ur_angle), JIV_SHAPE(watch), JIV_SHAPE(xterm),
};
#undef JIV_SHAPE
// Each shape takes two glyphs in the cursor font, the shape and its mask, so names have even
// indices and number half the glyphs: 154 / 2 = 77. A row left out stops the build.
static_assert(sizeof kShapes / sizeof kShapes[0] == XC_num_glyphs / 2);

TEST(JivCursorName, EveryCursorFontShapeInAnyCase) {
  for (const Shape& s : kShapes) {
    std::string upper = s.name, lower = s.name;
    // The cast to unsigned char keeps the argument in the range toupper accepts, where plain char
    // is signed.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(JivCursorNameToIndex(s.name), s.glyph) << s.name;
    EXPECT_EQ(JivCursorNameToIndex(upper.c_str()), s.glyph) << upper;
    EXPECT_EQ(JivCursorNameToIndex(lower.c_str()), s.glyph) << lower;
  }
  // Literal numbers tie the result to fixed values, independent of the header's macros.
  EXPECT_EQ(JivCursorNameToIndex("XTerm"), 152);
  EXPECT_EQ(JivCursorNameToIndex("hand2"), 60);
}

TEST(JivCursorName, UnknownAndOverlongNamesGiveMinusOne) {
  // 17 characters plus 22 make 39, and below 5 plus 35 make 40. Both begin with a valid name, so a
  // lookup that matched only the prefix would fail here.
  const std::string long39 = "sb_h_double_arrow" + std::string(22, '_');
  const std::string long40 = "xterm" + std::string(35, ' ');
  const std::string long200(200, 'X');
  // The other names miss by little: a space at either end, a hyphen for the underscore, a byte
  // outside ASCII, or the macro's XC_ prefix.
  for (const char* name : {"", "nosuch", "xterm ", " xterm", "x-cursor", "xterm\xC0",
                           "XC_xterm", long39.c_str(), long40.c_str(), long200.c_str()})
    EXPECT_EQ(JivCursorNameToIndex(name), -1) << '"' << name << '"';
  EXPECT_EQ(JivCursorNameToIndex(nullptr), -1);
}

}  // namespace
