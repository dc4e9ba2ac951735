#!/usr/bin/env bash
# The setup program under Wine, in a fresh Wine prefix of its own (not the tests' one): a
# silent install for the current user, the files, the Start menu entry and the uninstall
# entry it leaves, the installed program starting, and silent uninstalls that take all of it
# away and keep the user's settings and sign-in (the client registration, the Credential
# Manager's items) unless /RemoveSettings asks for them; installing over an earlier install
# keeps one entry.
# Usage: installer.sh WINE SETUP VERSION CREDENTIALS_EXE
set -euo pipefail
wine=$1 setup=$2 version=$3 credentials=$4
[ -f "$setup" ] || { echo "installer: FAIL: no $setup" >&2; exit 1; }
work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all
# No Mono or Gecko installers; no menu entries or file associations on the build machine's
# desktop for the Start menu entry the setup makes.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
cleanup() {
  wineserver -k </dev/null >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "installer: FAIL: $*" >&2; exit 1; }

mkdir -p "$WINEPREFIX"
# One server for the whole script, rather than one per Wine start.
wineserver -p </dev/null >/dev/null 2>&1
wineboot -i </dev/null >/dev/null 2>&1

uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tunebeacon'
settings_key='HKCU\Software\Tunebeacon'
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
# Wine's reg writes its errors to standard output: a key that is not there reads as nothing.
reg() {
  local out
  out=$("$wine" reg "$@" </dev/null 2>/dev/null) && tr -d '\r' <<<"$out" || true
}
# The data of one value as `reg query` lists it ("    Name    REG_SZ    data").
value_of() { sed -n "s/^ *$1 *REG_[A-Z_]* *//p" <<<"$2"; }
unix_path() { "$wine" winepath -u "$1" </dev/null 2>/dev/null | tr -d '\r'; }

# The profile folder Wine made for this user, beside the shared one.
for users in "$WINEPREFIX"/drive_c/users/*; do [ "${users##*/}" = Public ] || break; done
program_dir=$users/AppData/Local/Programs/Tunebeacon
shortcut="$users/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Tunebeacon.lnk"
registration=$users/AppData/Roaming/Tunebeacon/client.ini
# The program's stored sign-in, one per Client ID, and someone else's credential.
sign_ins=(Tunebeacon/Spotify/0123456789abcdef0123456789abcdef
  Tunebeacon/Spotify/fedcba9876543210fedcba9876543210)
others_credential=Another/Program
credential() { "$wine" "$credentials" "$@" </dev/null >/dev/null 2>&1; }
sign_in_kept() {
  mkdir -p "$(dirname "$registration")"
  printf 'client_id=0123456789abcdef0123456789abcdef\r\n' >"$registration"
  for target in "${sign_ins[@]}" "$others_credential"; do
    credential write "$target" || fail "could not store the credential $target"
  done
}
expect_sign_in() {
  [ -f "$registration" ] || fail "client.ini went $1"
  for target in "${sign_ins[@]}"; do credential has "$target" || fail "$target went $1"; done
}
expect_no_sign_in() {
  [ ! -e "$registration" ] || fail "client.ini is left $1"
  [ ! -e "$(dirname "$registration")" ] || fail "the folder of client.ini is left $1"
  for target in "${sign_ins[@]}"; do ! credential has "$target" || fail "$target is left $1"; done
  credential has "$others_credential" || fail "another program's credential went $1"
}

install() {
  "$wine" "$setup" /S "$@" </dev/null >/dev/null 2>&1 || fail "the setup program failed"
}
# The uninstaller copies itself to %TEMP% and runs from there, so the command returns before
# the uninstall is done: its uninstall entry, removed last, tells when it is.
uninstall() {
  local entry=$uninstall_key
  [ -n "$(reg query "$entry")" ] || entry=${uninstall_key/HKCU/HKLM}
  "$wine" "$program_dir/uninstall.exe" /S "$@" </dev/null >/dev/null 2>&1 ||
    fail "the uninstaller failed"
  for _ in $(seq 100); do
    [ -n "$(reg query "$entry")" ] || break
    sleep 0.1
  done
}
expect_nothing_left() {
  [ ! -e "$program_dir" ] || fail "left in the program folder: $(ls -A "$program_dir")"
  [ ! -e "$shortcut" ] || fail "the Start menu entry is left"
  [ -z "$(reg query "$uninstall_key")" ] || fail "the uninstall entry is left"
  [ -z "$(value_of Tunebeacon "$(reg query "$run_key")")" ] || fail "the Run value is left"
}

install
for file in Tunebeacon.exe uninstall.exe lang/en-US.ini lang/de-DE.ini lang/pt-BR.ini; do
  [ -f "$program_dir/$file" ] || fail "not installed: $file"
done
[ -f "$shortcut" ] || fail "no Start menu entry"

entry=$(reg query "$uninstall_key")
[ -n "$entry" ] || fail "no uninstall entry in HKCU"
location=$(value_of InstallLocation "$entry")
[ "$(unix_path "$location")" -ef "$program_dir" ] ||
  fail "InstallLocation is $location"
expect_value() {
  [ "$(value_of "$1" "$entry")" = "$2" ] || fail "$1 is '$(value_of "$1" "$entry")', not '$2'"
}
expect_value DisplayName Tunebeacon
expect_value DisplayVersion "$version"
expect_value Publisher Marlowick
expect_value DisplayIcon "$location\\Tunebeacon.exe,0"
expect_value UninstallString "\"$location\\uninstall.exe\""
expect_value QuietUninstallString "\"$location\\uninstall.exe\" /S"
size=$(value_of EstimatedSize "$entry")
installed_kb=$(du -sk "$program_dir" | cut -f1)
# Whole kilobytes of the files, against du's blocks: near, not equal.
((size > installed_kb / 2 && size <= installed_kb * 2)) ||
  fail "EstimatedSize $size KB for $installed_kb KB installed"

printed=$("$wine" "$program_dir/Tunebeacon.exe" --version </dev/null 2>/dev/null | tr -d '\r')
[ "$printed" = "Tunebeacon $version" ] || fail "the installed program printed: $printed"

# What the program writes when the user turns on the start at logon, and a setting.
reg add "$run_key" /v Tunebeacon /t REG_SZ /d "\"$location\\Tunebeacon.exe\"" /f >/dev/null
reg add "$settings_key" /v Language /t REG_SZ /d de-DE /f >/dev/null
sign_in_kept
[ "$(value_of Tunebeacon "$(reg query "$run_key")")" = "\"$location\\Tunebeacon.exe\"" ] ||
  fail "the Run value was not written"
uninstall
expect_nothing_left
[ "$(value_of Language "$(reg query "$settings_key")")" = de-DE ] ||
  fail "the settings went without /RemoveSettings"
expect_sign_in "without /RemoveSettings"

# Installing over an earlier install replaces its files: one program folder, one entry. A
# language file of the user's own is theirs, kept by the upgrade and by the uninstaller.
install
echo old >"$program_dir/lang/en-US.ini"
echo own >"$program_dir/lang/xx-XX.ini"
install
cmp -s "$program_dir/lang/en-US.ini" "$(dirname "$setup")/bin/lang/en-US.ini" ||
  fail "the upgrade did not replace lang/en-US.ini"
[ -f "$program_dir/lang/xx-XX.ini" ] || fail "the upgrade removed the user's language file"
[ "$(reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall' |
  grep -c '\\Uninstall\\Tunebeacon$')" = 1 ] || fail "not one uninstall entry after an upgrade"
[ -z "$(reg query "${uninstall_key/HKCU/HKLM}")" ] ||
  fail "an all-users entry for a per-user install"

uninstall /RemoveSettings
[ "$(cd "$program_dir" && find . -type f)" = ./lang/xx-XX.ini ] ||
  fail "not just the user's language file left: $(cd "$program_dir" && find . -type f)"
rm -r "$program_dir"
expect_nothing_left
[ -z "$(reg query "$settings_key")" ] || fail "the settings are left with /RemoveSettings"
expect_no_sign_in "with /RemoveSettings"

# For all users: Program Files, the all-users Start menu and an entry in HKLM, which the
# uninstaller in that folder takes away again.
install /AllUsers
program_dir="$WINEPREFIX/drive_c/Program Files/Tunebeacon"
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Tunebeacon.lnk"
[ -f "$program_dir/Tunebeacon.exe" ] || fail "not installed for all users"
[ -f "$shortcut" ] || fail "no Start menu entry for all users"
[ "$(value_of DisplayVersion "$(reg query "${uninstall_key/HKCU/HKLM}")")" = "$version" ] ||
  fail "no all-users uninstall entry"
# The uninstaller for all users still removes the sign-in of the user who runs it.
sign_in_kept
uninstall /RemoveSettings
expect_nothing_left
[ -z "$(reg query "${uninstall_key/HKCU/HKLM}")" ] || fail "the all-users entry is left"
expect_no_sign_in "with /RemoveSettings for all users"
echo "installer: ok"
