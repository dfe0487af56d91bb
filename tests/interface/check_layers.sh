#!/bin/sh
# check_layers.sh <vgx-source-dir> [nm object...]: vgx's layers depend on
# each other one way only (vgx/README.md).  Each file's quoted includes may
# name only the folders its own folder may use:
#
#   the root (the C interface)  root, lang, paint, gfx, font, stream
#   paint/ (the painting bridge)      lang, paint, gfx, font, stream
#   lang/ (the language)              lang, stream
#   gfx/ (the imaging core)           gfx, stream
#   font/ (the fonts)                 font, stream
#   stream/ (streams and filters)     stream
#
# A name without a folder is a root header when the root has it (the
# public header vgx/vgx.h counts as one too), else a file of the includer's
# own folder (a generated table).  lang/ and stream/ include no X11 or
# FreeType header.  Given nm and the built objects, it checks the same
# arrows on the symbols: an object needs no symbol that an object of a
# layer it may not use defines.  A folder this script does not know is an
# error: a new layer needs its place above first.
src=$1
shift
bad=0

# may <from> <to>: whether layer <from> may use layer <to>.
may() {
  case "$1:$2" in
    root:*) return 0 ;;
    paint:lang|paint:paint|paint:gfx|paint:font|paint:stream) return 0 ;;
    lang:lang|lang:stream) return 0 ;;
    gfx:gfx|gfx:stream|font:font|font:stream) return 0 ;;
    stream:stream) return 0 ;;
  esac
  return 1
}
known() { case "$1" in root|lang|paint|gfx|font|stream) return 0 ;; esac; return 1; }

cd "$src" || exit 1
count=0
for f in $(find . -name '*.cc' -o -name '*.hh' -o -name '*.h' -o -name '*.inc' | sed 's|^\./||' | sort); do
  case "$f" in */*) layer=${f%%/*} ;; *) layer=root ;; esac
  if ! known "$layer"; then
    echo "FAIL: $f is in vgx/$layer/, a folder without a place in the layers" >&2
    bad=1
    continue
  fi
  for h in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$f"); do
    count=$((count + 1))
    case "$h" in
      vgx/vgx.h) to=root ;;
      */*) to=${h%%/*}; known "$to" || continue ;;  # another library's header
      *) if [ -f "$h" ]; then to=root; else to=$layer; fi ;;
    esac
    if ! may "$layer" "$to"; then
      echo "FAIL: $f ($layer) includes \"$h\" ($to), which $layer may not use" >&2
      bad=1
    fi
  done
  case "$layer" in
    lang|stream)
      for h in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*<\([^>]*\)>.*/\1/p' "$f"); do
        case "$h" in
          X11/*|ft2build.h|freetype/*)
            echo "FAIL: $f ($layer) includes <$h>: $layer knows no display and no fonts" >&2
            bad=1 ;;
        esac
      done ;;
  esac
done

# The symbols: the layer of an object from its path in the build tree.
nm=$1
[ -n "$nm" ] && shift
objlayer() {
  case "$1" in
    */vgx_objects.dir/*/*) o=${1##*/vgx_objects.dir/}; echo "${o%%/*}" ;;
    */vgx_objects.dir/*) echo root ;;
    */vgx_*.dir/*) o=${1##*/vgx_}; echo "${o%%.dir/*}" ;;
    *) echo unknown ;;
  esac
}
if [ -n "$nm" ] && [ $# -gt 0 ]; then
  tmp=$(mktemp -d) || exit 1
  trap 'rm -rf "$tmp"' EXIT
  for o in "$@"; do
    l=$(objlayer "$o")
    if ! known "$l"; then
      echo "FAIL: $o is of no known layer" >&2
      bad=1
      continue
    fi
    # Strong definitions only: inline functions and templates are defined
    # (weakly) in every object that uses them.
    "$nm" -P --defined-only "$o" | awk '$2 ~ /^[TDBRG]$/ { print $1 }' >>"$tmp/def.$l"
    echo "$o" >>"$tmp/objs.$l"
  done
  for from in root lang paint gfx font stream; do
    [ -f "$tmp/objs.$from" ] || continue
    for to in root lang paint gfx font stream; do
      [ -f "$tmp/def.$to" ] || continue
      may "$from" "$to" && continue
      sort -u "$tmp/def.$to" >"$tmp/want"
      while read -r o; do
        "$nm" -P --undefined-only "$o" | awk '{ print $1 }' | sort -u >"$tmp/undef"
        for s in $(comm -12 "$tmp/undef" "$tmp/want"); do
          echo "FAIL: $o ($from) needs $s, which $to defines" >&2
          bad=1
        done
      done <"$tmp/objs.$from"
    done
  done
fi

[ $bad -eq 0 ] && echo "ok: $count includes and the objects' symbols follow the layers"
exit $bad
