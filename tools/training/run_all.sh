#!/bin/sh
# Start every training run in the background, one core each; logs go next to the checkpoints.
# Usage: tools/training/run_all.sh [HH:MM]   (UTC stop time, default: 60 minutes from now)
set -e
cd "$(dirname "$0")"
CACHE="${KRS6X_TRAINING_CACHE:-$HOME/.cache/krs6x-training}"
mkdir -p "$CACHE/logs"
if [ -n "$1" ]; then LIMIT="--until $1"; else LIMIT="--minutes 60"; fi
export OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1
# Materials and teacher targets are built once, before the runs share them.
/usr/bin/python3 -c "import common, teacher
for n in teacher.MODEL_NAMES:
    common.targets(n, 'train'); common.targets(n, 'val')"
for run in STA_REL1:1 STA_REL1:2 STA_REL2:1 STA_REL2:2 STA_REL3:1 STA_REL3:2 STA_REL4:1 STA_REL5:1 STA_REL6:1; do
    name=${run%:*}; seed=${run#*:}
    nohup /usr/bin/python3 train.py "$name" --seed "$seed" $LIMIT >> "$CACHE/logs/${name}_s${seed}.log" 2>&1 &
    echo "$!" > "$CACHE/logs/${name}_s${seed}.pid"
done
