#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need, when any is missing.
set -euo pipefail
packages=(cmake g++ make ccache pkg-config qt6-base-dev libqscintilla2-qt6-dev libboost-regex-dev
    libsqlite3-dev perl perl-doc python3 python3-aiosmtpd openssl fonts-liberation2 fonts-wqy-microhei
    xvfb xauth iproute2 netbase qt6-svg-dev qt6-translations-l10n clang libclang-rt-14-dev locales
    # formatting and review
    perltidy libperl-critic-perl
    # the debugger's view of lexical variables
    libpadwalker-perl
    # modules the function library's examples use
    libdbi-perl libdbd-sqlite3-perl libtext-csv-perl libjson-xs-perl libpath-tiny-perl
    libtry-tiny-perl liblist-moreutils-perl libwww-perl libdatetime-perl libmoo-perl
    libyaml-libyaml-perl libencode-hanextra-perl)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
sudo_cmd=""
[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
fi
# A GBK locale for the tests of new documents, which take the locale's codeset.
if ! locale -a 2>/dev/null | grep -qix 'zh_CN\.gbk'; then
    echo "Generating the zh_CN.GBK locale"
    $sudo_cmd localedef -i zh_CN -f GBK zh_CN.GBK
fi
