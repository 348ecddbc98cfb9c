#!/usr/bin/python3
"""Write a trained network as a model document.

One JSON object on one line: "model_data" (description fields, fixed order) and "state_dict" (six
arrays in PyTorch's own layout and gate-row order: input, forget, cell, output). Every value is a
float32 widened to a double and written as its shortest round-trip repr, always with a '.'.

  python3 export.py                 # best checkpoint of every model -> resources/STA_RELn.json
  python3 export.py STA_REL3 ...    # only these
  python3 export.py STA_REL3_s31    # this run's best checkpoint
"""
import json
import os
import re
import sys

import torch

import common
import teacher

MODEL_DATA = {"model": "SimpleRNN", "input_size": 1, "skip": 1, "output_size": 1, "unit_type": "LSTM",
              "num_layers": 1, "hidden_size": 40, "bias_fl": True}
KEYS = ["rec.weight_ih_l0", "rec.weight_hh_l0", "rec.bias_ih_l0", "rec.bias_hh_l0", "lin.weight", "lin.bias"]
SHAPES = {"rec.weight_ih_l0": (160, 1), "rec.weight_hh_l0": (160, 40), "rec.bias_ih_l0": (160,),
          "rec.bias_hh_l0": (160,), "lin.weight": (1, 40), "lin.bias": (1,)}


def document(state_dict):
    sd = {}
    for k in KEYS:
        t = state_dict[k].detach().to(torch.float32).cpu()
        assert tuple(t.shape) == SHAPES[k], (k, t.shape)
        assert torch.isfinite(t).all(), k
        # .tolist() on a float32 tensor gives Python floats (doubles) equal to the float32 values.
        sd[k] = t.tolist()
    text = json.dumps({"model_data": MODEL_DATA, "state_dict": sd})
    values = re.sub(r'"[^"]*"', "", text[text.index('"state_dict"'):])  # drop the keys
    numbers = re.findall(r"[-+0-9.eE]+", values)
    assert len(numbers) == 6921, len(numbers)
    assert all("." in n for n in numbers), [n for n in numbers if "." not in n][:5]
    return text


def write(path, state_dict):
    text = document(state_dict)
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        f.write(text)
    os.replace(tmp, path)
    return len(text)


def rank(ck):
    return ("score" not in ck, ck.get("score", ck["val_esr"]))


def best_checkpoint(name):
    """Best checkpoint over all runs (seeds) of this model: lowest selection score (validation ESR,
    timing, reset), or lowest validation ESR among checkpoints from before the score."""
    root = os.environ.get("KRS6X_TRAINING_CACHE", os.path.expanduser("~/.cache/krs6x-training"))
    best = None
    if os.path.isdir(root):
        for d in sorted(os.listdir(root)):
            p = os.path.join(root, d, "best.pt")
            if d.startswith(name + "_") and os.path.exists(p):
                ck = torch.load(p)
                if best is None or rank(ck) < rank(best[1]):
                    best = (p, ck)
    return best


def main():
    names = sys.argv[1:] or teacher.MODEL_NAMES
    root = os.environ.get("KRS6X_TRAINING_CACHE", os.path.expanduser("~/.cache/krs6x-training"))
    for name in names:
        if name not in teacher.MODEL_NAMES:  # a run folder: NAME_sSEED
            p = os.path.join(root, name, "best.pt")
            b = (p, torch.load(p)) if os.path.exists(p) else None
            name = name.rsplit("_s", 1)[0]
        else:
            b = best_checkpoint(name)
        if b is None:
            print(f"{name}: no checkpoint")
            continue
        p, ck = b
        n = write(common.resource_path(name), ck["model"])
        print(f"{name}: {p} val ESR {ck['val_esr']:.4f} timing {ck.get('timing', float('nan')):.3f} "
              f"after {ck['train_seconds'] / 60:.1f} min -> {n} bytes")


if __name__ == "__main__":
    main()
