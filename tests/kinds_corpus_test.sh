#!/usr/bin/env bash
# The kinds of reference that --check adds, on a copy of the bike-4.2 sample of the shared
# corpus: --check=graphics reports exactly the two references to the one ICN whose file the
# sample lacks, and --check=all nothing beyond them and the module references of a default run.
# The corpus is $PELLUX_CORPUS (the build's PELLUX_CORPUS), or else looked for beside the
# project (../shared/corpus, or ../../shared/corpus from a worktree); without it the test is
# skipped (status 77), or fails where CI is set.
#
# pellux-citations --search media, with the ICN files moved into media/, finds every file that
# it finds with them beside the modules.
#
# Usage: kinds_corpus_test.sh <project-dir> <linkaudit> <citations>
source "$(dirname "${BASH_SOURCE[0]}")/support/checks.sh"
project=${1:?project directory}
linkaudit=${2:?pellux-linkaudit}
citations=${3:?pellux-citations}

need_sample_csdb "$project" bike-4.2
cp -r "$corpus" "$work/csdb"
chmod -R u+w "$work/csdb"
cd "$work/csdb" || exit 1

"$linkaudit" --check=graphics --format=gnu -d . >"$work/graphics" 2>"$work/graphics.err" ||
  fail "--check=graphics: status $?"
[ -s "$work/graphics.err" ] && fail "--check=graphics wrote on standard error: $(cat "$work/graphics.err")"
missing="invalid reference to graphic ICN-S3627-S1000D0619-001-01 (its entity's file ICN-S3627-S1000D0619-001-01.PNG is missing) [graphic-entity-file-missing]"
expected="./DMC-S1000DBIKE-AAA-D00-00-00-00AA-258A-A_009-00_en-US.XML:99: error: $missing
./DMC-S1000DBIKE-AAA-D00-00-00-00AA-258B-A_002-00_en-US.XML:99: error: $missing"
[ "$(sort "$work/graphics")" = "$expected" ] || fail "--check=graphics reported: $(cat "$work/graphics")"

# --check=all: the default run's lines and the two graphics, nothing else.
"$linkaudit" --format=gnu -d . >"$work/default" || fail "default run: status $?"
"$linkaudit" --check=all --format=gnu -d . >"$work/all" || fail "--check=all: status $?"
sort "$work/default" "$work/graphics" >"$work/expected"
sort "$work/all" >"$work/got"
cmp -s "$work/expected" "$work/got" ||
  fail "--check=all differs from the default run and the graphics: $(diff "$work/expected" "$work/got" | head -20)"
[ "$(wc -l <"$work/default")" -gt 0 ] || fail "the default run reported nothing"

# The same references found with the illustrations in media/, named there.
"$citations" -f -- *.XML >"$work/beside" 2>"$work/beside.err"
mkdir media && mv ICN-* media/
"$citations" -f --search media -- *.XML >"$work/media" 2>"$work/media.err"
sed 's#: media/#: #' "$work/media" >"$work/media.names"
cmp -s "$work/beside" "$work/media.names" ||
  fail "--search media finds other files: $(diff "$work/beside" "$work/media.names" | head -20)"
cmp -s "$work/beside.err" "$work/media.err" || fail "--search media leaves other references unmatched"
grep -q ': media/ICN-' "$work/media" || fail "--search media named no file in media/"

finish "kinds on bike-4.2"
