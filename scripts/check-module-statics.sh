#!/usr/bin/env bash
# Checks that no built module keeps a private copy of state that must be one per process.
#
# An inline function's static, a class template's static data or an inline variable is one
# object for the whole process in a library of default visibility: the dynamic linker binds
# every module to one copy. A module linked with hidden visibility and a version script
# ending in `local: *` (the 3D plug-in) turns its copy into a LOCAL symbol of its own, so the
# module and the rest of the program each see a different object: a lock's table of waiters,
# a registry, a singleton. That is how a wait in one module could miss the wake-up sent from
# another.
#
# Fails when a module holds, as a LOCAL writable object, a symbol that another module of the
# program, or a library one of them links, defines for everyone. Constant objects (typeinfo,
# vtables, tables in read-only data) are left out: two copies of a constant behave as one.
#
# Usage: check-module-statics.sh [FOLDER...]   (default: build/debug/bin)
# Every shared library and executable directly in each folder is one module of the program.
set -euo pipefail
cd "$(dirname "$0")/.."
folders=("$@")
[ ${#folders[@]} -gt 0 ] || folders=(build/debug/bin)

modules=()
for folder in "${folders[@]}"; do
  [ -d "$folder" ] || { echo "check-module-statics: no folder $folder (build first)" >&2; exit 2; }
  while IFS= read -r -d '' file; do
    # ELF shared objects and executables only: test data and scripts share the folder.
    if head -c 4 "$file" | grep -q $'\x7fELF'; then modules+=("$file"); fi
  done < <(find "$folder" -maxdepth 1 -type f \( -name '*.so' -o -perm -u+x \) -print0 | sort -z)
done
[ ${#modules[@]} -gt 0 ] || { echo "check-module-statics: no modules in ${folders[*]}" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Defined objects in writable sections of one file: "BINDING NAME" lines. TABLE is -s (the
# whole symbol table) or --dyn-syms (what a system library exports).
writable_objects() {
  local file=$1 table=$2
  local sections
  sections=$(readelf -SW "$file" | sed -n 's/^ *\[ *\([0-9]*\)\] \([^ ]*\) .*/\1 \2/p' |
    awk '$2 ~ /^\.(data|bss|tdata|tbss)($|\.)/ && $2 !~ /^\.data\.rel\.ro/ {print $1}' | tr '\n' ' ')
  readelf -W "$table" "$file" 2>/dev/null |
    awk -v sections="$sections" '
      BEGIN { n = split(sections, s, " "); for (i = 1; i <= n; i++) writable[s[i]] = 1 }
      ($4 == "OBJECT" || $4 == "TLS") && ($7 in writable) && $8 ~ /^_Z/ { sub(/@.*/, "", $8); print $5, $8 }' |
    sort -u
}

# What every module and every library they link defines for the whole process.
: >"$work/shared"
libraries=()
for module in "${modules[@]}"; do
  writable_objects "$module" -s >"$work/$(basename "$module").objects"
  awk '$1 != "LOCAL" {print $2}' "$work/$(basename "$module").objects" >>"$work/shared"
  while read -r path; do libraries+=("$path"); done < <(ldd "$module" 2>/dev/null | awk '$2 == "=>" && $3 ~ /^\// {print $3}')
done
mapfile -t libraries < <(printf '%s\n' "${libraries[@]}" | sort -u)
for library in "${libraries[@]}"; do
  [ -n "$library" ] || continue
  case " ${modules[*]} " in *" $library "*) continue ;; esac
  writable_objects "$library" --dyn-syms | awk '$1 != "LOCAL" {print $2}' >>"$work/shared"
done
sort -u -o "$work/shared" "$work/shared"

status=0
for module in "${modules[@]}"; do
  name=$(basename "$module")
  awk '$1 == "LOCAL" {print $2}' "$work/$name.objects" | sort -u >"$work/$name.local"
  copies=$(comm -12 "$work/$name.local" "$work/shared")
  if [ -n "$copies" ]; then
    echo "FAILED: $name keeps a private copy of state the rest of the program shares:" >&2
    while read -r symbol; do printf '  %s\n' "$(c++filt "$symbol")" >&2; done <<<"$copies"
    status=1
  fi
done
[ $status -eq 0 ] && echo "check-module-statics: ${#modules[@]} modules share every per-process object"
exit $status
