// The toolkit's PostScript procedures of EPS preview.  ExecPS runs the rest
// of the context's input as a file inside stopped, so that an error in the
// EPS file ends only the file: the lines up to the marker line are then read
// and dropped, and the caller's save and graphics state are restored by the
// texts the imaging sends afterwards.
#include "XVGXswraps.hh"

#include <vgxtk/vgxtk.h>

using vgxtk::ProcArg;
using vgxtk::Procedure;

void _VGXPSetMatrix(VGXContext ctxt, int xOffset, int yOffset, double pixelsPerPoint) {
  static Procedure proc(
      "gsave initmatrix 1 1 idtransform abs exch abs exch scale "
      "%r2 dup scale %i0 %i1 translate");
  proc.Send(ctxt, {ProcArg::I(xOffset), ProcArg::I(yOffset), ProcArg::R(pixelsPerPoint)});
}

void _VGXPClearArea(VGXContext ctxt, int x, int y, int w, int h) {
  static Procedure proc("1 setgray %i0 %i1 %i2 %i3 rectfill");
  proc.Send(ctxt, {ProcArg::I(x), ProcArg::I(y), ProcArg::I(w), ProcArg::I(h)});
}

void _VGXPSetMaskTransfer(VGXContext ctxt) {
  static Procedure proc("{pop 0} dup dup dup setcolortransfer {pop 0} settransfer");
  proc.Send(ctxt);
}

void _VGXPDefineExecFunction(VGXContext ctxt) {
  static Procedure proc(
      "$Orvik$VGX$Lib$Dict begin /ExecPS {"
      "$Orvik$VGX$Lib$Dict /doclientsync 3 -1 roll put "
      "$Orvik$VGX$Lib$Dict /execSuccess false put "
      "'%stdin' 'r' file cvx stopped pop "
      "{{currentfile 256 string readline} stopped pop pop "
      "'Magic end of data line )))))))))) 99#2 2#99 <xyz> // 7gsad,32h4ghNmndFgj2' eq "
      "{exit} if} loop "
      "$Orvik$VGX$Lib$Dict /doclientsync get {clientsync} if} def end");
  proc.Send(ctxt);
}

void _VGXPSaveBeforeExec(VGXContext ctxt, Bool doclientsync) {
  static Procedure proc(
      "$Orvik$VGX$Lib$Dict /EPSFsave save put clear cleardictstack /showpage {} def "
      "0 setgray 0 setlinecap 1 setlinewidth 0 setlinejoin 10 setmiterlimit [ ] 0 setdash "
      "newpath %b0 $Orvik$VGX$Lib$Dict /ExecPS get");
  proc.Send(ctxt, {ProcArg::B(doclientsync)});
}

void _VGXPCheckForError(VGXContext ctxt, Bool* err) {
  static Procedure proc(
      "$Orvik$VGX$Lib$Dict /execSuccess get not 0 printobject "
      "clear cleardictstack 0 1 printobject flush");
  if (!ctxt) return;
  // A result that never arrives (the context was frozen, destroyed or ran
  // out of input first) counts as a failed file, not as a success.
  int failed = 1;
  VGXResultsRec table[1] = {{VGX_RESULT_BOOL, -1, &failed}};
  VGXSetResultTable(ctxt, table, 1);
  proc.Send(ctxt);
  VGXAwaitReturnValues(ctxt);
  if (err) *err = failed ? True : False;
}
