#!/usr/bin/env bash
# The Windows build, checked on Linux: cross-compiles build-win/kestrane.exe
# with mingw-w64 (warnings as errors), runs the unit and end-to-end tests
# under Wine, then runs the sample game under Wine and compares its log and
# its rewritten area files with those of the Linux build in build/, when
# that exists. Tests that cannot run under Wine are listed in the README.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh windows
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DKESTRANE_WARNINGS_AS_ERRORS=ON
cmake --build build-win -j "${KESTRANE_JOBS:-8}"

# A Wine configuration of the build's own, made on first use, and one Wine
# server for the whole run. Wine's own background processes (services, the
# desktop) are started here, before the tests: started by a test's child,
# they would inherit the ends of its output pipes and keep them open.
export WINEPREFIX="$PWD/build-win/wine" WINEDEBUG=-all
mkdir -p "$WINEPREFIX"
wineserver -p
trap 'wineserver -k || true' EXIT
wineboot --init >/dev/null 2>&1 || true
wine cmd /c ver >/dev/null 2>&1 || true

# Tests that check POSIX-only behaviour (permission bits, descriptors, FIFOs,
# symbolic links, a case-sensitive file system); the README says why.
posix_only=(
  'LivenessToken\.RefusesALinkInPlaceOfItsFile'
  'ListDirectory\.OrdersByUpperCasedNameThenBytes'
  'ListDirectory\.ReportsEntriesAsThemselvesNotTheirLinkTargets'
  'JoinPath\.ResolvesLetterCaseOnlyWhenTheExactNameIsMissing'
  'Directories\.CreateRemoveAndOwnership'
  'CommitTest\.ReplacesTheFileAndKeepsItsPermissions'
  'TalkTableLookup\.FileShrunkUnderTheTableGivesTheInPageError'
  'TalkTableEmpty\.FileThatCannotBeMappedGivesAnEmptyTable'
  'DirectoryContainerScan\.LinkedDirectoriesAreFollowedButLoopsAreNotEntered'
  'DirectoryContainerScan\.LinksThatEachLeadToTwoMoreAreFollowedOnce'
  'ResourceDemandTest\.ArchivedResourceIsExtractedOnceAndCounted'
  'ResourceDemandTest\.ExtractionDoesNotFollowAPlantedLink'
  'GrannyLibraryPath\.PrefersTheInstallationDirectoryInAnyLetterCase'
  'ReplacementFile\.KeepsThePermissionBitsOfTheTarget'
  'ReplacementFile\.FlushedFileTakesTheBitsTheTargetHasAtTheCommit'
  'ZipFileStreamTest\.RuntimeReadsTheArchiveAKilobyteAtATime'
  'ResourceDemandTest\.HolderReleasesATypeWithoutExtensionByItsKey'
  'TalkTablesTest\.FailedLoadKeepsTheTablesHeldAndClearDropsThem'
)
excluded=$(IFS='|'; echo "${posix_only[*]}")
# Now and then Wine fails to start a process (a test, or the tool a test
# starts). Failed tests therefore run once more, one at a time, by name; a
# test that fails again fails the build.
if ! ctest --test-dir build-win --output-on-failure -j "${KESTRANE_JOBS:-8}" -E "$excluded"; then
  failed=$(cut -d: -f2- build-win/Testing/Temporary/LastTestsFailed.log)
  echo "Running the failed tests once more under Wine:"
  echo "$failed"
  names=$(printf '%s\n' "$failed" | sed 's/[][\\.*^$+?(){}|]/\\&/g' | paste -sd'|')
  ctest --test-dir build-win --output-on-failure --no-tests=error -R "^($names)\$"
fi

# The sample game from a Windows process: the same log, the same bytes.
wine build-win/kestrane_sample_game.exe build-win/sample >/dev/null
home=$(winepath -w build-win/sample/home)
install=$(winepath -w build-win/sample/install)
run=(-home "$home" -installdir "$install" -module sample -template guard01 -template goblin01
  -template ghost01 -template door_oak -template chest01 -template merchant01
  -objecttype creature -objecttype door -objecttype placeable -objecttype store)
wine build-win/kestrane.exe "${run[@]}" >build-win/sample.log
if [ -x build/kestrane ] && [ -x build/kestrane_sample_game ]; then
  build/kestrane_sample_game build-win/sample-linux >/dev/null
  build/kestrane -home build-win/sample-linux/home -installdir build-win/sample-linux/install \
    "${run[@]:4}" >build-win/sample-linux.log
  cmp build-win/sample.log build-win/sample-linux.log
  for git in build-win/sample-linux/home/Modules/sample/*.git; do
    cmp "$git" "build-win/sample/home/Modules/sample/$(basename "$git")"
  done
  echo "Windows and Linux runs of the sample game agree."
fi
