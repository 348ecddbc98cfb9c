"""Shared pieces: the network, the teacher targets (cached), loading a model document."""
import hashlib
import json
import os

import numpy as np
import torch

import material
import teacher

HIDDEN = 40
REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


class ResidualLstm(torch.nn.Module):
    """LSTM(1 -> 40) + Linear(40 -> 1), output = input + network output."""

    def __init__(self):
        super().__init__()
        self.rec = torch.nn.LSTM(1, HIDDEN, batch_first=True)
        self.lin = torch.nn.Linear(HIDDEN, 1)

    def forward(self, x, state=None):
        h, state = self.rec(x, state)
        return x + self.lin(h), state


def run_long(model, x, chunk=4800):
    """Run (B, T, 1) through the model from zero state in chunks (one call over T would allocate B*T*160)."""
    outs = []
    state = None
    with torch.no_grad():
        for i in range(0, x.shape[1], chunk):
            y, state = model(x[:, i:i + chunk], state)
            outs.append(y)
    return torch.cat(outs, dim=1)


def targets(name, kind):
    """Teacher output for the training or validation material, cached by code hash."""
    x = material.load(kind)
    code = b"".join(open(os.path.join(os.path.dirname(__file__), f), "rb").read()
                    for f in ("teacher.py", "material.py"))
    tag = hashlib.sha1(code).hexdigest()[:10]
    path = os.path.join(material.cache_dir(), f"target_{name}_{kind}_{tag}.npy")
    if os.path.exists(path):
        return x, np.load(path)
    y = teacher.run(x, teacher.params(name)).astype(np.float32)
    np.save(path + ".tmp.npy", y)
    os.replace(path + ".tmp.npy", path)
    return x, y


# Committed documents trained before the teachers' output gains: they imitate the teacher without
# it, and the engine-test clip and evaluate.py compare them with that one until they are replaced.
# (All six were, until their conversion with --linear-path.)
DOCUMENTS_BEFORE_OUTPUT_GAIN = set()


def document_params(name):
    """The parameters of the teacher the committed document of this model imitates."""
    return teacher.params(name, out_db=0.0) if name in DOCUMENTS_BEFORE_OUTPUT_GAIN else teacher.params(name)


def resource_path(name):
    return os.path.join(REPO, "resources", f"{name}.json")


def load_document(model, path):
    """Fill the model's weights from a model document (the form export.py writes)."""
    with open(path) as f:
        doc = json.load(f)
    sd = doc["state_dict"]
    with torch.no_grad():
        model.rec.weight_ih_l0.copy_(torch.tensor(sd["rec.weight_ih_l0"], dtype=torch.float32))
        model.rec.weight_hh_l0.copy_(torch.tensor(sd["rec.weight_hh_l0"], dtype=torch.float32))
        model.rec.bias_ih_l0.copy_(torch.tensor(sd["rec.bias_ih_l0"], dtype=torch.float32))
        model.rec.bias_hh_l0.copy_(torch.tensor(sd["rec.bias_hh_l0"], dtype=torch.float32))
        model.lin.weight.copy_(torch.tensor(sd["lin.weight"], dtype=torch.float32))
        model.lin.bias.copy_(torch.tensor(sd["lin.bias"], dtype=torch.float32))


LINEAR_GATE_BIAS = 12.0  # sigmoid(12) = 0.999994: input and output gates open, forget gate shut
LINEAR_INPUT_WEIGHT = 0.005  # tanh(tanh(w x)) stays within 0.5 % of w x up to x = 16 (+24 dBFS)


def _unit_rows(u):
    return [u, HIDDEN + u, 2 * HIDDEN + u, 3 * HIDDEN + u]  # gate order: input, forget, cell, output


def window_error(y, t, w=1024):
    """Mean over windows of log(1 + the window's ESR against its own energy, floor -60 dBFS): the
    quiet-weighted measure the training's loss also has."""
    n = y.shape[-1] // w * w
    e = ((y[..., :n] - t[..., :n]) ** 2).reshape(-1, w).sum(axis=1)
    p = (t[..., :n] ** 2).reshape(-1, w).sum(axis=1)
    return float(np.mean(np.log1p(e / (p + w * 1e-6))))


def make_linear_path(model, gain, x, t, units=None):
    """Make the model play gain times its old output: the dense layer is scaled by the gain, and the
    (gain - 1) x the residual sum then lacks comes through one unit made memoryless and nearly linear
    (h = tanh(tanh(w x))). The unit given up is the one whose loss costs least on (x, t), by ESR and
    by the quiet-weighted window error, each relative to the old output's times the gain (or the
    unit given). Returns its index."""
    base = {k: v.clone() for k, v in model.state_dict().items()}
    s = float(torch.sigmoid(torch.tensor(LINEAR_GATE_BIAS)))
    y0 = gain * run_long(model, x)[..., 0].numpy()
    e0, w0 = esr(y0, t), window_error(y0, t)
    best = None
    for u in range(HIDDEN) if units is None else [units]:
        model.load_state_dict(base)
        with torch.no_grad():
            rows = _unit_rows(u)
            for w in (model.rec.weight_ih_l0, model.rec.weight_hh_l0, model.rec.bias_ih_l0, model.rec.bias_hh_l0):
                w[rows] = 0.0
            model.rec.weight_hh_l0[:, u] = 0.0
            model.rec.bias_ih_l0[rows[0]] = LINEAR_GATE_BIAS
            model.rec.bias_ih_l0[rows[1]] = -LINEAR_GATE_BIAS
            model.rec.bias_ih_l0[rows[3]] = LINEAR_GATE_BIAS
            model.rec.weight_ih_l0[rows[2]] = LINEAR_INPUT_WEIGHT
            model.lin.weight.mul_(gain)
            model.lin.bias.mul_(gain)
            model.lin.weight[0, u] = (gain - 1.0) / (s * s * LINEAR_INPUT_WEIGHT)
        y = run_long(model, x)[..., 0].numpy()
        e = esr(y, t) / e0 + window_error(y, t) / w0
        if best is None or e < best[0]:
            best = (e, u, {k: v.clone() for k, v in model.state_dict().items()})
    model.load_state_dict(best[2])
    return best[1]


def freeze_linear_path(model, u):
    """The linear unit's gates and input stay as made (Adam would move a 0.005 weight by tens of
    percent a step); the dense weight reading it and everything else still learn."""
    rows = _unit_rows(u)
    for w in (model.rec.weight_ih_l0, model.rec.weight_hh_l0, model.rec.bias_ih_l0, model.rec.bias_hh_l0):
        mask = torch.ones_like(w)
        mask[rows] = 0.0
        w.register_hook(lambda g, mask=mask: g * mask)
    mask = torch.ones_like(model.rec.weight_hh_l0)
    mask[:, u] = 0.0  # no other unit reads it: it is the input again, scaled
    model.rec.weight_hh_l0.register_hook(lambda g, mask=mask: g * mask)


def esr(y, t):
    y = np.asarray(y, dtype=np.float64)
    t = np.asarray(t, dtype=np.float64)
    return float(np.sum((y - t) ** 2) / (np.sum(t * t) + 1e-30))
