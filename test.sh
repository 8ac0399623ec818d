#!/usr/bin/env bash
# Sets up a Debian 12 machine if needed, builds with the sanitizers and runs every test headless.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
scripts/check-format.sh
scripts/check-includes.sh
scripts/check-headers.sh
scripts/build.sh debug
scripts/check-module-statics.sh build/debug/bin
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/support/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir build/debug --output-on-failure -j "$(nproc)" "$@"

# Suites that run again under ThreadSanitizer, in a build tree of its own: the thread runner's
# stop stress, the band engine and the row driver, a job's read watch noted on many threads, the centred spectrum's column pass, the worker drawing on a window, a lock
# met from the program and from a module sealed as the 3D plug-in is, the 3D
# plug-in's job threads, two of its saves at once, its progress form, its administrator, its windows among the program's after a job, and its whole road from New to
# exit, its canvas's bands, its lists hearing items on a job thread, its scene and the
# project's image job racing the user's edits, objects leaving the project's lists while the
# job draws, its surface pass and the surface editor's fills on one, three and eight threads,
# every tool's job on an input cut while it runs, and viewers closed while their jobs run.
# One line a test program: the program, its suites, then any options of its own for the checker.
tsan_suites=(
  "basecore_tests ThreadRunner.*:RowDriver.*:CFFTClass.*Centred*"
  "platform_tests WorkerDC.*:BandEngine.*:SealedModuleLocks.*:ReadWatch.*"
  "kelvora_core_tests ThreadStress.*:Threads*:ProjectFile.SavesOnTwoThreadsAtOnceWriteTheirOwnBytes"
  "kelvora_forms_tests ProgressForm.*:Administrator.*:OwnerForm.*:PluginAmongProgramWindows.*:Plugin3DEndToEnd.*:SurfaceFills.*:SurfaceApplyRace.*"
  "kelvora_render_tests CanvasThreads.*"
  "kelvora_scene_tests ListEvents.*:Scene.*:ImageJobRace.*:SurfaceThreads.*:ProjectMembership.*"
  # The handler that maps zero pages over a cut input runs well before the band that reads
  # beside them: a longer history keeps its stack for the suppression that names it.
  "tool_jobs_tests EveryTool/ToolJobOnACutInput.* history_size=7"
  "viewer_core_tests CloseDuringJob.*:Jobs/CloseWhileHeld.*"
)
# The sealed module the lock test loads is built beside its test program.
targets=(tvx_sealed_module)
for line in "${tsan_suites[@]}"; do targets+=("${line%% *}"); done
scripts/build.sh tsan --target "${targets[@]}"
for line in "${tsan_suites[@]}"; do
  read -r program suites options <<<"$line"
  TSAN_OPTIONS="suppressions=$PWD/tests/support/tsan.supp halt_on_error=1 $options" \
    "build/tsan/bin/$program" --gtest_filter="$suites" --gtest_brief=1
done
