#!/bin/sh
# Start every training run in the background, one core each; logs go next to the checkpoints.
# Usage: tools/training/run_all.sh [HH:MM] [train.py options for new runs...]
#   HH:MM is the UTC stop time (default: 60 minutes from now). RUNS="NAME:SEED[:fresh] ..." chooses
#   the runs; a run with a checkpoint resumes it and ignores the options.
set -e
cd "$(dirname "$0")"
CACHE="${KRS6X_TRAINING_CACHE:-$HOME/.cache/krs6x-training}"
mkdir -p "$CACHE/logs"
if [ -n "$1" ]; then LIMIT="--until $1"; shift; else LIMIT="--minutes 60"; fi
RUNS="${RUNS:-STA_REL1:1 STA_REL2:1 STA_REL3:1 STA_REL4:1 STA_REL5:1 STA_REL6:1 STA_REL1:2:fresh}"
export OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1
# Materials and teacher targets are built once, before the runs share them.
/usr/bin/python3 -c "import common, teacher
for n in teacher.MODEL_NAMES:
    common.targets(n, 'train'); common.targets(n, 'val')"
for run in $RUNS; do
    name=${run%%:*}; rest=${run#*:}; seed=${rest%%:*}
    extra=""
    # ":fresh" starts from scratch, but only a run without a checkpoint (a later call resumes it).
    if [ "$rest" != "${rest%:fresh}" ] && [ ! -e "$CACHE/${name}_s${seed}/last.pt" ]; then extra="--fresh"; fi
    nohup nice -n 5 /usr/bin/python3 train.py "$name" --seed "$seed" $LIMIT $extra "$@" \
        >> "$CACHE/logs/${name}_s${seed}.log" 2>&1 &
    echo "$!" > "$CACHE/logs/${name}_s${seed}.pid"
done
