# Sourced by bench/run and bench/run-windows, from the project root, after $work (the
# bench folder) and die() are set:  . bench/corpus.sh
#
# corpus N prints the path of an N-message corpus made by bench/gen_corpus.py,
# generating it unless a complete one made by this generator is cached in $work. The
# stamp sits beside the tree, so the tree holds only the corpus.

generator_hash=$(sha256sum bench/gen_corpus.py | cut -d' ' -f1)

corpus() {
  local n=$1 dir=$work/corpus-$1 stamp=$work/corpus-$1.stamp
  if [[ -d $dir && -f $stamp && $(head -n1 "$stamp") == "$generator_hash" ]]; then
    echo "using cached $dir: $(tail -n1 "$stamp")" >&2
  else
    echo "generating $dir ..." >&2
    rm -rf "$dir" "$dir.tmp" "$stamp"
    local summary
    summary=$(python3 bench/gen_corpus.py "$dir.tmp" --messages "$n") ||
      die "corpus generation failed"
    mv "$dir.tmp" "$dir"
    printf '%s\n%s\n' "$generator_hash" "$(tail -n1 <<<"$summary")" >"$stamp"
    printf '%s\n' "$summary" >&2
  fi
  echo "$dir"
}
