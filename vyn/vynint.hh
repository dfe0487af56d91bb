// Internal declarations shared by the modules of Vyn.
//
// Everything here is private to the library: hidden in the shared object,
// reachable by the tests through the static library.  The records are the
// display record (vyndpy), the font-file table and font objects
// (vynfreetype) and the glyph records (vynglyphs); the process-wide state
// lives in the one `vyn::globals` record below, so a reader sees all of it.
#ifndef VYN_VYNINT_HH
#define VYN_VYNINT_HH

#include <vyn/vyn.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/Xmd.h>
#include <X11/extensions/Xrender.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstddef>
#include <cstdint>

#include "zx_debug.hh"
#include "zx_memory.hh"

// A drawing surface (the public header names it without its fields).
struct _VynDraw {
  Display* display;
  int screen;
  unsigned bitsPerPixel;  // 0 until asked for
  unsigned depth;         // 0 until asked for
  Drawable drawable;
  Visual* visual;     // null for bitmaps and alpha surfaces
  Colormap colormap;  // 0 for bitmaps and alpha surfaces
  Region clip;        // private copy, or null
  int subwindowMode;
  Picture picture;  // 0 until first needed
  GC gc;            // null until first needed
  int imageFallback;  // draws left before a direct image read is tried again
};

namespace vyn {

// ---- Debug flags, memory statistics, byte order (vyndbg, vynswap) -------

// The bits of VYN_DEBUG.
enum : int {
  kDbgOpen = 1,      // font-opening front ends
  kDbgMatch = 2,     // pattern stages of matching
  kDbgDisplay = 4,   // display record creation
  kDbgDraw = 8,      // strings drawn
  kDbgFiles = 16,    // font-file table
  kDbgGlyph = 32,    // face sizes and per-glyph rasterisation
  kDbgGlyphV = 64,   // glyph images as text art (with 32)
  kDbgCache = 128,   // glyph and font memory management
  kDbgCacheV = 256,  // every glyph cached or uncached
  kDbgMemory = 512,  // memory statistics
};

// The kinds of the memory statistics.
enum : int { kMemDraw = 0, kMemFont = 1, kMemFile = 2, kMemGlyph = 3, kMemKinds = 4 };

// One row of the statistics table.
using MemRow = zx::MemRow;

constexpr int kVersion = 20000;

int VynDebug();
void VynMemAlloc(int kind, int size);
void VynMemFree(int kind, int size);
void VynMemReport();

int VynNativeByteOrder();
void VynSwapCARD32(CARD32* data, int n);
void VynSwapCARD16(CARD16* data, int n);
void VynSwapCARD24(CARD8* data, int width, int height);
void VynSwapImage(XImage* image);

// The library's allocator: every heap block of Vyn goes through these so
// that tests can make them fail; they never throw.
void* Malloc(std::size_t size);
void Free(void* p);
// Test support: make the n-th following allocation fail (n >= 1); with
// sticky, every allocation after it fails too.  n = 0 turns injection off.
void TestFailAllocation(long n, bool sticky = false);

// The random source of every eviction choice.  It is the library's own, so
// that evicting glyphs or fonts never disturbs a program's rand() sequence.
unsigned Random();
void SeedRandom(unsigned seed);

// ---- Records ------------------------------------------------------------

struct VynFontRec;
struct VynFtFile;

// One cached solid-colour source picture of a display.
struct VynSource {
  XRenderColor color;
  int screen;  // -1 when the entry is free
  Picture picture;
};

constexpr int kNumSources = 16;
constexpr int kFontBuckets = 127;

// Everything the library knows about one display.
struct VynDisplayInfo {
  VynDisplayInfo* next;
  Display* display;
  XExtCodes* extCodes;
  ZtPattern* defaults;
  ZtBool hasRender;
  VynFont* fonts;
  XRenderPictFormat* argbFormat;
  Picture colorSource;  // opaque white for colour glyphs; 0 until first needed
  unsigned long glyphBytes;
  unsigned long maxGlyphBytes;
  ZtBool freeGlyphsOk;
  int unrefFontCount;
  int maxUnrefFonts;
  VynSource sources[kNumSources];
  VynFont* fontBuckets[kFontBuckets];
};

// A font file and face index, shared by every font of the process that uses
// it; the FreeType face is opened when first locked.
struct VynFtFile {
  VynFtFile* next;
  int refCount;
  char* path;  // stored right after the record; null for a caller's face
  int faceIndex;
  FT_F26Dot6 xSize, ySize;
  FT_Matrix matrix;
  int lockCount;
  FT_Face face;
};

// What decides how a font renders.  Two requests with equal infos give the
// same font.  The hash is the wrapping sum of the other fields as 32-bit
// words (the file pointer contributes both of its halves).
struct VynFontInfo {
  uint32_t hash;
  VynFtFile* file;
  int32_t xSize;
  int32_t ySize;
  ZtBool antialias;
  int32_t rgba;
  int32_t xx, xy, yx, yy;  // the matrix, 16.16
  ZtBool transformed;
  int32_t loadFlags;
  ZtBool render;
  int32_t spacing;
  ZtBool minspace;
  int32_t charWidth;
  int32_t lcdFilter;  // a kLcd value; kLcdOwn for the library's own filter
};

// One glyph of a font.
struct VynGlyph {
  XGlyphInfo metrics;
  void* bitmap;         // the image of a core font; null otherwise
  unsigned long bytes;  // image size + kGlyphCharge, 0 while not rendered
};

// The fixed charge for a glyph record, counted on top of its image.
constexpr unsigned long kGlyphCharge = 20;

// One entry of a font's character map.
struct VynCharMapEntry {
  uint32_t ucs4;  // 0xFFFFFFFF when empty
  uint32_t glyph;
};

// A font: the public record first, so that a VynFont* is a pointer to this.
struct VynFontRec {
  VynFont pub;
  VynFont* nextFont;
  VynFont* hashNext;
  VynFontInfo info;
  int refCount;
  VynGlyph** glyphs;
  int glyphCount;
  VynCharMapEntry* charMap;
  unsigned charMapSize;
  unsigned charMapStep;
  GlyphSet glyphSet;
  XRenderPictFormat* glyphFormat;
  unsigned long glyphBytes;
  unsigned long maxGlyphBytes;
  ZtBool freeGlyphsOk;
  int allocSize;  // bytes of the block, for the statistics
  // Colour fonts (bitmap strikes of premultiplied BGRA glyphs): images are
  // 32-bit ARGB, scaled by colorScale (16.16) from the strike to the size
  // asked for.  Under Render the glyph set holds them and alphaSet their
  // alpha alone, which the two compositing passes need.
  ZtBool color;
  FT_Fixed colorScale;
  GlyphSet alphaSet;
  XRenderPictFormat* alphaFormat;
};

inline VynFontRec* Rec(VynFont* font) { return reinterpret_cast<VynFontRec*>(font); }
inline const VynFontRec* Rec(const VynFont* font) { return reinterpret_cast<const VynFontRec*>(font); }

// ---- Process-wide state -------------------------------------------------

// The state of the shared plumbing comes first, as bases: the debug flags
// (debug_read, debug: read from VYN_DEBUG on the first VynDebug call), the
// memory statistics (in_use and the totals, counted only under kDbgMemory)
// and the allocator's failure hook for tests (fail_countdown, fail_sticky).
struct Globals : zx::DebugBits, zx::MemTable<kMemKinds>, zx::FailHook {
  // The eviction choices' generator.
  uint32_t random_state = 0x2545F491u;

  // Display records, most recently used first (vyndpy).
  VynDisplayInfo* displays = nullptr;

  // FreeType and the font-file table (vynfreetype): files newest first;
  // at most max_free_type_files unlocked faces stay open.
  FT_Library ft_library = nullptr;
  VynFtFile* ft_files = nullptr;
  int max_free_type_files = 5;

  // Start-up of zenolib and registration of the library's objects
  // (vyninit).
  bool config_initialized = false;
  bool name_initialized = false;
};

extern Globals globals;

// ---- Per-display state and defaults (vyndpy) ------------------------------

// Option and element names Vyn reads; patterns keep names by pointer, so
// these strings are the ones passed to pattern functions.
inline constexpr char kObjFile[] = "file";
inline constexpr char kObjIndex[] = "index";
inline constexpr char kObjFtFace[] = "ftface";
inline constexpr char kObjPixelSize[] = "pixelsize";
inline constexpr char kObjAspect[] = "aspect";
inline constexpr char kObjAntialias[] = "antialias";
inline constexpr char kObjRgba[] = "rgba";
inline constexpr char kObjMatrix[] = "matrix";
inline constexpr char kObjRender[] = "render";
inline constexpr char kObjHinting[] = "hinting";
inline constexpr char kObjVerticalLayout[] = "verticallayout";
inline constexpr char kObjAutohint[] = "autohint";
inline constexpr char kObjGlobalAdvance[] = "globaladvance";
inline constexpr char kObjSpacing[] = "spacing";
inline constexpr char kObjMinspace[] = "minspace";
inline constexpr char kObjCharWidth[] = "charwidth";
inline constexpr char kObjCharSet[] = "charset";
inline constexpr char kObjScale[] = "scale";
inline constexpr char kObjDpi[] = "dpi";
inline constexpr char kObjMaxGlyphMemory[] = "maxglyphmemory";
inline constexpr char kObjMaxUnrefFonts[] = "maxunreffonts";
inline constexpr char kObjLcdFilter[] = "lcdfilter";

// The "lcdfilter" values: FreeType's filters by FreeType's numbers, and
// the library's own 3x3 filter, which is what an absent element means.
constexpr int kLcdNone = 0;
constexpr int kLcdDefault = 1;
constexpr int kLcdLight = 2;
constexpr int kLcdLegacy = 3;
constexpr int kLcdOwn = -1;

// The "spacing" constants.
constexpr int kSpacingProportional = 0;
constexpr int kSpacingMono = 100;

constexpr unsigned long kDefaultDisplayGlyphBytes = 4194304;
constexpr unsigned long kDefaultFontGlyphBytes = 1048576;
constexpr int kDefaultMaxUnrefFonts = 16;

VynDisplayInfo* _VynDisplayInfoGet(Display* dpy);
int _VynCloseDisplay(Display* dpy, XExtCodes* codes);
ZtPattern* _VynDefaultInit(Display* dpy);
Bool _VynDefaultInitBool(Display* dpy, ZtPattern* pat, const char* option);
Bool _VynDefaultInitDouble(Display* dpy, ZtPattern* pat, const char* option);
Bool _VynDefaultInitInteger(Display* dpy, ZtPattern* pat, const char* option);
ZtResult _VynDefaultGet(Display* dpy, const char* object, int screen, ZtValue* value);
void _VynDisplayManageMemory(Display* dpy);
void _VynDisplayValidateMemory(VynDisplayInfo* info);
// Whether a server of this Render version can free single glyphs.
ZtBool _VynRenderFreesGlyphs(int major, int minor);

// ---- Font files, faces and font objects (vynfreetype) -------------------

Bool VynFontInfoFill(Display* dpy, const ZtPattern* pattern, VynFontInfo* fi);
void VynFontInfoEmpty(Display* dpy, VynFontInfo* fi);
VynFontInfo* VynFontInfoCreate(Display* dpy, const ZtPattern* pattern);
void VynFontInfoDestroy(Display* dpy, VynFontInfo* fi);
uint32_t VynFontInfoHash(const VynFontInfo* fi);
Bool VynFontInfoEqual(const VynFontInfo* a, const VynFontInfo* b);
VynFont* VynFontOpenInfo(Display* dpy, ZtPattern* pattern, VynFontInfo* fi);
void VynFontDestroy(Display* dpy, VynFont* font);
VynFont* VynFontFindNthUnref(VynDisplayInfo* info, int n);
void VynFontManageMemory(Display* dpy);

VynFtFile* _VynGetFile(const char* path, int faceIndex);
VynFtFile* _VynGetFaceFile(FT_Face face);
FT_Face _VynLockFile(VynFtFile* file);
void _VynUnlockFile(VynFtFile* file);
Bool _VynSetFace(VynFtFile* file, FT_F26Dot6 xSize, FT_F26Dot6 ySize, const FT_Matrix* matrix);
// The strike of a bitmap-only face nearest to ySize (26.6) by pixels per em,
// the larger of two as near; -1 when the face has none.
int _VynNearestStrike(FT_Face face, FT_F26Dot6 ySize);
void _VynReleaseFile(VynFtFile* file);
int _VynNumFiles();
VynFtFile* _VynNthFile(int n);
void _VynUncacheFiles();
void _VynLockError(const char* reason);

int _VynSqrt(int a);
Bool _VynIsPrime(int i);
int _VynHashSize(int n);

// ---- Glyph loading and glyph memory (vynglyphs) -------------------------

constexpr int kMaxMissing = 256;

// The sub-pixel filter: row r weights the three coverage samples of one
// colour channel, in 16.16.
inline constexpr unsigned kSubpixelFilter[3][3] = {
    {45372, 15124, 5041},
    {10923, 43692, 10923},
    {5041, 15124, 45372},
};

// FreeType's filters of sub-pixel coverage: the five-tap ones run along the
// row of samples (weights in 1/256, the ink spreading up to two samples
// into the next pixel), the legacy one within each pixel (16.16, row r
// weighting the samples of channel r), and none takes each sample as it
// is.
inline constexpr unsigned kLcdFiveTap[2][5] = {
    {0x08, 0x4D, 0x56, 0x4D, 0x08},  // default
    {0x00, 0x55, 0x56, 0x55, 0x00},  // light
};
inline constexpr unsigned kLcdLegacyFilter[3][3] = {
    {65538 * 9 / 13, 65538 * 3 / 13, 65538 * 1 / 13},
    {65538 * 1 / 6, 65538 * 4 / 6, 65538 * 1 / 6},
    {65538 * 1 / 13, 65538 * 3 / 13, 65538 * 9 / 13},
};
inline constexpr unsigned kLcdIdentity[3][3] = {
    {65536, 0, 0},
    {0, 65536, 0},
    {0, 0, 65536},
};

void _VynFontUncacheGlyph(Display* dpy, VynFont* font);
void _VynFontManageMemory(Display* dpy, VynFont* font);
void _VynFontValidateMemory(Display* dpy, VynFont* font);
// Frees one glyph record and its image data, returning its statistics.
void vynglyphs_free_record(VynGlyph* glyph);

// Working storage on the stack while it fits, on the heap beyond; get() is
// null when the heap has no room.
template <typename T, std::size_t N>
class LocalStore {
 public:
  explicit LocalStore(std::size_t n) : p_(n <= N ? local_ : static_cast<T*>(Malloc(n * sizeof(T)))) {}
  ~LocalStore() {
    if (p_ != local_) Free(p_);
  }
  LocalStore(const LocalStore&) = delete;
  LocalStore& operator=(const LocalStore&) = delete;
  T* get() { return p_; }

 private:
  T local_[N];
  T* p_;
};

// ---- Text to glyph indices (vynstr) ---------------------------------------

// How the characters of a text are stored.
enum class TextUnit { k8, k16, k16BE, k16LE, k32, k32BE, k32LE, kUtf8 };

constexpr int kLocalGlyphs = 1024;

// Glyph indices of a text: 1024 on the stack, more on the heap.
class GlyphBuffer {
 public:
  GlyphBuffer() = default;
  GlyphBuffer(const GlyphBuffer&) = delete;
  GlyphBuffer& operator=(const GlyphBuffer&) = delete;
  ~GlyphBuffer() { Free(heap_); }
  // Room for at least n entries, keeping the first count; false when
  // memory runs out.
  bool reserve(int n);
  unsigned* data() { return heap_ ? heap_ : local_; }
  int count = 0;

 private:
  unsigned local_[kLocalGlyphs];
  unsigned* heap_ = nullptr;
  int capacity_ = kLocalGlyphs;
};

// Maps the characters of a text (len units; bytes for UTF-8, where a
// malformed sequence ends the text) to font's glyph indices.  False when
// the buffer cannot be made.
bool VynstrGlyphs(Display* dpy, VynFont* font, const void* string, int len, TextUnit unit, GlyphBuffer* out);

// ---- Drawing surfaces and colours (vyndraw, vyncolor) ---------------------

VynDraw* VynDrawCreateAlpha(Display* dpy, Pixmap pixmap, int depth);
unsigned VynDrawDepth(VynDraw* draw);
unsigned VynDrawBitsPerPixel(VynDraw* draw);
int _VynDrawScreen(Display* dpy, Drawable drawable, Visual* visual);
XRenderPictFormat* _VynDrawFormat(VynDraw* draw);
int _VynDrawOp(VynDraw* draw, const VynColor* color);
Bool _VynDrawRenderPrepare(VynDraw* draw);
// The display owns the result: an opaque white repeating picture, the
// source of colour glyphs; 0 when it cannot be made.
Picture _VynColorSource(Display* dpy);
Bool _VynDrawCorePrepare(VynDraw* draw, const VynColor* color);

// ---- Render compositing (vynrender) -----------------------------------------

void VynTextRender(Display* dpy, int op, Picture src, VynFont* font, Picture dst, int srcx, int srcy, int x, int y,
                   const void* string, int len, TextUnit unit);

// ---- Core compositing (vyncore) ---------------------------------------------------

void VynGlyphCore(VynDraw* draw, const VynColor* color, VynFont* font, int x, int y, const unsigned* glyphs, int n);
void VynGlyphSpecCore(VynDraw* draw, const VynColor* color, VynFont* font, const VynGlyphSpec* specs, int n);
void VynGlyphFontSpecCore(VynDraw* draw, const VynColor* color, const VynGlyphFontSpec* specs, int n);
void VynRectCore(VynDraw* draw, const VynColor* color, int x, int y, unsigned width, unsigned height);
// The routines and the arithmetic under them.
using VynSharpGlyph = void (*)(VynDraw*, const VynGlyph*, int, int);
using VynSmoothGlyph = void (*)(XImage*, const VynGlyph*, int, int, const VynColor*);
void _VynSharpGlyphMono(VynDraw* draw, const VynGlyph* glyph, int x, int y);
void _VynSharpGlyphGray(VynDraw* draw, const VynGlyph* glyph, int x, int y);
void _VynSharpGlyphRgba(VynDraw* draw, const VynGlyph* glyph, int x, int y);
VynSharpGlyph _VynSharpGlyphFind(VynDraw* draw, VynFont* font);
void _VynSmoothGlyphMono(XImage* image, const VynGlyph* glyph, int x, int y, const VynColor* color);
void _VynSmoothGlyphGray8888(XImage* image, const VynGlyph* glyph, int x, int y, const VynColor* color);
void _VynSmoothGlyphGray565(XImage* image, const VynGlyph* glyph, int x, int y, const VynColor* color);
void _VynSmoothGlyphGray555(XImage* image, const VynGlyph* glyph, int x, int y, const VynColor* color);
void _VynSmoothGlyphGray(XImage* image, const VynGlyph* glyph, int x, int y, const VynColor* color);
void _VynSmoothGlyphRgba(XImage* image, const VynGlyph* glyph, int x, int y, const VynColor* color);
void _VynSmoothGlyphColor(XImage* image, const VynGlyph* glyph, int x, int y, const VynColor* color);
void _VynSharpGlyphColor(VynDraw* draw, const VynGlyph* glyph, int x, int y);
VynSmoothGlyph _VynSmoothGlyphFind(VynDraw* draw, VynFont* font);
Bool _VynSmoothGlyphPossible(VynDraw* draw);
VynGlyph* _VynGlyphDefault(Display* dpy, VynFont* font);
int VynGetImageErrorHandler(Display* dpy, XErrorEvent* event);
uint32_t VyncoreIntMult(uint32_t a, uint32_t b);
uint32_t VyncoreIn(uint32_t x, uint32_t m);
uint32_t VyncoreOver24(uint32_t x, uint32_t y);
void _VynExamineBitfield(unsigned long mask, int* shift, int* len);
uint32_t _VynGetField(unsigned long pixel, int shift, int len);
unsigned long _VynPutField(uint32_t value, int shift, int len);
uint32_t Vyncore565To32(uint32_t s);
uint32_t Vyncore32To565(uint32_t d);
uint32_t Vyncore555To32(uint32_t s);
uint32_t Vyncore32To555(uint32_t d);

// ---- Front ends, names, extents (vyninit, vynfont, vynname, vynxlfd,
// vynlist, vynextent) ---------------------------------------------------------

void _VynNameInit();
char* VynSplitStr(const char* field, char* save);
const char* VynGetInt(const char* field, int* value);

}  // namespace vyn

#endif  // VYN_VYNINT_HH
