#!/usr/bin/env bash
# Checks the shipped program and VST3 plug-in: both export the sentence encoder's eleven C
# functions by name, and only x86-64-v3 kernels use instructions beyond baseline x86-64 (AVX and
# the other VEX-encoded instructions, BMI, MOVBE), so the rest of the product runs on any x86-64
# processor. The kernels are the encoder's, which the running processor picks, and the
# compiler's x86-64-v3 clones of the grain loops, which the loader picks the same way.
set -euo pipefail

release="${VARDEL_RELEASE_BUILD:-}"
artefacts="$release/VardelStudio_artefacts/Release"
program="$artefacts/Standalone/Vardel Studio"
plugin="$artefacts/VST3/Vardel Studio.vst3/Contents/x86_64-linux/Vardel Studio.so"
if [[ -z "$release" || ! -x "$program" || ! -f "$plugin" ]]; then
    echo "needs the release build (VARDEL_RELEASE_BUILD): skipped"
    exit 77
fi

names=(bert_params_parse bert_load_from_file bert_free bert_encode bert_encode_batch bert_tokenize
       bert_eval bert_eval_batch bert_n_embd bert_n_max_tokens bert_vocab_id_to_token)

for binary in "$program" "$plugin"; do
    exported="$(nm -D --defined-only "$binary" | awk '$2 == "T" { print $3 }')"
    for name in "${names[@]}"; do
        if ! grep -qx "$name" <<<"$exported"; then
            echo "$(basename "$binary") does not export $name"; exit 1
        fi
    done
    echo "$(basename "$binary") exports the ${#names[@]} encoder functions"
done

# Functions holding instructions a baseline processor lacks. tzcnt is left out: it is also how
# "rep bsf", which every processor runs, disassembles.
offenders="$(objdump -d --no-show-raw-insn "$program" | awk '
    /^[0-9a-f]+ <.*>:$/ { name = substr($2, 2, length($2) - 3); next }
    NF >= 2 {
        mnemonic = $2
        if (mnemonic ~ /^v/ || mnemonic ~ /^(andn|bextr|blsi|blsmsk|blsr|bzhi|mulx|pdep|pext|rorx|sarx|shlx|shrx|lzcnt|movbe)$/)
            if (name !~ /^vardel_v3_/ && name !~ /4bert2v3/ && name !~ /\.arch_x86_64_v3$/)
                print name
    }' | sort -u)"
if [[ -n "$offenders" ]]; then
    echo "instructions beyond baseline x86-64 outside the x86-64-v3 kernels:"
    head -20 <<<"$offenders"
    exit 1
fi
kernels="$(objdump -d --no-show-raw-insn "$program" | grep -c 'vfmadd' || true)"
if [[ "$kernels" -eq 0 ]]; then
    echo "no FMA instructions at all: the x86-64-v3 kernels are missing"; exit 1
fi
echo "only the x86-64-v3 kernels use AVX, FMA and BMI ($kernels FMA instructions)"
