#!/usr/bin/env bash
# Signs a release installer for the update server and writes its version file.
#   scripts/sign-release.sh [-s SECRET_KEY] [-p PUBLIC_KEY] quarnel_v<version>_setup.exe
# SECRET_KEY defaults to minisign's own (~/.minisign/minisign.key); with PUBLIC_KEY the new
# signature is checked against it before anything is printed. Writes, beside the installer,
# <installer>.minisig and quarnel_version.txt, then prints what goes on the server.
set -euo pipefail

usage() { echo "usage: $0 [-s secret.key] [-p public.pub] quarnel_v<version>_setup.exe" >&2; exit 2; }

secret=
public=
while getopts "s:p:h" option; do
  case $option in
    s) secret=$OPTARG ;;
    p) public=$OPTARG ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
(($# == 1)) || usage
installer=$1

command -v minisign >/dev/null || { echo "minisign is missing (Debian package minisign)" >&2; exit 2; }
[[ -f $installer ]] || { echo "no such file: $installer" >&2; exit 2; }

# The program fetches exactly "quarnel_v{version}_setup.exe" and checks that the signature
# names that file, so the name must be right before signing.
name=$(basename -- "$installer")
if [[ ! $name =~ ^quarnel_v([0-9]+(\.[0-9]+)*)_setup\.exe$ ]]; then
  echo "the installer must be named quarnel_v<version>_setup.exe, e.g. quarnel_v2.4.0_setup.exe" >&2
  exit 2
fi
version=${BASH_REMATCH[1]}
folder=$(cd -- "$(dirname -- "$installer")" && pwd)

# The trusted comment as minisign writes it by default, with the bare file name.
args=(-S -m "$installer" -t "timestamp:$(date +%s)"$'\t'"file:$name"$'\t'"hashed")
[[ -n $secret ]] && args+=(-s "$secret")
minisign "${args[@]}" >/dev/null
if [[ -n $public ]]; then
  minisign -V -q -p "$public" -m "$installer"
fi
printf '%s\n' "$version" >"$folder/quarnel_version.txt"

cat <<TEXT
Signed $name (version $version).

Put these files into the folder the update address points to, the version file last so that
no program sees the new version before its installer is there:
  $folder/$name
  $folder/$name.minisig
  $folder/quarnel_version.txt      (holds "$version")
TEXT
if [[ -n $public ]]; then
  echo
  echo "Programs built with -DQUARNEL_UPDATE_PUBLIC_KEY=$(sed -n 2p "$public") accept it."
fi
