#!/usr/bin/env bash
# Runs a Windows program of the build under Wine: CTest's emulator for the Windows preset. The Wine
# prefix is made once (KRS_WINEPREFIX, default ~/.cache/krs6x-wine) and shared by every test.
#
# In that prefix the documents folder is %KRS6X_DOCUMENTS%, taken from each process's environment:
# the test programs point it into their own sandbox, the way HOME is sandboxed on Linux (a fresh
# prefix links it to the Linux home folder instead). Programs started without it get a folder
# inside the prefix.
set -euo pipefail

export WINEPREFIX="${KRS_WINEPREFIX:-${HOME}/.cache/krs6x-wine}"
export WINEARCH=win64
export WINEDEBUG="${WINEDEBUG:--all}"
# No .NET or Gecko installers: nothing here needs them, and they would ask for a download.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree=;mshtml=}"
export KRS6X_DOCUMENTS="${KRS6X_DOCUMENTS:-C:\\krs6x-documents}"

# A new prefix links the user's Documents, Desktop, Music... to the Linux home folder. Where a test
# ends up with Windows' default documents folder (the shell falls back to it when the one named
# cannot be made), it must find a folder of the prefix, never the home folder it would empty.
unlink_home_folders() {
    local link
    for link in "${WINEPREFIX}"/drive_c/users/*/*; do
        if [[ -L "${link}" ]]; then
            rm -f "${link}" && mkdir -p "${link}"
        fi
    done
}

ready="${WINEPREFIX}/.krs6x-ready-3"
if [[ ! -f "${ready}" ]]; then
    mkdir -p "$(dirname "${WINEPREFIX}")"
    (
        flock 9
        if [[ ! -f "${ready}" ]]; then
            wineboot -i >/dev/null 2>&1
            wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders' \
                /v Personal /t REG_EXPAND_SZ /d '%KRS6X_DOCUMENTS%' /f >/dev/null 2>&1
            wineserver -w
            unlink_home_folders
            mkdir -p "${WINEPREFIX}/drive_c/krs6x-documents"
            touch "${ready}"
        fi
    ) 9>"${WINEPREFIX}.lock"
fi

exec wine "$@"
