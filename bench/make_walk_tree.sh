#!/bin/sh
# Makes the walker benchmark's tree: 1,000 folders (10 top-level folders holding 99
# subfolders each) with 100 empty files in each, 100,000 files in all.
# Usage: make_walk_tree.sh ROOT   (ROOT must not exist yet)
set -eu
root=${1:?usage: make_walk_tree.sh ROOT}
if [ -e "$root" ]; then
  echo "$root exists already" >&2
  exit 1
fi
mkdir -p "$root"
cd "$root"
python3 - <<'PY'
import os
folders = []
for top in range(10):
    folders.append(f"top{top:02d}")
    for sub in range(99):
        folders.append(f"top{top:02d}/sub{sub:03d}")
files_per_folder = 100_000 // len(folders)
for folder in folders:
    os.makedirs(folder, exist_ok=True)
    for n in range(files_per_folder):
        open(f"{folder}/m{n:04d}.eml", "wb").close()
PY
echo "$(find . -type f | wc -l) files in $(find . -mindepth 1 -type d | wc -l) folders under $root"
