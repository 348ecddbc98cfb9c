#!/usr/bin/python3
"""Makes a reference fixture for the engine: a seeded random-weight torch.nn.LSTM(N -> 40) with a
Linear(40 -> 1) output and the residual y = x + net(x), written as a model file in the trained
models' exact layout, plus the outputs torch computes for a fixed input signal.

The outputs are computed in float64 (the network's float32 weights and inputs widened), so they are
the network's exact behaviour to within double rounding, and stored as float32. The engine, which
computes in float32 with its own activations, is compared against them with a tolerance.

For width 2 the conditioning input follows the model holder's block rule: the value of each
256-sample block is ramped in from the previous block's value (from 0 before the first block),
computed here in float32 exactly as the holder does.

Run with Debian's python3-torch:  /usr/bin/python3 tools/torch-fixtures/make_fixture.py --width 1
"""

import argparse
import json
import math
import os

import numpy as np
import torch

HIDDEN = 40
BLOCK = 256
WEIGHT_RANGE = 0.35  # wider than torch's default 1/sqrt(40), so that gates saturate now and then
CONDITIONING_BLOCKS = [0.0, 0.35, 0.35, 0.8, 0.8, 0.8, 0.1, 0.1]


def input_signal(samples):
    n = np.arange(samples, dtype=np.float64)
    rate = 48000.0
    envelope = 0.5 + 0.5 * np.sin(2 * math.pi * 3.0 * n / rate)
    x = 0.6 * np.sin(2 * math.pi * 110.0 * n / rate) + 0.3 * envelope * np.sin(2 * math.pi * 1234.0 * n / rate)
    x += 0.05 * np.random.default_rng(1).standard_normal(samples)
    burst = (n > samples * 0.55) & (n < samples * 0.7)
    x[burst] *= 3.0  # drive the gates into saturation
    return x.astype(np.float32)


def holder_conditioning(samples):
    """Per-sample conditioning values as the model holder's processWithParameter feeds them."""
    values = np.zeros(samples, dtype=np.float32)
    previous = np.float32(0.0)
    for block_index, start in enumerate(range(0, samples, BLOCK)):
        count = min(BLOCK, samples - start)
        parameter = np.float32(CONDITIONING_BLOCKS[block_index % len(CONDITIONING_BLOCKS)])
        if parameter != previous:
            step = np.float32(np.float32(parameter - previous) / np.float32(count))
            for i in range(count):
                values[start + i] = np.float32(np.float32(np.float32(i + 1) * step) + previous)
        else:
            values[start:start + count] = parameter
        previous = parameter
    return values


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--width", type=int, choices=[1, 2, 3], required=True)
    parser.add_argument("--seed", type=int, default=2024)
    parser.add_argument("--samples", type=int, default=2048)
    parser.add_argument("--out-dir", default=os.path.join(os.path.dirname(__file__), "..", "..", "tests", "data",
                                                          "engine"))
    args = parser.parse_args()

    torch.manual_seed(args.seed + args.width)
    rec = torch.nn.LSTM(args.width, HIDDEN, batch_first=True)
    lin = torch.nn.Linear(HIDDEN, 1)
    with torch.no_grad():
        for parameter in list(rec.parameters()) + list(lin.parameters()):
            parameter.uniform_(-WEIGHT_RANGE, WEIGHT_RANGE)

    def values(tensor):
        # float32 values widened to double: json writes each with Python's shortest repr.
        return tensor.detach().to(torch.float32).tolist()

    document = {
        "model_data": {"model": "SimpleRNN", "input_size": args.width, "skip": 1, "output_size": 1,
                       "unit_type": "LSTM", "num_layers": 1, "hidden_size": HIDDEN, "bias_fl": True},
        "state_dict": {
            "rec.weight_ih_l0": values(rec.weight_ih_l0),
            "rec.weight_hh_l0": values(rec.weight_hh_l0),
            "rec.bias_ih_l0": values(rec.bias_ih_l0),
            "rec.bias_hh_l0": values(rec.bias_hh_l0),
            "lin.weight": values(lin.weight),
            "lin.bias": values(lin.bias),
        },
    }

    x = input_signal(args.samples)
    columns = [x]
    if args.width >= 2:
        columns.append(holder_conditioning(args.samples))
    if args.width == 3:
        columns.append(np.full(args.samples, np.float32(-0.25)))
    inputs = np.stack(columns, axis=1)

    def run(dtype):
        with torch.no_grad():
            sequence = torch.from_numpy(inputs).to(dtype).unsqueeze(0)
            hidden, _ = rec.to(dtype)(sequence)
            return (lin.to(dtype)(hidden)[0, :, 0] + sequence[0, :, 0]).numpy()

    exact = run(torch.float64).astype(np.float32)
    single = run(torch.float32)
    print("width %d: max |torch float32 - torch float64| = %.3g, output peak %.3g"
          % (args.width, float(np.max(np.abs(single - exact))), float(np.max(np.abs(exact)))))

    os.makedirs(args.out_dir, exist_ok=True)
    model_path = os.path.join(args.out_dir, "torch-lstm-w%d.json" % args.width)
    with open(model_path, "w") as f:
        f.write(json.dumps(document))
    io = {"width": args.width, "seed": args.seed, "computed_in": "float64", "block": BLOCK,
          "conditioning_blocks": CONDITIONING_BLOCKS,
          "input": [float(v) for v in x],
          "output": [float(v) for v in exact]}
    with open(os.path.join(args.out_dir, "torch-lstm-w%d-io.json" % args.width), "w") as f:
        f.write(json.dumps(io))
    print("wrote", model_path)


if __name__ == "__main__":
    main()
