#!/bin/sh
# Makes the template again and merges it into every translation (new texts come in untranslated).
set -eu
cd "$(dirname "$0")"
./make_pot.sh xgettext ..
for po in *.po; do
    msgmerge --quiet --update --backup=none --no-fuzzy-matching "$po" wumbleton.pot
done
