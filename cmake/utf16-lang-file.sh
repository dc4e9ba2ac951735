#!/bin/sh
# Writes a UTF-8 language file as UTF-16LE with a byte-order mark: Windows reads a private
# profile file without one in the ANSI code page.
set -eu
tmp=$2.tmp
printf '\377\376' >"$tmp"
iconv -f UTF-8 -t UTF-16LE "$1" >>"$tmp"
mv "$tmp" "$2"
