#!/usr/bin/env bash
# usage: debian-source.sh PACKAGE VERSION DEST
#
# Downloads the files of one Debian source package (.dsc, upstream tarball,
# Debian changes) into DEST with apt-get, from the Debian archive that this
# system's apt already uses, for this system's release. apt checks them
# against the archive's signed index, as it checks every package it
# installs. The system's apt configuration and state are left as they are:
# the source index goes to a private folder in DEST/apt.
set -euo pipefail
package=$1 version=$2 dest=$3

. /etc/os-release
release=${VERSION_CODENAME:?no VERSION_CODENAME in /etc/os-release}
# The archive that serves this release's main component to the system.
uri=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT) $(TARGET_OF)' |
      awk -v r="$release" '$2 == r && $3 == "main" && $4 == "deb" {print $1; exit}')
if [ -z "$uri" ]; then
    echo "debian-source.sh: apt has no source for $release main" >&2
    exit 1
fi

state=$dest/apt
mkdir -p "$state/lists/partial" "$state/cache/archives/partial" "$state/parts"
echo "deb-src $uri $release main" >"$state/sources.list"
apt_opts=(-q
    -o "Dir::Etc::SourceList=$state/sources.list"
    -o "Dir::Etc::SourceParts=$state/parts"
    -o "Dir::State::Lists=$state/lists"
    -o "Dir::Cache=$state/cache"
    -o "APT::Sandbox::User=$(id -un)")
apt-get "${apt_opts[@]}" update >"$state/update.log" 2>&1 ||
    { cat "$state/update.log" >&2; exit 1; }
cd "$dest"
apt-get "${apt_opts[@]}" source --download-only "$package=$version"
