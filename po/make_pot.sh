#!/bin/sh
# Makes po/wumbleton.pot from the game's sources: make_pot.sh [xgettext] [source root].
set -eu
XGETTEXT=${1:-xgettext}
ROOT=${2:-$(dirname "$0")/..}
cd "$ROOT"
find game app -name '*.cpp' -o -name '*.h' | LC_ALL=C sort > po/.sources
"$XGETTEXT" --language=C++ --from-code=UTF-8 --keyword= --keyword=tr:1 --keyword=trn:1,2 --keyword=N_ --keyword=NN_:1,2 \
    --add-comments=TRANSLATORS: --package-name=Wumbleton --msgid-bugs-address= --sort-by-file \
    --files-from=po/.sources -o po/.code.pot
# The level cards are content: their texts join the template from content/cards.json.
python3 po/cards_pot.py . po/.cards.pot
msgcat --use-first --sort-by-file po/.code.pot po/.cards.pot -o po/wumbleton.pot
rm -f po/.sources po/.code.pot po/.cards.pot
