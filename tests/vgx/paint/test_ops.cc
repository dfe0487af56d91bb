// The graphics operators without a drawable: what they leave on the stack
// and in the graphics state, and the errors they raise, as PostScript
// programs printing their results.
#include <gtest/gtest.h>

#include <string>

#include "harness.hh"
#include "paint_testing.hh"

namespace {

struct Case {
  const char* program;
  const char* printed;
};

// Programs whose output says it all.
constexpr Case kCases[] = {
  // The CTM and its operators.
  {"matrix currentmatrix ==", "[1.0 0.0 0.0 1.0 0.0 0.0]\n"},
  {"10 20 translate 2 3 scale 1 1 transform exch = =", "12.0\n23.0\n"},
  {"90 rotate 1 0 transform exch = =", "0.0\n1.0\n"},
  {"2 2 scale 4 6 dtransform exch = = 4 6 itransform exch = =", "8.0\n12.0\n2.0\n3.0\n"},
  {"[2 0 0 4 10 20] matrix invertmatrix ==", "[0.5 -0.0 -0.0 0.25 -5.0 -5.0]\n"},
  {"[1 0 0 1 5 5] [2 0 0 2 0 0] matrix concatmatrix ==", "[2.0 0.0 0.0 2.0 10.0 10.0]\n"},
  {"3 4 matrix translate ==", "[1.0 0.0 0.0 1.0 3.0 4.0]\n"},
  {"5 5 scale initmatrix matrix currentmatrix ==", "[1.0 0.0 0.0 1.0 0.0 0.0]\n"},
  {"gsave 3 3 scale grestore 1 1 transform exch = =", "1.0\n1.0\n"},
  // Line parameters come back as set; gsave keeps them.
  {"3 setlinewidth 1 setlinecap 2 setlinejoin 4 setmiterlimit [2 1] 0.5 setdash "
   "currentlinewidth = currentlinecap = currentlinejoin = currentmiterlimit = currentdash = ==",
   "3.0\n1\n2\n4.0\n0.5\n[2.0 1.0]\n"},
  // Colours in one space, read back in another.
  {"0.25 setgray currentrgbcolor 3 array astore ==", "[0.25 0.25 0.25]\n"},
  {"1 0 0 setrgbcolor currentcmykcolor 4 array astore ==", "[0.0 1.0 1.0 0.0]\n"},
  {"0 0 0 1 setcmykcolor currentgray =", "0.0\n"},
  {"0.5 1 1 sethsbcolor currentrgbcolor 3 array astore ==", "[0.0 1.0 1.0]\n"},
  {"/DeviceRGB setcolorspace currentcolor 3 array astore == currentcolorspace ==",
   "[0.0 0.0 0.0]\n[/DeviceRGB]\n"},
  {"[/Indexed /DeviceRGB 1 <ff0000 00ff00>] setcolorspace 1 setcolor currentrgbcolor 3 array astore ==",
   "[0.0 1.0 0.0]\n"},
  {"[/Separation /Spot /DeviceGray {1 exch sub}] setcolorspace 0.25 setcolor currentgray =", "0.75\n"},
  {"{1 exch sub} settransfer currenttransfer ==", "{1 exch sub}\n"},
  // Paths in user space.
  {"2 2 scale 1 1 moveto 3 0 rlineto currentpoint exch = =", "4.0\n1.0\n"},
  {"10 10 moveto 20 30 lineto 5 15 lineto pathbbox 4 array astore ==", "[5.0 10.0 20.0 30.0]\n"},
  {"0 0 moveto 10 0 lineto closepath {(m) print} {(l) print} {(c) print} {(z) print} pathforall",
   "mlz"},
  {"0 0 moveto 10 0 10 10 0 10 curveto flattenpath 0 {pop pop 1 add} {pop pop 1 add} {} {} "
   "pathforall 4 gt =", "true\n"},
  {"0 0 10 0 90 arc currentpoint exch round = round =", "0.0\n10.0\n"},
  {"0 0 moveto 10 0 10 10 5 arcto 4 array astore ==", "[5.0 0.0 10.0 5.0]\n"},
  {"newpath 0 0 moveto 10 0 lineto 10 10 lineto reversepath {exch = =} {exch = =} {} {} pathforall",
   "10.0\n10.0\n10.0\n0.0\n0.0\n0.0\n"},
  {"0 0 moveto 10 0 lineto 4 setlinewidth strokepath pathbbox 4 array astore ==",
   "[0.0 -2.0 10.0 2.0]\n"},
  // Without a drawable the clip is a letter page.
  {"clippath pathbbox 4 array astore == 10 10 100 100 rectclip clippath pathbbox 4 array astore ==",
   "[0.0 0.0 612.0 792.0]\n[10.0 10.0 110.0 110.0]\n"},
  // User paths and hit tests.
  {"7 2 {0 0 10 10 setbbox 0 0 moveto 10 0 lineto 10 10 lineto closepath} inufill = "
   "2 7 {0 0 10 10 setbbox 0 0 moveto 10 0 lineto 10 10 lineto closepath} inueofill =",
   "true\nfalse\n"},
  {"5 2 [<9520000a 00000000 000a000a 00000000 000a0000 000a000a> <000103030a>] inufill = "
   "{4 1 6 3 setbbox 5 2 1 0 360 arc} "
   "[<9520000a 00000000 000a000a 00000000 000a0000 000a000a> <000103030a>] inufill =",
   "true\ntrue\n"},
  {"0 0 moveto 10 0 lineto 10 10 lineto closepath 5 1 infill = 1 5 infill = 10 5 instroke =",
   "true\nfalse\ntrue\n"},
  {"false upath ==", "{0.0 0.0 0.0 0.0 setbbox}\n"},
  // Fonts: metrics of the stand-ins for the standard names.
  {"/Helvetica findfont 12 scalefont setfont (Hello) stringwidth exch = =", "27.336\n0.0\n"},
  {"/Times-Roman 10 selectfont 0 0 moveto (AB) show currentpoint exch = =", "13.89\n0.0\n"},
  {"/Courier findfont [10 0 0 10 0 0] makefont setfont (abc) stringwidth pop =", "18.0\n"},
  {"(Helvetica) findfont /FontName get ==", "/Helvetica\n"},
  {"/Helvetica findfont /FontMatrix get 0 get 1000 mul round =", "1.0\n"},
  {"/Helvetica findfont 10 scalefont setfont 0 0 moveto (l) false charpath pathbbox "
   "exch 2 index sub 0 gt = exch sub 0 gt = pop", "true\ntrue\n"},
  {"/Helvetica findfont 10 scalefont setfont 0 0 moveto {pop pop pop} (ab) cshow "
   "currentpoint exch = =", "0.0\n0.0\n"},
  {"/Helvetica findfont 10 scalefont setfont 0 0 moveto (ab) [5 6] xshow currentpoint exch = =",
   "11.0\n0.0\n"},
  {"/Helvetica findfont 10 scalefont setfont 0 0 moveto 1 2 (ab) ashow currentpoint exch = =",
   "13.12\n4.0\n"},
  // Metrics replace the widths of the glyphs they name.
  {"/Helvetica findfont dup length 1 add dict copy dup /Metrics << /a 1000 /b [0 0 500 250] >> put "
   "/H2 exch definefont 10 scalefont setfont (ab) stringwidth exch = = (c) stringwidth pop =",
   "15.0\n2.5\n5.0\n"},
  // A Type 3 font: its widths from setcharwidth, through the font matrix.
  {"/Boxes 8 dict dup begin /FontType 3 def /FontMatrix [0.01 0 0 0.01 0 0] def "
   "/FontBBox [0 0 100 100] def /Encoding 256 array def 0 1 255 {Encoding exch /box put} for "
   "/BuildGlyph {pop pop 60 0 setcharwidth 0 0 50 50 rectfill} def end definefont "
   "10 scalefont setfont (xyz) stringwidth exch = =", "18.0\n0.0\n"},
  // setpattern puts the Pattern space in place, with the space before it
  // for an uncoloured pattern.
  {"/DeviceRGB setcolorspace 0.5 0 1 << /PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 1 1] "
   "/XStep 1 /YStep 1 /PaintProc {pop} >> matrix makepattern setpattern currentcolorspace ==",
   "[/Pattern /DeviceRGB]\n"},
  // Page device and printer settings are kept.
  {"<< /PageSize [300 400] >> setpagedevice currentpagedevice /PageSize get ==", "[300 400]\n"},
  // The resolution and the page offset make the default matrix, which
  // initgraphics, initmatrix and showpage go back to.
  {"<< /HWResolution [144 144] /PageOffset [-10 -20] >> setpagedevice matrix defaultmatrix == "
   "3 3 scale initgraphics matrix currentmatrix == 5 5 translate initmatrix matrix currentmatrix == "
   "2 2 scale showpage matrix currentmatrix ==",
   "[2.0 0.0 0.0 2.0 -20.0 -40.0]\n[2.0 0.0 0.0 2.0 -20.0 -40.0]\n[2.0 0.0 0.0 2.0 -20.0 -40.0]\n"
   "[2.0 0.0 0.0 2.0 -20.0 -40.0]\n"},
  // setpagedevice leaves the current matrix; initgraphics takes the new
  // default.
  {"4 4 scale << /HWResolution [36 72] >> setpagedevice matrix currentmatrix == "
   "initgraphics matrix currentmatrix ==",
   "[4.0 0.0 0.0 4.0 0.0 0.0]\n[0.5 0.0 0.0 1.0 0.0 0.0]\n"},
  // showpage and copypage: EndPage with the pages shown so far and the
  // reason, BeginPage with the count after; the font stays.
  {"<< /EndPage { (end ) print exch 9 string cvs print ( ) print = true } /BeginPage { (begin ) print = } >> "
   "setpagedevice /Helvetica findfont 10 scalefont setfont showpage copypage showpage "
   "currentfont /FontName get == count =",
   "end 0 0\nbegin 1\nend 1 1\nbegin 1\nend 1 0\nbegin 2\n/Helvetica\n0\n"},
  {"currentpagedevice dup /EndPage get == /BeginPage get ==", "{--exch-- --pop-- 2 --ne--}\n{--pop--}\n"},
  {"<< /EndPage null /BeginPage /pop load >> setpagedevice showpage count =", "0\n"},
  {"true setoverprint currentoverprint = 0.5 setsmoothness currentsmoothness =", "true\n0.5\n"},
};

TEST(GraphicsOps, Programs) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.program);
    vgx::test::Session run;
    EXPECT_EQ(run(c.program), c.printed);
    EXPECT_EQ(run.TakeErrors(), "");
  }
}

struct ErrorCase {
  const char* program;
  const char* error;  // name and command
};

constexpr ErrorCase kErrors[] = {
  {"10 10 lineto", "nocurrentpoint --lineto--\n"},
  {"currentpoint", "nocurrentpoint --currentpoint--\n"},
  {"[0 0 0 0 0 0] matrix invertmatrix", "undefinedresult --invertmatrix--\n"},
  {"-1 setlinecap", "rangecheck --setlinecap--\n"},
  {"0.5 setmiterlimit", "rangecheck --setmiterlimit--\n"},
  {"[0 0] 0 setdash", "rangecheck --setdash--\n"},
  {"[1 2 3] setmatrix", "rangecheck --setmatrix--\n"},
  {"(x) show", "nocurrentpoint --show--\n"},
  {"/NoSuchSpace setcolorspace", "undefined --setcolorspace--\n"},
  {"<< /FontType 3 /FontMatrix [1 0 0 1 0 0] >> /F exch definefont", "invalidfont --definefont--\n"},
  {"{0 0 moveto} ufill", "typecheck --ufill--\n"},
  {"{0 0 1 1 setbbox 5 5 moveto} ufill", "rangecheck --ufill--\n"},
  {"<< /HWResolution [0 72] >> setpagedevice", "rangecheck --setpagedevice--\n"},
  {"<< /PageOffset [0] >> setpagedevice", "typecheck --setpagedevice--\n"},
  {"<< /EndPage { pop pop 1 } >> setpagedevice showpage", "typecheck --showpage--\n"},
  {"<< /ImageType 1 /Width 1 /Height 1 /BitsPerComponent 3 /ImageMatrix [1 0 0 1 0 0] "
   "/Decode [0 1] /DataSource <00> >> image", "rangecheck --image--\n"},
};

TEST(GraphicsOps, Errors) {
  for (const ErrorCase& c : kErrors) {
    SCOPED_TRACE(c.program);
    vgx::test::Session run;
    run(c.program);
    EXPECT_EQ(run.TakeErrors(), c.error);
  }
}

TEST(GraphicsOps, UnknownFontFallsBackWithAWarning) {
  vgx::test::Session run;
  EXPECT_EQ(run("/NoSuchFont-Bold findfont 10 scalefont setfont (ab) stringwidth pop ="), "12.0\n");
  EXPECT_NE(run.TakeWarnings().find("NoSuchFont-Bold"), std::string::npos);
  EXPECT_EQ(run.TakeErrors(), "");
}

// Procedures run from inside operators leave nothing behind, and an error
// inside one is raised by the operator.
TEST(GraphicsOps, ProceduresRunFromOperators) {
  vgx::test::Session run;
  EXPECT_EQ(run("1 2 {dup mul} settransfer count = pop pop"), "2\n");
  EXPECT_EQ(run("{nosuchname} settransfer"), "");
  EXPECT_EQ(run.TakeErrors(), "undefined --settransfer--\n");
  EXPECT_EQ(run("count ="), "1\n");  // the operand of settransfer, as it was
}

}  // namespace
