// op_file: files and filters.
//
// A context has no disk files: the files a program can name are its own
// input (%stdin, and %lineedit / %statementedit, which read the same
// input), its output (%stdout, through the text procedure) and %stderr.
// Anything else is undefinedfilename, so a document a context runs cannot
// read or write the files of the process that runs it.  Reads check that
// the bytes they need are there before they consume any, so an operator
// that meets the end of the written input is simply run again later.
#include <cstdio>
#include <cstring>

#include "lang/interp.hh"
#include "lang/object_streams.hh"
#include "stream/filter.hh"

namespace vgx {

namespace {

class StderrStream : public Stream {
 public:
  StderrStream() { writable = true; }
  int Write(const uint8_t* p, size_t n) override {
    std::fwrite(p, 1, n, stderr);
    return kData;
  }
  int FlushOut() override {
    std::fflush(stderr);
    return kData;
  }
};

Stream& ReadStream(Interp& in, const Obj& f) {
  in.Check(f, M(T::File));
  Stream& s = *in.FileB(f).s;
  if (!s.readable || f.access() >= kExecuteOnly) Throw(kInvalidAccess);
  return s;
}

Stream& WriteStream(Interp& in, const Obj& f) {
  in.Check(f, M(T::File));
  Stream& s = *in.FileB(f).s;
  if (!s.writable) Throw(kInvalidAccess);
  if (s.closed) Throw(kIOError);
  return s;
}

// Fill / FillTo results for readers: kData or kEOF; the others thrown.
int Ready(Stream& s, int st) {
  if (st == Stream::kBlock) throw Block{};
  if (st == Stream::kCall) throw Call{s.shared_from_this()};
  if (st == Stream::kIOError) Throw(kIOError);
  return st;
}

void OpFile(Interp& in) {
  Obj name = in.top(1), mode = in.top();
  in.Check(name, M(T::String));
  in.Check(mode, M(T::String));
  std::string_view n = in.SV(name), m = in.SV(mode);
  if (m.empty() || (m[0] != 'r' && m[0] != 'w' && m[0] != 'a')) Throw(kInvalidFileAccess);
  Obj f;
  if (n == "%stdin" || n == "%lineedit" || n == "%statementedit") {
    if (m[0] != 'r') Throw(kInvalidFileAccess);
    f = in.stdin_file;
  } else if (n == "%stdout") {
    if (m[0] == 'r') Throw(kInvalidFileAccess);
    f = in.stdout_file;
  } else if (n == "%stderr") {
    if (m[0] == 'r') Throw(kInvalidFileAccess);
    f = in.local.NewFile(std::make_shared<StderrStream>());
  } else {
    Throw(kUndefinedFilename);
  }
  f.setExec(false);
  in.Drop(2);
  in.os.push_back(f);
}

void OpCloseFile(Interp& in) {
  in.Check(in.top(), M(T::File));
  in.FileB(in.top()).s->Close();
  in.Drop(1);
}

void OpRead(Interp& in) {
  Stream& s = ReadStream(in, in.top());
  if (s.closed || Ready(s, s.Fill()) == Stream::kEOF) {
    in.top() = MakeBool(false);
    return;
  }
  int c = s.data()[0];
  s.Skip(1);
  in.top() = MakeInt(c);
  in.Push(MakeBool(true));
}

// The target string of readstring / readline / readhexstring.
Obj TargetString(Interp& in) {
  Obj str = in.top();
  in.Check(str, M(T::String));
  in.CheckWrite(str);
  return str;
}

void Finish(Interp& in, Obj str, size_t len, bool ok) {
  str.len = static_cast<uint32_t>(len);
  in.Drop(2);
  in.os.push_back(str);
  in.os.push_back(MakeBool(ok));
}

void OpReadString(Interp& in) {
  Obj str = TargetString(in);
  Stream& s = ReadStream(in, in.top(1));
  if (str.len == 0) Throw(kRangeCheck);
  int st = s.closed ? Stream::kEOF : Ready(s, s.FillTo(str.len));
  size_t k = st == Stream::kData ? str.len : s.avail();
  in.Touch(str);
  std::memcpy(in.Bytes(str), s.data(), k);
  s.Skip(k);
  Finish(in, str, k, k == str.len);
}

void OpReadLine(Interp& in) {
  Obj str = TargetString(in);
  Stream& s = ReadStream(in, in.top(1));
  if (s.closed) {
    Finish(in, str, 0, false);
    return;
  }
  // A line longer than the string fills it: those characters are taken
  // (so that a loop reading lines gets on) and the rest is left for later.
  auto overflow = [&] {
    std::memcpy(in.Bytes(str), s.data(), str.len);
    s.Skip(str.len);
    Throw(kRangeCheck);
  };
  in.Touch(str);
  // Wait until a whole line (or the end) is there, then take it.
  size_t i = 0;
  while (true) {
    const uint8_t* p = s.data();
    size_t n = s.avail();
    for (; i < n; ++i)
      if (p[i] == '\n' || p[i] == '\r') break;
    if (i < n && (p[i] == '\n' || i + 1 < n)) break;  // after a CR, look at what follows
    if (i > str.len) overflow();
    if (Ready(s, s.FillTo(n + 1)) == Stream::kEOF) {
      size_t k = s.avail();
      if (k > str.len + (k > 0 && s.data()[k - 1] == '\r' ? 1 : 0)) overflow();
      bool cr = k > 0 && s.data()[k - 1] == '\r';
      size_t line = cr ? k - 1 : k;
      std::memcpy(in.Bytes(str), s.data(), line);
      s.Skip(k);
      Finish(in, str, line, cr);
      return;
    }
  }
  if (i > str.len) overflow();
  const uint8_t* p = s.data();
  size_t eol = p[i] == '\r' && i + 1 < s.avail() && p[i + 1] == '\n' ? 2 : 1;
  std::memcpy(in.Bytes(str), p, i);
  s.Skip(i + eol);
  Finish(in, str, i, true);
}

int HexDigit(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void OpReadHexString(Interp& in) {
  Obj str = TargetString(in);
  Stream& s = ReadStream(in, in.top(1));
  if (str.len == 0) Throw(kRangeCheck);
  size_t want = 2 * static_cast<size_t>(str.len), digits = 0, i = 0;
  bool eof = s.closed;
  while (!eof) {
    const uint8_t* p = s.data();
    size_t n = s.avail();
    for (; i < n && digits < want; ++i)
      if (HexDigit(p[i]) >= 0) ++digits;
    if (digits == want) break;
    eof = Ready(s, s.FillTo(n + 1)) == Stream::kEOF;
  }
  const uint8_t* p = s.data();
  size_t n = eof ? s.avail() : i, k = 0;
  int hi = -1;
  in.Touch(str);
  for (size_t j = 0; j < n; ++j) {
    int v = HexDigit(p[j]);
    if (v < 0) continue;
    if (hi < 0) {
      hi = v;
    } else {
      in.Bytes(str)[k++] = static_cast<uint8_t>(hi << 4 | v);
      hi = -1;
    }
  }
  if (hi >= 0) in.Bytes(str)[k++] = static_cast<uint8_t>(hi << 4);
  s.Skip(n);
  Finish(in, str, k, k == str.len);
}

void OpWrite(Interp& in) {
  Stream& s = WriteStream(in, in.top(1));
  int32_t c = in.Int(in.top());
  uint8_t b = static_cast<uint8_t>(c & 0xff);
  if (s.Write(&b, 1) != Stream::kData) Throw(kIOError);
  in.Drop(2);
}

void OpWriteString(Interp& in) {
  Stream& s = WriteStream(in, in.top(1));
  Obj str = in.top();
  in.CheckReadable(str, M(T::String));
  if (s.Write(in.Bytes(str), str.len) != Stream::kData) Throw(kIOError);
  in.Drop(2);
}

void OpWriteHexString(Interp& in) {
  Stream& s = WriteStream(in, in.top(1));
  Obj str = in.top();
  in.CheckReadable(str, M(T::String));
  std::string hex;
  for (uint32_t i = 0; i < str.len; ++i) {
    hex += "0123456789abcdef"[in.Bytes(str)[i] >> 4];
    hex += "0123456789abcdef"[in.Bytes(str)[i] & 15];
  }
  if (s.Write(reinterpret_cast<const uint8_t*>(hex.data()), hex.size()) != Stream::kData)
    Throw(kIOError);
  in.Drop(2);
}

void OpBytesAvailable(Interp& in) {
  in.Check(in.top(), M(T::File));
  Stream& s = *in.FileB(in.top()).s;
  in.top() = MakeInt(s.closed || !s.readable ? -1 : static_cast<int32_t>(s.avail()));
}

void OpFlush(Interp& in) { in.output->FlushOut(); }

// An input file is read and its bytes discarded up to its end (a decode
// filter's end of data: `0 (mark) /SubFileDecode filter flushfile` skips
// to the mark); input not written yet stops it, and it goes on from there
// when run again.  The context's own input has no end to read to: what is
// buffered of it stays.
void OpFlushFile(Interp& in) {
  in.Check(in.top(), M(T::File));
  Stream& s = *in.FileB(in.top()).s;
  if (s.writable) {
    s.FlushOut();
  } else if (!s.is_context_input) {
    while (!s.closed && Ready(s, s.Fill()) == Stream::kData) s.Skip(s.avail());
  }
  in.Drop(1);
}

void OpResetFile(Interp& in) {
  in.Check(in.top(), M(T::File));
  in.Drop(1);
}

void OpStatus(Interp& in) {
  in.Check(in.top(), M(T::File));
  in.top() = MakeBool(!in.FileB(in.top()).s->closed);
}

void OpCurrentFile(Interp& in) { in.Push(in.CurrentFile()); }

void OpRun(Interp& in) {
  Obj f = in.top();
  if (f.type == T::String) {
    if (in.SV(f) != "%stdin") Throw(kUndefinedFilename);
    f = in.stdin_file;
  }
  in.Check(f, M(T::File));
  in.Drop(1);
  f.setExec(true);
  in.EPush(f);
}

// ---- filter -------------------------------------------------------------------------

enum class FilterKind {
  kASCIIHexDecode, kASCII85Decode, kRunLengthDecode, kLZWDecode, kFlateDecode, kSubFileDecode,
  kDCTDecode, kASCIIHexEncode, kASCII85Encode, kRunLengthEncode, kNullEncode,
};
struct FilterName {
  const char* name;
  FilterKind kind;
};
constexpr FilterName kFilters[] = {
  {"ASCIIHexDecode", FilterKind::kASCIIHexDecode},
  {"ASCII85Decode", FilterKind::kASCII85Decode},
  {"RunLengthDecode", FilterKind::kRunLengthDecode},
  {"LZWDecode", FilterKind::kLZWDecode},
  {"FlateDecode", FilterKind::kFlateDecode},
  {"SubFileDecode", FilterKind::kSubFileDecode},
  {"DCTDecode", FilterKind::kDCTDecode},
  {"ASCIIHexEncode", FilterKind::kASCIIHexEncode},
  {"ASCII85Encode", FilterKind::kASCII85Encode},
  {"RunLengthEncode", FilterKind::kRunLengthEncode},
  {"NullEncode", FilterKind::kNullEncode},
};

}  // namespace

// The names `filter` knows: the instances of the Filter resource category.
std::vector<std::string_view> FilterNamesOf() {
  std::vector<std::string_view> names;
  for (const FilterName& f : kFilters) names.push_back(f.name);
  return names;
}

namespace {

// What a filter's parameter dictionary (or SubFileDecode's operands) says.
struct FilterParams {
  int early_change = 1;     // LZWDecode
  PredictorParams predict;  // LZWDecode, FlateDecode
  long eod_count = 0;       // SubFileDecode
  std::string eod_string;   // SubFileDecode
};

// An integer entry of a parameter dictionary: typecheck when it is not an
// integer, rangecheck outside [lo, hi].
void DictInt(Interp& in, const Obj& dict, const char* key, int lo, int hi, int* out) {
  Obj v;
  if (!in.DictGet(dict, in.NameObj(key), &v)) return;
  const int32_t i = in.Int(v);
  if (i < lo || i > hi) Throw(kRangeCheck);
  *out = i;
}

// The DecodeParms of LZWDecode and FlateDecode.
void ReadPredictorParams(Interp& in, const Obj& dict, FilterParams* p) {
  DictInt(in, dict, "Predictor", 1, 15, &p->predict.predictor);
  DictInt(in, dict, "Colors", 1, 32, &p->predict.colors);
  DictInt(in, dict, "BitsPerComponent", 1, 16, &p->predict.bits);
  DictInt(in, dict, "Columns", 1, 1 << 24, &p->predict.columns);
  if (!PredictorParamsValid(p->predict)) Throw(kRangeCheck);
}

// The source of a decode filter: a file, a procedure or a string.
std::shared_ptr<Stream> DataSource(Interp& in, const Obj& src) {
  switch (src.type) {
    case T::File: return ReadStream(in, src).shared_from_this();
    case T::String:
      in.CheckRead(src);
      return std::make_shared<BytesStream>(std::string(in.SV(src)));
    case T::Array: case T::PackedArray: return std::make_shared<ProcStream>(src);
    default: Throw(kTypeCheck);
  }
}

// Runs a procedure target with a string of the bytes: what it leaves on the
// operand stack is dropped.  A procedure that restore has discarded (its
// place possibly taken by another object) makes the write an ioerror.
ProcTarget::Runner RunTargetProc(Interp& in) {
  return [&in](const Obj& proc, std::string_view bytes) {
    Body* b = in.VMOf(proc).Get(proc.v.c.ref);
    if (!b || b->kind != Kind::Array) Throw(kIOError);
    const auto& v = static_cast<ArrayBody*>(b)->v;
    if (proc.v.c.off > v.size() || proc.len > v.size() - proc.v.c.off) Throw(kIOError);
    size_t depth = in.n();
    in.Push(in.NewString(bytes));
    in.RunNested(proc);
    if (in.n() > depth) in.Drop(in.n() - depth);
  };
}

// The filter a name, its source or target and its parameters make.
std::shared_ptr<Stream> MakeFilter(Interp& in, FilterKind kind, const Obj& src, const FilterParams& p) {
  switch (kind) {
    case FilterKind::kASCIIHexDecode: return MakeASCIIHexDecode(DataSource(in, src));
    case FilterKind::kASCII85Decode: return MakeASCII85Decode(DataSource(in, src));
    case FilterKind::kRunLengthDecode: return MakeRunLengthDecode(DataSource(in, src));
    case FilterKind::kLZWDecode: return MakeLZWDecode(DataSource(in, src), p.early_change, p.predict);
    case FilterKind::kFlateDecode: return MakeFlateDecode(DataSource(in, src), p.predict);
    case FilterKind::kSubFileDecode: return MakeSubFileDecode(DataSource(in, src), p.eod_count, p.eod_string);
    case FilterKind::kDCTDecode: return MakeDCTDecode(DataSource(in, src));
    default: break;
  }
  std::shared_ptr<Stream> target;
  if (src.type == T::String) {
    in.CheckWrite(src);
    target = std::make_shared<StringTarget>(in.VMOf(src), src);
  } else if (src.type == T::Array || src.type == T::PackedArray) {
    target = std::make_shared<ProcTarget>(src, RunTargetProc(in));
  } else {
    target = WriteStream(in, src).shared_from_this();
  }
  switch (kind) {
    case FilterKind::kASCIIHexEncode: return MakeASCIIHexEncode(target);
    case FilterKind::kASCII85Encode: return MakeASCII85Encode(target);
    case FilterKind::kRunLengthEncode: return MakeRunLengthEncode(target);
    default: return MakeNullEncode(target);
  }
}

void OpFilter(Interp& in) {
  Obj name = in.top();
  in.Check(name, M(T::Name));
  const FilterName* f = nullptr;
  for (const auto& k : kFilters)
    if (NameText(name.v.u) == k.name) f = &k;
  if (!f) Throw(kUndefinedResource);
  size_t used = 2;
  FilterParams params;
  // Every filter takes a parameter dictionary; DCTDecode's entries
  // describe the encoding, which the JPEG data say again themselves.
  bool has_dict = in.n() >= 3 && in.top(1).type == T::Dict;
  if (has_dict) {
    Obj dict = in.top(1);
    used = 3;
    Obj v;
    if (f->kind == FilterKind::kLZWDecode) DictInt(in, dict, "EarlyChange", 0, 1, &params.early_change);
    if (f->kind == FilterKind::kLZWDecode || f->kind == FilterKind::kFlateDecode)
      ReadPredictorParams(in, dict, &params);
    if (f->kind == FilterKind::kSubFileDecode) {
      if (in.DictGet(dict, in.NameObj("EODCount"), &v)) params.eod_count = in.Int(v);
      if (in.DictGet(dict, in.NameObj("EODString"), &v)) {
        in.Check(v, M(T::String));
        params.eod_string = std::string(in.SV(v));
      }
    }
  }
  // SubFileDecode also takes its parameters as operands: count string.
  if (f->kind == FilterKind::kSubFileDecode && !has_dict) {
    in.Need(4);
    params.eod_count = in.Int(in.top(2));
    in.Check(in.top(1), M(T::String));
    params.eod_string = std::string(in.SV(in.top(1)));
    used = 4;
  }
  if (params.eod_count < 0) Throw(kRangeCheck);
  in.Need(used);
  std::shared_ptr<Stream> s = MakeFilter(in, f->kind, in.top(used - 1), params);
  if (!s) Throw(kVMError);
  Obj file = in.AllocVM().NewFile(s);
  in.Drop(used);
  in.os.push_back(file);
}

constexpr OpDef kTable[] = {
  {"file", OpFile, 2}, {"closefile", OpCloseFile, 1}, {"read", OpRead, 1},
  {"readstring", OpReadString, 2}, {"readline", OpReadLine, 2},
  {"readhexstring", OpReadHexString, 2}, {"write", OpWrite, 2},
  {"writestring", OpWriteString, 2}, {"writehexstring", OpWriteHexString, 2},
  {"bytesavailable", OpBytesAvailable, 1}, {"flush", OpFlush, 0},
  {"flushfile", OpFlushFile, 1}, {"resetfile", OpResetFile, 1}, {"status", OpStatus, 1},
  {"currentfile", OpCurrentFile, 0}, {"run", OpRun, 1}, {"filter", OpFilter, 2},
};

}  // namespace

extern const OpGroup kFileOps = Group(kTable);

}  // namespace vgx
